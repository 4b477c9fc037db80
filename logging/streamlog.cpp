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
    // A message with line breaks of its own still makes one line, so journald keeps it whole.
    QString text = line + message;
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // In one write with its line end: an unbuffered stream (stderr) would otherwise make two
    // system calls of each record, and another writer's bytes could fall between them.
    // The text ends at a NUL, as a C string's does.
    const QByteArray bytes = QByteArray(text.toLocal8Bit().constData()) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace Logging
