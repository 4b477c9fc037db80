// The resident memory of the real program, idle with a folder listed in its image browser.
#pragma once

#include "budgetreport.h"

#include <QString>

// Starts program with a fresh settings store naming imageFolder, waits settleSeconds and reads
// its VmRSS; the program is ended afterwards.
Figure measureIdleResidentMemory(const QString& program, const QString& imageFolder,
                                 int settleSeconds);
