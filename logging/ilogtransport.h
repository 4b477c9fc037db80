// The sink interface through which the logger hands out each record.
#pragma once

#include <QString>

namespace Logging {

// Fixed underlying type, so a level outside the four is still a valid value (logged as info).
enum LogLevel : int
{
    error = 0,
    warning = 1,
    info = 2,
    success = 3,
    // Per-request traces for whoever debugs the drive; the filter hides them by default.
    debug = 4
};

// Sinks are never deleted through this interface, hence no virtual destructor.
class ILogTransport
{
public:
    virtual void appendTime(const QString& timeText) = 0;
    virtual void appendLevel(LogLevel level, const QString& levelText) = 0;
    virtual void appendMessage(const QString& message) = 0;

protected:
    ~ILogTransport() = default;
};

} // namespace Logging
