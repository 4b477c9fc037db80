// The resident memory of the real program, idle with a folder listed in its image browser,
// offscreen and under a real X server.
#pragma once

#include "budgetreport.h"

#include <QString>

#include <vector>

// Starts program with a fresh settings store naming imageFolder, waits settleSeconds and reads
// its VmRSS, offscreen and under a virtual X server (Xvfb), where it is also compared with the
// same window over an empty folder (Qt's own floor under X), and under X over largeFolder too;
// the program is ended each time.
std::vector<Figure> measureIdleResidentMemory(const QString& program, const QString& imageFolder,
                                              const QString& largeFolder, int settleSeconds);
