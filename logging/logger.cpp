// The process-wide event logger.
#include "logging/logger.h"
#include "logging/loglevel.h"

#include <QSettings>

namespace Logging {

void Log(const QString& facility, LogLevel level, const QString& message)
{
    Logger::instance().write(facility, message, level);
}

// The filter keeps a switch per level, by the level's value (the store keeps them so).
Logger::Logger() : m_levelFilter(levelsBySeverity().size(), true)
{
    m_levelFilter[debug] = false;
}

Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

bool Logger::addTransport(ILogTransport* transport)
{
    if (m_transports.contains(transport))
        return false;
    m_transports.append(transport);
    return true;
}

bool Logger::removeTransport(ILogTransport* transport)
{
    return m_transports.removeOne(transport);
}

void Logger::write(const QString& facility, const QString& message, LogLevel level)
{
    auto known = m_facilityFilter.find(facility);
    if (known == m_facilityFilter.end())
        m_facilityFilter.insert(facility, true);
    else if (!known.value())
        return;

    if (level < error || level > debug)
        level = info;
    // The facility is known to the filter dialog from now on, but with no sink listening the
    // time stamp is not worth formatting.
    if (!m_levelFilter.value(level, true) || m_transports.isEmpty())
        return;

    const QString timeText = m_timeStamp.now();
    const QString levelText = levelLetter(level) + QLatin1Char(' ') + facility;

    // A sink may add or remove sinks while it is served; this record goes to the sinks it found.
    const QList<ILogTransport*> snapshot = m_transports;
    for (ILogTransport* transport : snapshot) {
        transport->appendTime(timeText);
        transport->appendLevel(level, levelText);
        transport->appendMessage(message);
    }
}

void Logger::saveFilters(QSettings& settings) const
{
    settings.beginGroup(QStringLiteral("logFilters"));
    for (auto it = m_facilityFilter.cbegin(); it != m_facilityFilter.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();

    settings.beginWriteArray(QStringLiteral("logLevels"));
    for (int i = 0; i < m_levelFilter.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("isEnabled"), m_levelFilter.at(i));
    }
    settings.endArray();
}

void Logger::loadFilters(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("logFilters"));
    const QStringList facilities = settings.childKeys();
    for (const QString& facility : facilities)
        m_facilityFilter[facility] = settings.value(facility).toBool();
    settings.endGroup();

    const int stored = settings.beginReadArray(QStringLiteral("logLevels"));
    if (stored > m_levelFilter.size())
        m_levelFilter.resize(stored);
    for (int i = 0; i < stored; ++i) {
        settings.setArrayIndex(i);
        m_levelFilter[i] = settings.value(QStringLiteral("isEnabled"), true).toBool();
    }
    settings.endArray();
}

} // namespace Logging
