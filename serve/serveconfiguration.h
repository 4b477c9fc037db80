// korvent-serve's configuration: the command line over a settings file (or the window's store),
// every value checked, read again on request (SIGHUP) with the command line still winning.
#pragma once

#include "logging/ilogtransport.h"
#include "session/appsettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

class QCoreApplication;
class QSettings;

namespace Logging {
class StreamLog;
}

struct ServeSettings
{
    AppSettings settings;
    Logging::LogLevel logLevel = Logging::info;
    // An image of the folder to mount at start, empty for none.
    QString mount;
};

class ServeConfiguration
{
public:
    enum ExitCode
    {
        exitOk = 0,
        exitUsage = 1,   // an option or its value is wrong
        exitRefused = 2, // the configuration is incomplete, unreadable or holds a bad value
    };

    ServeConfiguration();

    // Parses the command line (--help and --version end the program here). exitOk, or the exit
    // code with a one-line reason in error.
    int parse(const QCoreApplication& app, QString& error);
    // Reads the settings file or store and puts the command line over it. exitOk with result
    // filled in, or exitRefused with a one-line reason naming the key or option and its value.
    int read(ServeSettings& result, QString& error) const;
    // The settings file named with --settings, empty for the window's store.
    QString settingsFile() const;
    // The log as configured: the stream's level, and the store's per-facility filters in the
    // logger.
    void applyLogging(const ServeSettings& configured, Logging::StreamLog& log) const;

private:
    QCommandLineParser parser;
    QCommandLineOption speed;
    QCommandLineOption device;
    QCommandLineOption mount;
    QCommandLineOption writeProtect;
    QCommandLineOption logLevel;
    QCommandLineOption settings;
};
