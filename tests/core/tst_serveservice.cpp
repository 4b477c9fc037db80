// korvent-serve as a system service: a port missing at start, SIGHUP in the middle of a SAVE,
// a bad configuration on reload, a silent board lost twice, a folder replaced under it, the
// state it tells systemd and the form of its lines under journald.
#include "boardsession.h"
#include "enginefixture.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"
#include "socatcable.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace TestSupport;

namespace {
// The built program, or the installed one the package check names in $KORVENT_PROGRAM.
const QString server = programUnderTest(QStringLiteral(KORVENT_SERVE_EXECUTABLE));

// The service manager's end of the notification socket: one datagram per state message.
class NotifySocket
{
public:
    explicit NotifySocket(const QString& path) : socketPath(path)
    {
        descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (descriptor < 0 || static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    ~NotifySocket()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    bool isOpen() const { return descriptor >= 0; }
    QString path() const { return socketPath; }
    // The next message, empty when none came on time.
    QByteArray receive(int timeoutMs = 10000)
    {
        pollfd wanted{descriptor, POLLIN, 0};
        if (::poll(&wanted, 1, timeoutMs) != 1)
            return {};
        char buffer[4096];
        const ssize_t size = ::recv(descriptor, buffer, sizeof(buffer), 0);
        return size > 0 ? QByteArray(buffer, static_cast<int>(size)) : QByteArray();
    }
    // Messages until one contains text; that one, or empty.
    QByteArray receiveContaining(const QByteArray& text)
    {
        for (QByteArray message = receive(); !message.isEmpty(); message = receive()) {
            if (message.contains(text))
                return message;
        }
        return {};
    }

private:
    QString socketPath;
    int descriptor = -1;
};

void writeConfiguration(const QString& path, const QMap<QString, QString>& values)
{
    QByteArray text = "; written by the test\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
    QVERIFY(writeHostFile(path, text));
}

bool loads(BoardSession& session, const QByteArray& name, const QByteArray& expected)
{
    QByteArray data;
    return session.open(0, name) == 2 && session.read(data) && data == expected &&
           session.close() == 'N' + QByteArray(1, char(name.size())) + name;
}
} // namespace

class TestServeService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(images.isValid());
        QVERIFY(writeHostFile(images.filePath("GAME.PRG"), patternBytes(600)));
    }

    // Started before the board is plugged in: one line says so, the program is ready for the
    // service manager at once (saying it waits), and serves once the port appears.
    void missingPortAtStartIsWaitedFor()
    {
        QTemporaryDir cableFolder;
        SocatCable cable(cableFolder.path());
        NotifySocket manager(cableFolder.filePath("notify"));
        QVERIFY(manager.isOpen());
        KorventProcess program(server);
        QProcessEnvironment environment = program.handle().processEnvironment();
        environment.insert("NOTIFY_SOCKET", manager.path());
        program.handle().setProcessEnvironment(environment);
        program.handle().start(server, {"--port", cable.hostPath(), "--folder", images.path()});
        const QByteArray ready = manager.receiveContaining("READY=1");
        QVERIFY2(ready.contains("STATUS=Serving " + images.path().toUtf8() + ", waiting for " +
                                cable.hostPath().toUtf8()),
                 ready.constData());
        // Several retries pass unlogged. Time for them to happen, not an event to wait for:
        // a busy machine only makes the wait longer.
        QTest::qWait(1500);
        QVERIFY(program.running());

        QVERIFY(cable.plug());
        QVERIFY2(program.waitForPort(cable.hostDevice(), 15000), program.output().constData());
        FakeBoard board(cable.boardPath());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>8|"));
        QVERIFY2(loads(session, "GAME.PRG", patternBytes(600)), qPrintable(session.error()));
        QVERIFY(!manager.receiveContaining("STATUS=Serving " + images.path().toUtf8() + " on")
                     .isEmpty());
        const QByteArray output = program.output();
        QCOMPARE(output.count("Could not open port " + cable.hostPath().toUtf8()), 1);
        QCOMPARE(output.count("Waiting for port"), 1);
        QVERIFY(program.terminate());
    }

    // SIGHUP during a SAVE: the save ends whole in the old folder, then the new folder, drive
    // number and port are served.
    void reloadWaitsForTheOpenSave()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QTemporaryDir settingsFolder;
        FakeBoard board;
        FakeBoard otherBoard;
        QVERIFY(writeHostFile(second.filePath("OTHER.PRG"), patternBytes(200)));
        const QString file = settingsFolder.filePath("korvent-serve.conf");
        writeConfiguration(file, {{"portName", board.portName()},
                                  {"imageDirectory", first.path()},
                                  {"deviceNumber", "8"}});
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000, {"--settings", file}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>8|"));
        const QByteArray saved = patternBytes(600);
        QCOMPARE(session.open(1, "HALF.PRG"), 0);
        session.write(saved.left(300));

        writeConfiguration(file, {{"portName", otherBoard.portName()},
                                  {"imageDirectory", second.path()},
                                  {"deviceNumber", "9"}});
        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), SIGHUP), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(program.output().contains("wait until the SAVE of HALF.PRG"),
                                  program.output().constData(), 10000);
        session.write(saved.mid(300));
        QCOMPARE(session.close(), QByteArray("n\x08HALF.PRG"));
        QCOMPARE(readHostFile(first.filePath("HALF.PRG")), saved);

        QVERIFY2(program.waitForPort(otherBoard.portName(), 10000), program.output().constData());
        BoardSession otherSession(otherBoard);
        QVERIFY(otherSession.handshake().startsWith("OK>9|"));
        QVERIFY2(loads(otherSession, "OTHER.PRG", patternBytes(200)),
                 qPrintable(otherSession.error()));
        QVERIFY(program.terminate());
        QCOMPARE(program.handle().exitCode(), 0);
    }

    // A configuration that turned bad is refused with the key and value, and serving goes on.
    void badReloadKeepsTheConfiguration()
    {
        QTemporaryDir settingsFolder;
        FakeBoard board;
        const QString file = settingsFolder.filePath("korvent-serve.conf");
        writeConfiguration(file,
                           {{"portName", board.portName()}, {"imageDirectory", images.path()}});
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000, {"--settings", file}),
                 program.output().constData());
        // The accept line shows the program is past its start (the child may hold the test's
        // end of the pseudo-terminal from the moment it runs).
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>8|"));
        writeConfiguration(file, {{"portName", board.portName()},
                                  {"imageDirectory", images.path()},
                                  {"deviceNumber", "99"}});
        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), SIGHUP), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            program.output().contains("SIGHUP: configuration not changed: deviceNumber=99"),
            program.output().constData(), 10000);
        QVERIFY(session.handshake().startsWith("OK>8|"));
        QVERIFY2(loads(session, "GAME.PRG", patternBytes(600)), qPrintable(session.error()));
        QVERIFY(program.terminate());
    }

    // The level set in the file takes effect with the reload: afterwards only what is at least
    // a warning is written.
    void reloadChangesTheLogLevel()
    {
        QTemporaryDir settingsFolder;
        FakeBoard board;
        const QString file = settingsFolder.filePath("korvent-serve.conf");
        QMap<QString, QString> values{{"portName", board.portName()},
                                      {"imageDirectory", images.path()},
                                      {"logLevel", "info"}};
        writeConfiguration(file, values);
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000, {"--settings", file}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        values["logLevel"] = "warning";
        writeConfiguration(file, values);
        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), SIGHUP), 0);
        const QByteArray reloaded = "SIGHUP: configuration read again";
        QTRY_VERIFY2_WITH_TIMEOUT(program.output().contains(reloaded), program.output().constData(),
                                  10000);
        QVERIFY2(loads(session, "GAME.PRG", patternBytes(600)), qPrintable(session.error()));
        board.send("DExboard says no\r");
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("board says no"), 10000);
        QVERIFY(program.terminate());
        const QByteArray output = program.output();
        const QList<QByteArray> after =
            output.mid(output.indexOf('\n', output.indexOf(reloaded)) + 1).trimmed().split('\n');
        for (const QByteArray& line : after)
            QVERIFY2(
                QRegularExpression("^\\S+ \\S+ [EW] ").match(QString::fromUtf8(line)).hasMatch(),
                line.constData());
    }

    // A board that never spoke after the port came back and is lost again: a second outage, and
    // logged as one.
    void secondOutageOfASilentBoardIsLogged()
    {
        QTemporaryDir cableFolder;
        SocatCable cable(cableFolder.path());
        QVERIFY(cable.plug());
        KorventProcess program(server);
        QVERIFY2(
            program.startAndWaitForPort(cable.hostDevice(), 20000,
                                        {"--port", cable.hostPath(), "--folder", images.path()}),
            program.output().constData());
        {
            FakeBoard board(cable.boardPath());
            BoardSession session(board);
            QVERIFY(session.handshake().startsWith("OK>"));
        }
        for (int outage = 1; outage <= 2; ++outage) {
            cable.pull();
            QTRY_COMPARE_WITH_TIMEOUT(program.output().count(" failed: "), outage, 10000);
            QVERIFY(cable.plug());
            QVERIFY2(program.waitForPort(cable.hostDevice(), 15000), program.output().constData());
            // Open longer than a port that fails again at once.
            QTest::qWait(1300);
        }
        FakeBoard board(cable.boardPath());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QVERIFY2(loads(session, "GAME.PRG", patternBytes(600)), qPrintable(session.error()));
        QCOMPARE(program.output().count("reopened, the board is back."), 1);
        QVERIFY(program.terminate());
    }

    // Another folder in the served one's place (a file system mounted late looks the same to
    // the program): the next request is served from it, not from the one it replaced.
    void replacedFolderIsServedAfresh()
    {
        QTemporaryDir parent;
        const QString games = parent.filePath("games");
        QVERIFY(QDir().mkpath(games));
        QVERIFY(writeHostFile(games + "/OLD.PRG", patternBytes(100)));
        FakeBoard board;
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000,
                                             {"--port", board.portName(), "--folder", games}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QVERIFY2(loads(session, "OLD.PRG", patternBytes(100)), qPrintable(session.error()));

        QVERIFY(QDir(parent.path()).rename("games", "stale"));
        QVERIFY(QDir().mkpath(games));
        QVERIFY(writeHostFile(games + "/NEW.PRG", patternBytes(150)));
        QVERIFY2(loads(session, "NEW.PRG", patternBytes(150)), qPrintable(session.error()));
        QCOMPARE(program.output().count("is another one now"), 1);
        QVERIFY(program.terminate());
    }

    // Under journald each line starts with its syslog priority and has no time stamp of its
    // own; on any other stream the time stamp stays.
    void journalLinesCarryTheirPriority_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::newRow("standard error is the journal stream") << true;
        QTest::newRow("another stream") << false;
    }
    void journalLinesCarryTheirPriority()
    {
        QFETCH(bool, journal);
        FakeBoard board;
        KorventProcess program(server);
        logToJournal(program, journal);
        // The board's own error line is logged at error.
        QVERIFY2(
            program.startAndWaitForPort(board.portName(), 20000,
                                        {"--port", board.portName(), "--folder", images.path()}),
            program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        board.send("DExboard says no\r");
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("board says no"), 10000);
        QVERIFY(program.terminate());

        const QList<QByteArray> lines = program.output().trimmed().split('\n');
        const QRegularExpression form(journal
                                          ? "^<[3467]>[EWISD] \\S+ "
                                          : "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d[:.]\\d{3} "
                                            "[EWISD] \\S+ ");
        for (const QByteArray& line : lines)
            QVERIFY2(form.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        if (journal) {
            QVERIFY2(program.output().contains("<6>S MAIN Application Started"),
                     program.output().constData());
            QVERIFY2(program.output().contains("<3>E R:GENERAL board says no"),
                     program.output().constData());
        }
    }

    // A refused start is one line at error priority.
    void refusalUnderJournalIsAnError()
    {
        KorventProcess program(server);
        logToJournal(program, true);
        QCOMPARE(program.runToEnd({"--folder", images.path()}), 2);
        QVERIFY2(program.output().startsWith("<3>korvent-serve: no port"),
                 program.output().constData());
    }

    // The configuration file the package installs, with only the port and the folder set,
    // starts the drive with its documented defaults.
    void shippedConfigurationServes()
    {
        QFile shipped(qEnvironmentVariable("KORVENT_SERVE_CONF", KORVENT_SHIPPED_CONF));
        QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
        FakeBoard board;
        QByteArray configured;
        int replaced = 0;
        for (const QByteArray& line : shipped.readAll().split('\n')) {
            if (line.startsWith(";portName=") || line.startsWith("portName=")) {
                configured += "portName=" + board.portName().toUtf8() + '\n';
                ++replaced;
            } else if (line.startsWith("imageDirectory=")) {
                configured += "imageDirectory=" + images.path().toUtf8() + '\n';
                ++replaced;
            } else {
                configured += line + '\n';
            }
        }
        QCOMPARE(replaced, 2);
        QTemporaryDir settingsFolder;
        const QString file = settingsFolder.filePath("korvent-serve.conf");
        QVERIFY(writeHostFile(file, configured));
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000, {"--settings", file}),
                 program.output().constData());
        BoardSession session(board);
        QCOMPARE(session.handshake().left(14), QByteArray("OK>8|5|4|3|7|2"));
        QVERIFY2(loads(session, "GAME.PRG", patternBytes(600)), qPrintable(session.error()));
        QVERIFY(program.terminate());
        QCOMPARE(program.handle().exitCode(), 0);
        QVERIFY2(program.output().contains("Application Started"), program.output().constData());
    }

private:
    // Makes the program's output file the journal stream it is told of, or another one.
    static void logToJournal(KorventProcess& program, bool journal)
    {
        QVERIFY(writeHostFile(program.outputFile(), {}));
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(program.outputFile()).constData(), &status), 0);
        QProcessEnvironment environment = program.handle().processEnvironment();
        environment.insert(
            "JOURNAL_STREAM",
            journal
                ? QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino))
                : QStringLiteral("1:1"));
        program.handle().setProcessEnvironment(environment);
    }

    QTemporaryDir images;
};

QTEST_GUILESS_MAIN(TestServeService)
#include "tst_serveservice.moc"
