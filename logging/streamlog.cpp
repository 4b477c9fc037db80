// A log sink that writes each record as one text line to a stream.
#include "logging/streamlog.h"
#include "logging/loglevel.h"

namespace Logging {

namespace {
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
    : stream(stream), verbosity(severityRank(mostVerbose)), style(style)
{
}

void StreamLog::setMostVerbose(LogLevel mostVerbose)
{
    verbosity = severityRank(mostVerbose);
}

void StreamLog::appendTime(const QString& timeText)
{
    line = style == journal ? QString() : timeText + QLatin1Char(' ');
}

void StreamLog::appendLevel(LogLevel level, const QString& levelText)
{
    accepted = severityRank(level) <= verbosity;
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
