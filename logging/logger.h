// The process-wide event logger: per-facility and per-level filters, time stamps and sinks.
#pragma once

#include "logging/ilogtransport.h"
#include "logging/timestamp.h"

#include <QList>
#include <QMap>
#include <QVector>

class QSettings;

namespace Logging {

void Log(const QString& facility, LogLevel level, const QString& message);

class Logger
{
public:
    static Logger& instance();

    bool addTransport(ILogTransport* transport);
    bool removeTransport(ILogTransport* transport);
    void write(const QString& facility, const QString& message, LogLevel level);

    void saveFilters(QSettings& settings) const;
    void loadFilters(QSettings& settings);

    // Read access for the filter dialog and the tests; the dialog edits these in place.
    QMap<QString, bool>& facilityFilter() { return m_facilityFilter; }
    QVector<bool>& levelFilter() { return m_levelFilter; }

private:
    Logger();

    QList<ILogTransport*> m_transports;
    QMap<QString, bool> m_facilityFilter;
    QVector<bool> m_levelFilter;
    TimeStamp m_timeStamp;
};

} // namespace Logging
