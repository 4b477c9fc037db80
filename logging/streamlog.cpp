// A log sink that writes each record as one text line to a stream.
#include "logging/streamlog.h"

#include <QStringList>

namespace Logging {

namespace {
// Rank by verbosity: 0 is the most severe.
int verbosityOf(LogLevel level)
{
    switch (level) {
    case error:
        return 0;
    case warning:
        return 1;
    case success:
        return 2;
    case debug:
        return 4;
    default:
        return 3;
    }
}
// The syslog priority journald files a record under.
const char* priorityOf(LogLevel level)
{
    switch (level) {
    case error:
        return "<3>";
    case warning:
        return "<4>";
    case success:
    case info:
        return "<6>";
    default:
        return "<7>";
    }
}
} // namespace

StreamLog::StreamLog(std::FILE* stream, LogLevel mostVerbose, Style style)
    : stream(stream), verbosity(verbosityOf(mostVerbose)), style(style)
{
}

void StreamLog::setMostVerbose(LogLevel mostVerbose)
{
    verbosity = verbosityOf(mostVerbose);
}

bool StreamLog::levelFromName(const QString& name, LogLevel& level)
{
    static const QStringList names{QStringLiteral("error"), QStringLiteral("warning"),
                                   QStringLiteral("info"), QStringLiteral("success"),
                                   QStringLiteral("debug")};
    const int index = names.indexOf(name.toLower());
    if (index < 0)
        return false;
    level = static_cast<LogLevel>(index);
    return true;
}

void StreamLog::appendTime(const QString& timeText)
{
    line = style == journal ? QString() : timeText + QLatin1Char(' ');
}

void StreamLog::appendLevel(LogLevel level, const QString& levelText)
{
    accepted = verbosityOf(level) <= verbosity;
    if (style == journal)
        line = QLatin1String(priorityOf(level));
    line += levelText + QLatin1Char(' ');
}

void StreamLog::appendMessage(const QString& message)
{
    if (!accepted)
        return;
    // A message with line breaks or NULs of its own still makes one line, so journald keeps it
    // whole.
    QString text = line + message;
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QChar(0), QLatin1Char(' '));
    // The line and its end in one piece: standard error has no buffer, so each call is a write
    // of its own, and a reader of the pipe or the journal could see half a record.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace Logging
