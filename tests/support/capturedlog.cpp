// A log sink that keeps every record for the lifetime of the object, for tests of log texts.
#include "capturedlog.h"

#include "logging/logger.h"

namespace TestSupport {

CapturedLog::CapturedLog()
{
    Logging::Logger::instance().addTransport(this);
}

CapturedLog::~CapturedLog()
{
    Logging::Logger::instance().removeTransport(this);
}

void CapturedLog::appendTime(const QString&)
{
    m_pending = Record();
}

void CapturedLog::appendLevel(Logging::LogLevel level, const QString& levelText)
{
    m_pending.level = level;
    m_pending.levelText = levelText;
}

void CapturedLog::appendMessage(const QString& message)
{
    m_pending.message = message;
    m_records.append(m_pending);
}

QStringList CapturedLog::messages(Logging::LogLevel level) const
{
    QStringList result;
    for (const Record& record : m_records) {
        if (record.level == level)
            result << record.message;
    }
    return result;
}

} // namespace TestSupport
