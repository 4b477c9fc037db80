// korvent-serve: the drive without a window, for a machine with no display. Serves the folder
// to the board until SIGTERM or SIGINT, logging every record to standard error.
#include "logging/logger.h"
#include "logging/streamlog.h"
#include "session/drivesession.h"
#include "session/settingsstore.h"
#include "session/startoptions.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <memory>

namespace {

enum ExitCode
{
    exitOk = 0,
    exitUsage = 1,
    exitFolder = 2,
    exitPort = 3
};

int fail(int code, const QString& text)
{
    std::fprintf(stderr, "korvent-serve: %s\n", qPrintable(text));
    return code;
}

struct ServeOptions
{
    QCommandLineOption speed{QStringLiteral("speed"), QStringLiteral("Serial speed in baud."),
                             QStringLiteral("BAUD")};
    QCommandLineOption device{QStringLiteral("device"),
                              QStringLiteral("Drive number on the bus (8 to 30)."),
                              QStringLiteral("N")};
    QCommandLineOption mount{QStringLiteral("mount"),
                             QStringLiteral("Mount the image IMAGE of the folder at start."),
                             QStringLiteral("IMAGE")};
    QCommandLineOption writeProtect{QStringLiteral("write-protect"),
                                    QStringLiteral("Refuse every SAVE and every change.")};
    QCommandLineOption logLevel{QStringLiteral("log-level"),
                                QStringLiteral("Least severe records written: error, warning, "
                                               "success, info (the default: all but the "
                                               "per-request traces) or debug."),
                                QStringLiteral("LEVEL"), QStringLiteral("info")};
    QCommandLineOption settingsFile{QStringLiteral("settings"),
                                    QStringLiteral("Read the settings from the ini file FILE "
                                                   "instead of the window's store."),
                                    QStringLiteral("FILE")};
};

// Reads a whole decimal number option into target; false when it is given but not a number.
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, uint low,
                uint high, uint& target)
{
    if (!parser.isSet(option))
        return true;
    bool valid = false;
    const uint value = parser.value(option).toUInt(&valid);
    if (!valid || value < low || value > high)
        return false;
    target = value;
    return true;
}

std::unique_ptr<QSettings> openStore(const QCommandLineParser& parser, const ServeOptions& options)
{
    if (parser.isSet(options.settingsFile))
        return std::make_unique<QSettings>(parser.value(options.settingsFile),
                                           QSettings::IniFormat);
    return std::make_unique<QSettings>();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Glimmerock_Software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvent.glimmerock.org"));
    QCoreApplication::setApplicationName(QStringLiteral("KORVENT"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVENT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a folder to the drive board on the serial port, without a window."));
    StartOptions::addCommon(parser);
    const ServeOptions options;
    parser.addOptions({options.speed, options.device, options.mount, options.writeProtect,
                       options.logLevel, options.settingsFile});
    parser.process(app);

    Logging::LogLevel level = Logging::info;
    if (!Logging::StreamLog::levelFromName(parser.value(options.logLevel), level))
        return fail(exitUsage,
                    QStringLiteral("unknown log level \"%1\"").arg(parser.value(options.logLevel)));
    Logging::StreamLog log(stderr, level);
    Logging::Logger::instance().addTransport(&log);

    DriveSession session;
    const std::unique_ptr<QSettings> store = openStore(parser, options);
    const QList<QSerialPortInfo>& ports = session.refreshPorts();
    AppSettings& settings = session.settings();
    settings = SettingsStore::load(*store, ports.isEmpty() ? QString() : ports.first().portName(),
                                   QDir::currentPath());
    Logging::Logger::instance().loadFilters(*store);
    // The traces are formatted only when the stream is to show them.
    Logging::Logger::instance().levelFilter()[Logging::debug] = level == Logging::debug;
    StartOptions::apply(StartOptions::overrides(parser), settings);

    uint speed = settings.baudRate;
    uint device = settings.deviceNumber;
    if (!readNumber(parser, options.speed, 1, 4000000, speed))
        return fail(exitUsage, QStringLiteral("--speed wants a number of baud"));
    if (!readNumber(parser, options.device, 8, 30, device))
        return fail(exitUsage, QStringLiteral("--device wants a drive number from 8 to 30"));
    settings.baudRate = speed;
    settings.deviceNumber = static_cast<quint16>(device);
    if (parser.isSet(options.writeProtect))
        settings.diskWriteProtected = true;

    const QFileInfo folder(settings.imageDirectory);
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return fail(
            exitFolder,
            QStringLiteral("folder %1 is not usable (missing, not a folder or not readable)")
                .arg(settings.imageDirectory));
    if (settings.portName.isEmpty())
        return fail(exitPort, QStringLiteral("no serial port found; name one with --port"));
    QString portProblem;
    QObject::connect(&session.link(), &BoardLink::portUnavailable,
                     [&portProblem](const QString& port, const QString& reason, const QString&) {
                         portProblem = QStringLiteral("cannot open port %1: %2").arg(port, reason);
                     });
    if (!session.start())
        return fail(exitPort, portProblem);
    if (parser.isSet(options.mount))
        session.mount(parser.value(options.mount));

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&session](int number) {
        Logging::Log(QStringLiteral("MAIN"), Logging::info,
                     QStringLiteral("Signal %1 received, shutting down.").arg(number));
        session.stop();
        QCoreApplication::quit();
    });
    const int code = app.exec();
    Logging::Logger::instance().removeTransport(&log);
    return code;
}
