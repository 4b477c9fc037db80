// korvent-serve: the drive without a window, for a machine with no display. Serves the folder
// to the board until SIGTERM or SIGINT, reads its configuration again on SIGHUP, changes to the
// next (SIGUSR1) or previous (SIGUSR2) disk of the mounted set, and logs every record to
// standard error (in journald's form when that is where it goes).
#include "logging/logger.h"
#include "logging/streamlog.h"
#include "serveconfiguration.h"
#include "servesignals.h"
#include "session/drivesession.h"
#include "session/programidentity.h"
#include "systemdnotify.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/stat.h>

namespace {

const QString facility = QStringLiteral("MAIN");

// True when standard error is the stream systemd named in $JOURNAL_STREAM ("device:inode").
bool logsToJournal()
{
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    struct stat status = {};
    if (parts.size() != 2 || ::fstat(2, &status) != 0)
        return false;
    return parts.at(0).toULongLong() == static_cast<quint64>(status.st_dev) &&
           parts.at(1).toULongLong() == static_cast<quint64>(status.st_ino);
}

// A refused start: one line, at error priority in the journal.
int fail(int code, const QString& text)
{
    std::fprintf(stderr, "%skorvent-serve: %s\n", logsToJournal() ? "<3>" : "", qPrintable(text));
    return code;
}

void tellServiceManager(DriveSession& session, const QByteArray& state)
{
    const QString port = session.settings().portName;
    const QString status = session.link().port().isOpen()
                               ? QStringLiteral("Serving %1 on %2")
                               : QStringLiteral("Serving %1, waiting for %2");
    SystemdNotify::send((state.isEmpty() ? state : state + '\n') +
                        "STATUS=" + status.arg(session.settings().imageDirectory, port).toUtf8());
}

// SIGHUP: the configuration read again and applied, or refused with the old one kept.
void reload(const ServeConfiguration& configuration, Logging::StreamLog& log, DriveSession& session)
{
    SystemdNotify::send("RELOADING=1");
    ServeSettings next;
    QString why;
    if (configuration.read(next, why) == ServeConfiguration::exitOk) {
        Logging::Log(facility, Logging::info,
                     QStringLiteral("SIGHUP: configuration read again from %1.")
                         .arg(configuration.settingsFile().isEmpty()
                                  ? QStringLiteral("the settings store")
                                  : configuration.settingsFile()));
        configuration.applyLogging(next, log);
        session.reconfigure(next.settings);
    } else {
        Logging::Log(facility, Logging::error,
                     QStringLiteral("SIGHUP: configuration not changed: %1").arg(why));
    }
    tellServiceManager(session, "READY=1");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ProgramIdentity::apply();

    ServeConfiguration configuration;
    QString problem;
    ServeSettings serve;
    if (const int code = configuration.parse(app, problem))
        return fail(code, problem);
    if (const int code = configuration.read(serve, problem))
        return fail(code, problem);

    Logging::StreamLog log(stderr, serve.logLevel,
                           logsToJournal() ? Logging::StreamLog::journal
                                           : Logging::StreamLog::timeStamped);
    Logging::Logger::instance().addTransport(&log);
    configuration.applyLogging(serve, log);

    // Before the port opens, so that an early SIGHUP or SIGTERM is never fatal.
    ServeSignals serveSignals;
    DriveSession session;
    session.settings() = serve.settings;
    // A board that is not there yet is waited for, as after an outage.
    if (!session.start())
        session.link().waitForPort();
    if (!serve.mount.isEmpty())
        session.mount(serve.mount);
    tellServiceManager(session, "READY=1");
    QObject::connect(&session.link(), &BoardLink::connectionChanged, &app,
                     [&session] { tellServiceManager(session, {}); });

    QObject::connect(&serveSignals, &ServeSignals::reloadRequested, &app,
                     [&] { reload(configuration, log, session); });
    QObject::connect(&serveSignals, &ServeSignals::nextDiskRequested, &app, [&session] {
        Logging::Log(facility, Logging::info, QStringLiteral("SIGUSR1: the next disk."));
        session.nextDisk();
    });
    QObject::connect(&serveSignals, &ServeSignals::previousDiskRequested, &app, [&session] {
        Logging::Log(facility, Logging::info, QStringLiteral("SIGUSR2: the previous disk."));
        session.previousDisk();
    });
    QObject::connect(
        &serveSignals, &ServeSignals::terminationRequested, &app, [&session](int number) {
            SystemdNotify::send("STOPPING=1");
            Logging::Log(facility, Logging::info,
                         QStringLiteral("Signal %1 received, shutting down.").arg(number));
            session.stop();
            QCoreApplication::quit();
        });
    const int code = app.exec();
    Logging::Logger::instance().removeTransport(&log);
    return code;
}
