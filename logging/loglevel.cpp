// The log levels' order, letters and words.
#include "logging/loglevel.h"

#include <QStringList>

namespace Logging {

namespace {
// Keeps one table of levels, listed from most to least severe, and derives everything else from
// it. Position gives the rank, so the enum's own numbers play no part: success is 3 in the enum
// but ranks 2, ahead of info. The lookups by level go through textOf, which treats an unknown
// value as info.
struct LevelText
{
    LogLevel level;
    char letter;
    const char* name;
};

// In the order of severity.
constexpr LevelText levels[] = {{error, 'E', "error"},
                                {warning, 'W', "warning"},
                                {success, 'S', "success"},
                                {info, 'I', "info"},
                                {debug, 'D', "debug"}};

const LevelText& textOf(LogLevel level)
{
    for (const LevelText& text : levels) {
        if (text.level == level)
            return text;
    }
    // Ends after one more call because the table holds info; without that row it would recurse
    // forever.
    return textOf(info);
}
} // namespace

const QVector<LogLevel>& levelsBySeverity()
{
    static const QVector<LogLevel> order = [] {
        QVector<LogLevel> list;
        for (const LevelText& text : levels)
            list.append(text.level);
        return list;
    }();
    return order;
}

int severityRank(LogLevel level)
{
    // textOf first maps a stray value to info, so 42 ranks 3; searched for directly it would give
    // -1 and outrank error.
    return levelsBySeverity().indexOf(textOf(level).level);
}

QChar levelLetter(LogLevel level)
{
    return QLatin1Char(textOf(level).letter);
}

QString levelName(LogLevel level)
{
    return QString::fromLatin1(textOf(level).name);
}

bool levelFromName(const QString& name, LogLevel& level)
{
    for (const LevelText& text : levels) {
        if (name.compare(QLatin1String(text.name), Qt::CaseInsensitive) == 0) {
            level = text.level;
            return true;
        }
    }
    return false;
}

QString levelNamesBySeverity()
{
    QStringList names;
    for (const LevelText& text : levels)
        names.append(QString::fromLatin1(text.name));
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace Logging
