// Command-line options shared by the window and the headless server.
#include "session/startoptions.h"

#include <QCommandLineParser>
#include <QDir>

namespace StartOptions {

namespace {
// Declares the folder and port options on a parser and carries their values into the settings
// record. addCommon must run before the parser parses and overrides after it; apply then changes
// the settings.
const QString folderOption = QStringLiteral("folder");
const QString portOption = QStringLiteral("port");
} // namespace

void addCommon(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {folderOption, QStringLiteral("Serve the folder DIR."), QStringLiteral("DIR")});
    parser.addOption({portOption,
                      QStringLiteral("Talk to the board on serial port PORT (a name such as "
                                     "ttyUSB0 or a device path)."),
                      QStringLiteral("PORT")});
}

StartOverrides overrides(const QCommandLineParser& parser)
{
    // value() gives an empty string for an option that was not given, and apply skips it.
    return {parser.value(folderOption), parser.value(portOption), QDir::currentPath()};
}

void apply(const StartOverrides& given, AppSettings& settings)
{
    // Kept absolute, so a later change of the current folder does not move it.
    if (!given.folder.isEmpty())
        settings.imageDirectory = QDir(given.folder).absolutePath();
    if (!given.port.isEmpty())
        settings.portName = given.port;
}

} // namespace StartOptions
