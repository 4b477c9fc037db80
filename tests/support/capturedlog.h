// A log sink that keeps every record for the lifetime of the object, for tests of log texts.
#pragma once

#include "logging/ilogtransport.h"

#include <QList>
#include <QStringList>

namespace TestSupport {

class CapturedLog : public Logging::ILogTransport
{
public:
    struct Record
    {
        Logging::LogLevel level = Logging::info;
        QString levelText; // level letter and facility, as the logger formats them
        QString message;
    };

    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void appendTime(const QString& timeText) override;
    void appendLevel(Logging::LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

    const QList<Record>& records() const { return m_records; }
    // The messages logged at the given level, in order.
    QStringList messages(Logging::LogLevel level) const;

private:
    QList<Record> m_records;
    Record m_pending;
};

} // namespace TestSupport
