// Command-line options shared by the window and the headless server.
#pragma once

#include "session/appsettings.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// A folder or port named on the command line; empty means "as stored".
struct StartOverrides
{
    QString folder;
    QString port;
    // The folder a first start serves when none is stored: where the program was started.
    QString startFolder;
};

namespace StartOptions {

// Adds --help, --version, --folder and --port.
void addCommon(QCommandLineParser& parser);
StartOverrides overrides(const QCommandLineParser& parser);
// Puts the given folder and port into settings (a relative folder is taken from the current one).
void apply(const StartOverrides& given, AppSettings& settings);

} // namespace StartOptions
