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
} // namespace

StreamLog::StreamLog(std::FILE* stream, LogLevel mostVerbose)
    : stream(stream), verbosity(verbosityOf(mostVerbose))
{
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
    line = timeText;
}

void StreamLog::appendLevel(LogLevel level, const QString& levelText)
{
    accepted = verbosityOf(level) <= verbosity;
    line += QLatin1Char(' ') + levelText + QLatin1Char(' ');
}

void StreamLog::appendMessage(const QString& message)
{
    if (!accepted)
        return;
    // A message with line breaks of its own still makes one line, so journald keeps it whole.
    QString text = line + message;
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace Logging
