// The command lines of korvent and korvent-serve: start-up errors, options over the stored
// settings, help without a display, and korvent-serve ending on SIGTERM in the middle of a SAVE.
#include "boardsession.h"
#include "enginefixture.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"

#include <QSettings>
#include <QtTest>

#include <csignal>

using namespace TestSupport;

namespace {
// Both macros must expand to string literals, or QStringLiteral does not compile.
const QString window = QStringLiteral(KORVENT_EXECUTABLE);
const QString server = QStringLiteral(KORVENT_SERVE_EXECUTABLE);

// Trimming first removes the closing line break, which would otherwise leave an empty last piece:
// "a\nb\n" gives "b".
QByteArray lastLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}
} // namespace

// The tests share one image folder and one fake port, and Qt Test runs them in the order of
// declaration. Files that a test adds to the folder, such as disk.d64 or a finished save, are
// still there for the later ones.
class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(images.isValid());
        QVERIFY(board.isOpen());
        // The 600 bytes are what loads() compares against, and the log tests expect that size in
        // their lines; change them together.
        QVERIFY(writeHostFile(images.filePath("GAME.PRG"), patternBytes(600)));
    }

    // Every refusal happens before the port is touched and names what is wrong; a settings file
    // (the settings column, written to a file given with --settings) is checked like the options.
    void startUpErrorsEndWithOneClearLine_data()
    {
        // The exit code tells two kinds of refusal apart. A malformed value given to an option
        // (log level loud, device 31, speed fast) ends with 1; the other rows, including bad
        // values in a settings file, end with 2.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("line");
        // served and complete are the same valid setup, once as options and once as file content.
        // A row built on either has just one thing wrong, the one it adds.
        const QStringList served{"--folder", images.path(), "--port", board.portName()};
        const QByteArray complete = "portName=" + board.portName().toUtf8() +
                                    "\nimageDirectory=" + images.path().toUtf8() + "\n";
        QTest::newRow("missing folder")
            << QStringList{"--folder", "/nonexistent/games", "--port", board.portName()}
            << QByteArray() << 2
            << QByteArray("korvent-serve: folder /nonexistent/games is not usable");
        QTest::newRow("a file for a folder")
            << QStringList{"--folder", images.filePath("GAME.PRG"), "--port", board.portName()}
            << QByteArray() << 2
            << QByteArray("korvent-serve: folder " + images.filePath("GAME.PRG").toUtf8());
        // The expected line stops at "configured in " because the settings file's path follows,
        // which differs from run to run.
        QTest::newRow("no port") << QStringList{"--folder", images.path()} << QByteArray() << 2
                                 << QByteArray("korvent-serve: no port (--port or portName) "
                                               "configured in ");
        QTest::newRow("no folder") << QStringList{"--port", board.portName()} << QByteArray() << 2
                                   << QByteArray("korvent-serve: no folder (--folder or "
                                                 "imageDirectory) configured in ");
        // A semicolon starts a comment in the ini format, so this file is readable but sets
        // nothing. It may not be empty, as an empty settings column means that no file is written.
        QTest::newRow("neither in a file")
            << QStringList{} << QByteArray("; nothing set\n") << 2
            << QByteArray("korvent-serve: no port (--port or portName) and no folder");
        QTest::newRow("settings file missing")
            << QStringList{"--settings", "/nonexistent/korvent-serve.conf"} << QByteArray() << 2
            << QByteArray("korvent-serve: settings file /nonexistent/korvent-serve.conf does not "
                          "exist");
        // QSettings knows only the semicolon as a comment sign, so the first line is a format
        // error. The settings after it are complete, which leaves that line as the sole reason for
        // the refusal.
        QTest::newRow("settings file not ini")
            << served << QByteArray("# a shell-style comment line\n" + complete) << 2
            << QByteArray("korvent-serve: settings file ");
        // The same kind of mistake as --device 31 below, but found in the file: the message names
        // key, value and allowed range, and the exit code is 2 instead of 1.
        QTest::newRow("drive number in file")
            << QStringList{} << complete + "deviceNumber=99\n"
            << 2
            << QByteArray("korvent-serve: deviceNumber=99: wants a drive number from 4 to 30 in ");
        QTest::newRow("pin in file")
            << QStringList{} << complete + "atnPin=999\n"
            << 2 << QByteArray("korvent-serve: atnPin=999: wants a board pin");
        QTest::newRow("speed in file")
            << QStringList{} << complete + "baudRate=fast\n"
            << 2 << QByteArray("korvent-serve: baudRate=fast: wants a number");
        QTest::newRow("switch in file")
            << QStringList{} << complete + "diskWriteProtected=yes please\n"
            << 2 << QByteArray("korvent-serve: diskWriteProtected=yes please: wants true or false");
        QTest::newRow("log level in file")
            << QStringList{} << complete + "logLevel=loud\n"
            << 2 << QByteArray("korvent-serve: logLevel=loud: wants");
        QTest::newRow("stray argument")
            << served + QStringList{"games"} << QByteArray() << 2
            << QByteArray("korvent-serve: unexpected argument \"games\"");
        QTest::newRow("image to mount missing")
            << served + QStringList{"--mount", "missing.d64"} << QByteArray() << 2
            << QByteArray("korvent-serve: image missing.d64 to mount is not a file");
        QTest::newRow("unknown log level") << QStringList{"--log-level", "loud"} << QByteArray()
                                           << 1 << QByteArray("korvent-serve: unknown log level");
        QTest::newRow("device out of range") << QStringList{"--device", "31"} << QByteArray() << 1
                                             << QByteArray("korvent-serve: --device");
        QTest::newRow("speed not a number")
            << served + QStringList{"--speed", "fast"} << QByteArray() << 1
            << QByteArray("korvent-serve: --speed wants");
    }
    // Starts the server with one faulty setup and expects it to end by itself, with a single line
    // of output.
    void startUpErrorsEndWithOneClearLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, line);
        QTemporaryDir settingsFolder;
        // Rows without settings get neither a file nor the --settings option.
        if (!settings.isEmpty()) {
            QVERIFY(writeHostFile(settingsFolder.filePath("serve.conf"), settings));
            arguments << "--settings" << settingsFolder.filePath("serve.conf");
        }
        KorventProcess program(server);
        QCOMPARE(program.runToEnd(arguments), exitCode);
        const QByteArray output = program.output();
        // No line break inside the trimmed output means at most one line. Empty output would pass
        // here but fails the comparison that follows.
        QCOMPARE(output.trimmed().count('\n'), 0);
        QVERIFY2(lastLine(output).startsWith(line), output.constData());
        QVERIFY2(!output.contains("Application Started"), output.constData());
    }

    // The --help rows expect the same option text from both programs, while the --version rows
    // differ in how the name is written.
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        for (const QString& executable : {window, server}) {
            const QString name = QFileInfo(executable).fileName();
            QTest::addRow("%s --help", qPrintable(name))
                << executable << "--help" << QByteArray("--folder <DIR>");
        }
        // Each program says its own name.
        QTest::newRow("korvent --version") << window << "--version" << QByteArray("KORVENT 0.5.0");
        QTest::newRow("korvent-serve --version")
            << server << "--version" << QByteArray("korvent-serve 0.5.0");
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, executable);
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        KorventProcess program(executable);
        // Starts from the environment the process would get anyway and takes out only the display
        // settings. QT_QPA_PLATFORM has to go too: a value such as offscreen would let a program
        // that needs a display pass.
        QProcessEnvironment environment = program.handle().processEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        // A changed environment counts only for a process started afterwards, so this has to
        // precede runToEnd().
        program.handle().setProcessEnvironment(environment);
        QCOMPARE(program.runToEnd({option}), 0);
        QVERIFY2(program.output().contains(expected), program.output().constData());
    }

    // The folder and the port on the command line win over the stored ones.
    void folderAndPortOptionsServe_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("korvent") << window;
        QTest::newRow("korvent-serve") << server;
    }
    // Runs the same check against the window program and the server.
    void folderAndPortOptionsServe()
    {
        QFETCH(QString, executable);
        QTemporaryDir elsewhere;
        KorventProcess program(executable);
        // The stored values cannot work: the port does not exist, and the folder is a fresh one
        // without GAME.PRG. A successful load therefore proves that both options were used.
        program.writeSettings({{"portName", "no-such-port"},
                               {"imageDirectory", elsewhere.path()},
                               {"lastProgramVersion", "0.5.0"}});
        QVERIFY2(
            program.startAndWaitForPort(board.portName(), 20000,
                                        {"--folder", images.path(), "--port", board.portName()}),
            program.output().constData());
        BoardSession session(board);
        // The number after OK> is the drive number, 8 here because neither the settings nor the
        // options name one.
        QVERIFY(session.handshake().startsWith("OK>8|"));
        QVERIFY2(loads(session), qPrintable(session.error()));
        QVERIFY(program.terminate());
    }

    // A settings file names the port and the folder; the command line changes the drive number
    // and protects the disk, and only warnings and errors are logged.
    void serverOptionsOverTheSettingsFile()
    {
        QTemporaryDir settingsFolder;
        const QString file = settingsFolder.filePath("serve.ini");
        {
            // The inner block matters: QSettings writes its file at the latest when it is
            // destroyed, so the file is complete before the server starts.
            QSettings store(file, QSettings::IniFormat);
            store.setValue("portName", board.portName());
            store.setValue("imageDirectory", images.path());
            // Deliberately different from the 9 on the command line, so the handshake shows which
            // of the two won.
            store.setValue("deviceNumber", "10");
        }
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000,
                                             {"--settings", file, "--device", "9",
                                              "--write-protect", "--log-level", "warning"}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>9|"));
        QVERIFY2(loads(session), qPrintable(session.error()));
        // NEW.PRG does not exist yet, so the refusal with 26 comes from --write-protect and not
        // from a name already taken, which gives 63.
        QCOMPARE(session.open(1, "NEW.PRG"), 26);
        // The byte after C follows the drive number: 9 here, 8 in the test that runs on the
        // default drive. It is not the length of the name, which would be 7.
        QCOMPARE(session.close(), QByteArray("C\x09"));
        QVERIFY(program.terminate());
        // A refused SAVE must not leave even an empty file behind.
        QVERIFY(!QFile::exists(images.filePath("NEW.PRG")));
        const QByteArray output = program.output();
        // The refusal is the computer's everyday business, told at info.
        QVERIFY2(!output.contains("refused"), output.constData());
        QVERIFY2(!output.contains("Application Started"), output.constData());
    }

    // Asked for, the traces of every request are there as well.
    void debugLevelAddsTheTraces()
    {
        KorventProcess program(server);
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000,
                                             {"--folder", images.path(), "--port", board.portName(),
                                              "--log-level", "debug"}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QVERIFY2(loads(session), qPrintable(session.error()));
        QVERIFY(program.terminate());
        const QByteArray output = program.output();
        QVERIFY2(output.contains(" D IFACE processOpenCommand, cmd: GAME.PRG"), output.constData());
        QVERIFY2(output.contains(" I MAIN C64 loaded GAME.PRG (600 bytes)"), output.constData());
    }

    // What an admin reads at the default level: each LOAD and SAVE once, in words, a LOAD that
    // found nothing as information, and none of the per-request traces.
    void defaultLevelTellsTransfersNotRequests()
    {
        // Provokes one transfer of each kind, a LOAD that works, a LOAD that finds nothing and a
        // SAVE that is refused, and then reads the log.
        KorventProcess program(server);
        QVERIFY2(
            program.startAndWaitForPort(board.portName(), 20000,
                                        {"--folder", images.path(), "--port", board.portName()}),
            program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QVERIFY2(loads(session), qPrintable(session.error()));
        // For a LOAD, 0 means that nothing was found; a file that can be loaded gives 2, as in
        // loads().
        QCOMPARE(session.open(0, "NOPE"), 0);
        // GAME.PRG is already in the folder, and a SAVE does not replace an existing file: it is
        // refused with 63.
        QCOMPARE(session.open(1, "GAME.PRG"), 63);
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QVERIFY(program.terminate());

        // Read only after the program has ended, so lines written during shut-down are searched as
        // well.
        const QByteArray output = program.output();
        // The fragments begin at the level letter, which keeps whatever precedes it on the line
        // out of the comparison.
        for (const QByteArray& line :
             {QByteArray(" I MAIN C64 loaded GAME.PRG (600 bytes) from the folder "),
              QByteArray(" I MAIN LOAD \"NOPE\": 62,FILE NOT FOUND"),
              QByteArray(" I MAIN SAVE \"GAME.PRG\" refused: 63,FILE EXISTS")})
            QVERIFY2(output.contains(line), output.constData());
        // " E " is on this list because a missing file and a refused SAVE are not errors of the
        // program.
        for (const QByteArray& trace :
             {QByteArray("processOpenCommand"), QByteArray("GetOpenFileSize"),
              QByteArray("Response code"), QByteArray(" E "), QByteArray(" D ")})
            QVERIFY2(!output.contains(trace), output.constData());
    }

    void mountOptionMountsTheImageAtStart()
    {
        // DEMO exists only inside the image, so only a mounted image can serve it.
        QTemporaryDir work;
        QVERIFY(writeHostFile(work.filePath("source.prg"), patternBytes(300)));
        // Builds a real disk image with the cc1541 tool. The name is given as demo but asked for
        // as DEMO below. Relative file names work because the tool runs inside the work folder.
        const ToolResult made = runTool(
            "cc1541",
            {"-q", "-n", "served disk", "-i", "sd", "-f", "demo", "-w", "source.prg", "disk.d64"},
            work.path());
        // Without cc1541 installed this test fails; it is not skipped.
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        // Placed in the served folder so that the bare name given to --mount can be found there.
        // QFile::copy does not overwrite, so no earlier test may leave a disk.d64 in it.
        QVERIFY(QFile::copy(work.filePath("disk.d64"), images.filePath("disk.d64")));
        KorventProcess program(server);
        program.writeSettings({{"portName", board.portName()}, {"imageDirectory", images.path()}});
        QVERIFY2(program.startAndWaitForPort(board.portName(), 20000, {"--mount", "disk.d64"}),
                 program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QCOMPARE(session.open(0, "DEMO"), 2);
        QByteArray data;
        QVERIFY2(session.read(data), qPrintable(session.error()));
        // 300 bytes differ from the 600 of GAME.PRG, so a mix-up of the two files would show.
        QCOMPARE(data, patternBytes(300));
        QVERIFY(program.terminate());
    }

    // A SAVE cut off by SIGTERM or SIGINT leaves no partial file; one that ended before stays.
    void signalAbandonsAnOpenSave_data()
    {
        // The number is used twice, to send the signal and to form the file names.
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    // Finishes one SAVE, leaves a second one open, sends the signal and then compares the folder
    // with its state between the two.
    void signalAbandonsAnOpenSave()
    {
        QFETCH(int, signalNumber);
        // The number keeps the rows apart: SIGTERM gives DONE15.PRG and SIGINT gives DONE2.PRG.
        // With a shared name the second row would be refused, because the first row's finished
        // file is still in the folder.
        const QByteArray done = "DONE" + QByteArray::number(signalNumber) + ".PRG";
        const QByteArray half = "HALF" + QByteArray::number(signalNumber) + ".PRG";
        KorventProcess program(server);
        program.writeSettings({{"portName", board.portName()}, {"imageDirectory", images.path()}});
        QVERIFY2(program.startAndWaitForPort(board.portName()), program.output().constData());
        BoardSession session(board);
        QVERIFY(session.handshake().startsWith("OK>"));
        QCOMPARE(session.open(1, done), 0);
        session.write(patternBytes(500));
        // A completed SAVE is answered with a small n, the length of the name and the name itself;
        // for DONE15.PRG the length byte is 10.
        QCOMPARE(session.close(), 'n' + QByteArray(1, char(done.size())) + done);
        // Taken after the first save is closed and before the second is opened. Hidden files are
        // listed too, so a leftover under a dot name would be noticed.
        const QStringList before = QDir(images.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(session.open(1, half), 0);
        session.write(patternBytes(500));
        QCOMPARE(session.readStatus(), 0); // the writes have arrived before the signal
        // Until its close a save has no file under its name.
        QVERIFY(!QFile::exists(images.filePath(half)));

        // Sent directly instead of through terminate(), since the signal varies by row and the way
        // the program ends is checked step by step.
        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), signalNumber), 0);
        QVERIFY(program.handle().waitForFinished(5000));
        // A process killed by the signal itself would be reported as CrashExit. NormalExit with
        // code 0 shows that the program caught the signal and shut down in order.
        QCOMPARE(program.handle().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.handle().exitCode(), 0);
        QCOMPARE(QDir(images.path()).entryList(QDir::Files | QDir::Hidden), before);
        // The finished save has to survive with its whole content, not just its name.
        QCOMPARE(readHostFile(images.filePath(done)), patternBytes(500));
        QVERIFY2(program.output().contains("SAVE of " + half + " abandoned at shut-down"),
                 program.output().constData());
    }

private:
    // One complete LOAD of GAME.PRG, used as proof that the program serves the shared folder. The
    // session must have done its handshake before. On failure the callers print session.error().
    bool loads(BoardSession& session)
    {
        QByteArray data;
        // The calls run in this order and stop at the first failure, so a wrong content leaves the
        // file unclosed. In the reply to close, 8 is the length of GAME.PRG: it stays 8 in the
        // test that uses drive 9. The escape \x08 ends before the G only because G is no hex
        // digit; a name starting with A to F would be drawn into it.
        return session.open(0, "GAME.PRG") == 2 && session.read(data) &&
               data == patternBytes(600) && session.close() == QByteArray("N\x08GAME.PRG");
    }

    // Removed with its content when the test object is destroyed.
    QTemporaryDir images;
    // A single port for the whole run, so a test that starts a serving program has to end it
    // before the next one can open the port.
    FakeBoard board;
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
