// The log levels in their one order, from the most severe, with each level's letter and word.
#pragma once

#include "logging/ilogtransport.h"

#include <QString>
#include <QVector>

namespace Logging {

// error, warning, success, info, debug: a success (a load or save done) outranks plain
// information. A least-severe-level setting cuts this order, and the filter dialog lists it
// from its end.
const QVector<LogLevel>& levelsBySeverity();
// 0 for the most severe level; a value outside the five ranks as info.
int severityRank(LogLevel level);
// The letter a log line shows (E, W, I, S, D) and the word a setting names the level by.
QChar levelLetter(LogLevel level);
QString levelName(LogLevel level);
// The level of a word (in any case); false, level unchanged, for none.
bool levelFromName(const QString& name, LogLevel& level);
// "error, warning, success, info or debug", for what a setting takes.
QString levelNamesBySeverity();

} // namespace Logging
