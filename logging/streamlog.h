// A log sink that writes each record as one text line (as the log view shows it) to a stream.
#pragma once

#include "logging/ilogtransport.h"

#include <QString>

#include <cstdio>

namespace Logging {

class StreamLog : public ILogTransport
{
public:
    enum Style
    {
        // Each line starts with the record's time stamp.
        timeStamped,
        // For journald, which keeps its own time: each line starts with its syslog priority
        // ("<3>" error, "<4>" warning, "<6>" success and info, "<7>" anything more verbose).
        journal
    };

    // Records less severe than mostVerbose (levelsBySeverity) are dropped.
    explicit StreamLog(std::FILE* stream, LogLevel mostVerbose = info, Style style = timeStamped);
    void setMostVerbose(LogLevel mostVerbose);

    void appendTime(const QString& timeText) override;
    void appendLevel(LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

private:
    std::FILE* stream;
    int verbosity;
    Style style;
    QString line;
    bool accepted = false;
};

} // namespace Logging
