// The command line simulation: commands typed on the Commodore screen run against the real
// engine on a temporary image folder, with the screen texts, "simulated.prg" and "received.txt".
#include "windowfixture.h"

#include "drivers/hostfolder.h"
#include "drivers/nativefs.h"
#include "fakeboard.h"
#include "link/boardlink.h"
#include "listingrecorder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextEdit>

using namespace WindowFixture;

namespace {

// The simulation's files, in the program's data folder (set when the tests start).
QString simulated;
QString dump;

// Every byte value, in an order where request letters ('C', 'O', 'W', ...) turn up too.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void store(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

int dumpLines()
{
    return contents(dump).count('\n');
}

} // namespace

class TestSimulation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(settingsFolder.isValid());
        isolateSettings(settingsFolder.path());
        // The data folder of its own: every copy of this test on the machine would share the
        // test mode's one, and read each other's simulated.prg and received.txt.
        QVERIFY(dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        simulated = data.filePath(QStringLiteral("simulated.prg"));
        dump = data.filePath(QStringLiteral("received.txt"));
    }
    void init()
    {
        QFile::remove(simulated);
        QFile::remove(dump);
        open({});
    }
    void cleanup()
    {
        window.reset();
        images.reset();
    }

    void loadCopiesTheHostFileAndEchoesTheDialogue_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("slash") << "/GAME";
        QTest::newRow("percent") << "%GAME";
    }
    void loadCopiesTheHostFileAndEchoesTheDialogue()
    {
        QFETCH(QString, command);
        store(images->filePath(QStringLiteral("GAME")), pattern(700));
        issue(command);
        QTRY_VERIFY(endsWith({"LOADING", "READY."}));
        QCOMPARE(tail(5), (QStringList{command, "LOAD\"GAME\",8", "SEARCHING FOR GAME", "LOADING",
                                       "READY."}));
        QCOMPARE(contents(simulated), pattern(700));
        QTRY_VERIFY(logText().contains(
            QStringLiteral("Got close response of file: GAME, last operation was: LOAD")));
        // Nothing of the simulation shows up among the images.
        QCOMPARE(QDir(images->path()).entryList(QDir::Files), QStringList{"GAME"});
        QVERIFY(!simulationTakesReplies());
    }

    void directoryPrintsEveryListingLine()
    {
        writeFile(images->filePath(QStringLiteral("DEMO.PRG")), 3000);
        writeFile(images->filePath(QStringLiteral("ZAP.PRG")), 10);
        issue(QStringLiteral("@$"));
        QTRY_VERIFY(endsWith({"READY."}));

        HostFolder folder;
        QVERIFY(folder.serve(images->path()));
        NativeFS driver(folder);
        driver.setListingOptions(AppSettings().imageFilters, false);
        TestSupport::ListingRecorder recorder;
        QVERIFY(recorder.listDirectory(driver));
        QStringList expected{QStringLiteral("@$")};
        for (const TestSupport::ListingLine& line : qAsConst(recorder.lines))
            expected << QString::number(line.number) + QLatin1Char(' ') +
                            QString(line.text).remove(QChar(0x12));
        expected << QStringLiteral("READY.");
        QCOMPARE(expected.size(), 6); // command, header, two files, free blocks, READY.
        QCOMPARE(tail(expected.size()), expected);
        QVERIFY(!QFile::exists(simulated));
    }

    void statusReadsIdentificationOnceThenOk()
    {
        issue(QStringLiteral("@"));
        QTRY_VERIFY(endsWith({"READY."}));
        issue(QStringLiteral("@"));
        QTRY_VERIFY(endsWith({"00,OK,00,00", "READY."}));
        QCOMPARE(tail(6), (QStringList{"@", "73,KORVENT DOS V0.2,00,00", "READY.", "@",
                                       "00,OK,00,00", "READY."}));
    }

    // Chunk boundaries: a write request's length byte counts its two header bytes as well.
    void saveStoresSimulatedFileAndScratchRemovesIt_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one full chunk") << 253;
        QTest::newRow("one byte more") << 254;
        QTest::newRow("several chunks") << 700;
    }
    void saveStoresSimulatedFileAndScratchRemovesIt()
    {
        QFETCH(int, size);
        store(simulated, pattern(size));
        issue(QStringLiteral("_SAVED"));
        QTRY_VERIFY(endsWith({"SAVING SAVED", "READY."}));
        QCOMPARE(tail(4), (QStringList{"_SAVED", "SAVE\"SAVED\",8", "SAVING SAVED", "READY."}));
        // The saved program gets its type's extension.
        QCOMPARE(contents(images->filePath(QStringLiteral("SAVED.PRG"))), pattern(size));
        QCOMPARE(contents(simulated), pattern(size));
        QTRY_VERIFY(logText().contains(
            QStringLiteral("Got close response of file: SAVED.PRG, last operation was: SAVE")));

        issue(QStringLiteral("@S:SAVED"));
        QTRY_VERIFY(!QFile::exists(images->filePath(QStringLiteral("SAVED.PRG"))));
        issue(QStringLiteral("@"));
        // The scratch count travels in the status text, as over the board.
        QTRY_VERIFY(endsWith({"01,FILES SCRATCHED,01,00", "READY."}));
    }

    void failuresPrintTheComputersMessage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("missing file") << "/MISSING" << QStringList{"?FILE NOT FOUND", "READY."};
        QTest::newRow("image the driver refuses")
            << "/BROKEN.D64" << QStringList{"?FILE ERROR", "READY."};
        // The window shows the drive's refusal before the computer's message.
        QTest::newRow("save onto an existing file")
            << "_TAKEN"
            << QStringList{"SAVE\"TAKEN\",8", "?63,FILE EXISTS", "?SAVING ERROR.", "READY."};
        QTest::newRow("save without a name")
            << "_" << QStringList{"SAVE\"\",8", "?34,SYNTAX ERROR", "?SAVING ERROR.", "READY."};
    }
    void failuresPrintTheComputersMessage()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, expected);
        writeFile(images->filePath(QStringLiteral("BROKEN.D64")), 100);
        store(images->filePath(QStringLiteral("TAKEN")), "keep");
        store(simulated, pattern(300));
        issue(command);
        QTRY_VERIFY(endsWith(expected));
        QCOMPARE(tail(expected.size() + 1), QStringList{command} + expected);
        QCOMPARE(contents(images->filePath(QStringLiteral("TAKEN"))), QByteArray("keep"));
        // A failed load keeps the last good file for the next save.
        QCOMPARE(contents(simulated), pattern(300));
        QVERIFY(!simulationTakesReplies());
        if (expected.contains(QStringLiteral("?SAVING ERROR.")))
            QVERIFY(window->findChild<QLabel*>("progressInfoText")
                        ->text()
                        .startsWith(QStringLiteral("SAVE REFUSED: ")));
    }

    void dumpHoldsOneLinePerReply()
    {
        issue(QStringLiteral("/MISSING"));
        QTRY_VERIFY(endsWith({"READY."}));
        QCOMPARE(contents(dump), QByteArray("W#3:3e 00 0d >..\n"));
    }

    // A mistyped name does not leave an empty file for the next save.
    void mistypedLoadKeepsTheLastGoodFile()
    {
        store(images->filePath(QStringLiteral("GAME")), pattern(400));
        issue(QStringLiteral("/GAME"));
        QTRY_VERIFY(endsWith({"LOADING", "READY."}));
        issue(QStringLiteral("/GMAE"));
        QTRY_VERIFY(endsWith({"?FILE NOT FOUND", "READY."}));

        issue(QStringLiteral("_COPY"));
        QTRY_VERIFY(endsWith({"SAVING COPY", "READY."}));
        QTRY_COMPARE(contents(images->filePath(QStringLiteral("COPY.PRG"))), pattern(400));
    }

    void syntaxErrorsSendNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("load without a name") << "/";
        QTest::newRow("unknown first character") << "HELLO";
        // Longer names would wrap the request's length byte.
        QTest::newRow("load name too long") << "/" + QString(253, QLatin1Char('A'));
        QTest::newRow("save name too long") << "_" + QString(253, QLatin1Char('A'));
        QTest::newRow("command too long") << "@" + QString(253, QLatin1Char('A'));
    }
    void syntaxErrorsSendNothing()
    {
        QFETCH(QString, command);
        store(simulated, pattern(10));
        issue(command);
        QCOMPARE(tail(3), (QStringList{command, "?SYNTAX ERROR", "READY."}));
        runQueuedRequests();
        QVERIFY(!QFile::exists(dump));
        QCOMPARE(contents(simulated), pattern(10));
    }

    void longestNameStillTravels()
    {
        const QString name(252, QLatin1Char('N'));
        issue(QLatin1Char('/') + name);
        QTRY_VERIFY(endsWith({"?FILE NOT FOUND", "READY."}));
    }

    void saveWithoutSimulatedFileDoesNothing()
    {
        issue(QStringLiteral("_NOTHING"));
        runQueuedRequests();
        QCOMPARE(tail(1), QStringList{"_NOTHING"});
        QVERIFY(!QFile::exists(dump));
        QVERIFY(!QFile::exists(images->filePath(QStringLiteral("NOTHING"))));
    }

    // A command typed while a load runs ends it: none of the load's queued requests is sent.
    void newCommandReplacesRunningLoad_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("status");
        QTest::newRow("before the open") << 0 << "73,KORVENT DOS V0.2,00,00";
        QTest::newRow("after the open") << 1 << "00,OK,00,00";
        QTest::newRow("after the first chunk") << 2 << "00,OK,00,00";
    }
    void newCommandReplacesRunningLoad()
    {
        QFETCH(int, steps);
        QFETCH(QString, status);
        store(simulated, "earlier");
        store(images->filePath(QStringLiteral("BIG")), pattern(2000));
        issue(QStringLiteral("/BIG"));
        for (int i = 0; i < steps; ++i)
            QCoreApplication::sendPostedEvents(window->findChild<CommandLineSimulation*>(),
                                               QEvent::MetaCall);

        issue(QStringLiteral("@"));
        QTRY_VERIFY(endsWith({status, "READY."}));
        // The load's echo, drawn at display rate, still comes before the new command.
        QCOMPARE(screen()->toPlainText().contains(QStringLiteral("SEARCHING FOR BIG")), steps > 0);
        runQueuedRequests();
        QCOMPARE(tail(3), (QStringList{"@", status, "READY."}));
        // The load never reached its close: the earlier file stays.
        QCOMPARE(contents(simulated), QByteArray("earlier"));
        QVERIFY(!simulationTakesReplies());
    }

    // The scratch leaves the engine without a listing, so the next 'L' gets no reply at all.
    void unansweredRequestEndsTheSimulation()
    {
        writeFile(images->filePath(QStringLiteral("DEMO.PRG")), 10);
        issue(QStringLiteral("@$"));
        issue(QStringLiteral("@S:NOFILE"));
        QTRY_VERIFY(endsWith({"@S:NOFILE", "READY."}));
        QTRY_VERIFY(logText().contains(QStringLiteral("simulation ended")));
        QVERIFY(!simulationTakesReplies());
    }

    void boardGetsNoRepliesWhileSimulationRuns()
    {
        TestSupport::FakeBoard board;
        QVERIFY(board.isOpen());
        open({{"portName", board.portName()}});
        board.send("connect_arduino:2\r");
        QVERIFY(board.receiveLine().startsWith("OK>"));

        issue(QStringLiteral("@"));
        board.send("S");
        auto* link = window->findChild<BoardLink*>();
        QVERIFY(link);
        QVERIFY(link->port().waitForReadyRead(3000));
        QCOMPARE(board.receiveFor(300), QByteArray());
        QVERIFY(contents(dump).startsWith("W#3:53 00 00 S..\n"));
        QTRY_VERIFY(endsWith({"READY."}));

        const int dumped = dumpLines();
        board.send("S");
        QCOMPARE(board.receive(3), QByteArray("S\0\0", 3));
        QCOMPARE(dumpLines(), dumped);
    }

private:
    void open(const QVariantMap& extra)
    {
        window.reset();
        images = std::make_unique<QTemporaryDir>();
        QVERIFY(images->isValid());
        QVariantMap values = extra;
        values.insert(QStringLiteral("imageDirectory"), images->path());
        resetStore(values);
        window = openWindow(images->path());
    }
    QTextEdit* screen() { return widget<QTextEdit>(*window, "imageDirList"); }
    QString logText() { return widget<QPlainTextEdit>(*window, "log")->toPlainText(); }

    void issue(const QString& command)
    {
        QTest::keyClicks(screen(), command);
        QTest::keyClick(screen(), Qt::Key_Return);
    }

    // The screen's lines without the blank ones, which only space the texts out; a typed
    // underscore is stored as the font's private-use character and read back as typed.
    QStringList lines()
    {
        return screen()
            ->toPlainText()
            .replace(QChar(0xE01F), QLatin1Char('_'))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList tail(int count)
    {
        const QStringList all = lines();
        return all.mid(qMax(0, all.size() - count));
    }
    bool endsWith(const QStringList& expected) { return tail(expected.size()) == expected; }

    // Delivers the requests the simulation has queued, and those their replies queue in turn,
    // so that a check can tell nothing more was sent; more passes than any command here needs.
    void runQueuedRequests()
    {
        auto* simulation = window->findChild<CommandLineSimulation*>();
        for (int pass = 0; pass < 100; ++pass)
            QCoreApplication::sendPostedEvents(simulation, QEvent::MetaCall);
    }

    // A running simulation takes every engine reply (and dumps it); an idle one takes none.
    bool simulationTakesReplies()
    {
        const int before = dumpLines();
        window->session().writeResponse(QByteArray("?"));
        return dumpLines() != before;
    }

    QTemporaryDir settingsFolder;
    QTemporaryDir dataHome;
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestSimulation)
#include "tst_simulation.moc"
