// The window with a board on a pseudo-terminal: a LOAD from the board is followed on the screen,
// the progress bar and the label, and a mounted image lists on the screen.
#include "boardsession.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "ui/imagebrowser.h"
#include "windowfixture.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>

using namespace TestSupport;
using namespace WindowFixture;

// Each test plays the board: BoardSession sends requests over the FakeBoard's port, the window
// answers them as the drive, and the test compares both the replies and the widgets. The window
// handles the port in its event loop, so widgets that may lag behind a reply are checked with QTRY
// macros.
class TestMainWindowBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves; without this
        // call they could not be found.
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        // Redirects the settings once, before any window is opened that would read them.
        isolateSettings(store.path());
    }
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        QVERIFY(images->isValid());
        board = std::make_unique<FakeBoard>();
        QVERIFY(board->isOpen());
        // The port name must be in the settings before the window opens, because that is where the
        // window finds the board.
        resetStore({{QStringLiteral("portName"), board->portName()},
                    {QStringLiteral("lastProgramVersion"), QStringLiteral(KORVENT_VERSION)}});
        window = openWindow(images->path());
        session = std::make_unique<BoardSession>(*board);
        // The handshake comes before any request, so each test can begin with open() straight
        // away.
        QVERIFY(session->handshake().startsWith("OK>8|"));
    }
    void cleanup()
    {
        // Taken down from the user to the used: the session works on the board, the window holds
        // the port and shows the folder, so the board and the folder go after them.
        session.reset();
        window.reset();
        board.reset();
        images.reset();
    }

    void loadFromTheBoardIsFollowed()
    {
        // 600 bytes need three chunks of up to 254 data bytes: 254 + 254 + 92. One chunk would not
        // show a mistake at the seams.
        QByteArray program(600, '\0');
        // Steps of 7 run through all 256 byte values before repeating. That period differs from
        // the 254 bytes of a chunk, so a lost, doubled or swapped chunk changes the data.
        for (int i = 0; i < program.size(); ++i)
            program[i] = char(i * 7);
        QFile file(images->filePath(QStringLiteral("DEMO")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.close();

        auto* progress = widget<QProgressBar>(*window, "loadProgress");
        auto* label = widget<QLabel>(*window, "progressInfoText");
        // In these tests open() returns 2 for a file to load, 3 for a directory or an image, and 0
        // for a file to save.
        QCOMPARE(session->open(0, "DEMO"), 2);
        // The size is known from the open alone, before a single data byte is asked for.
        QTRY_COMPARE(progress->maximum(), 600);
        QVERIFY(progress->isEnabled());

        QByteArray data;
        QVERIFY2(session->read(data), qPrintable(session->error()));
        QCOMPARE(data, program);
        // All bytes have been sent, yet the label still says LOADING: the load counts as finished
        // only with the close below.
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: DEMO (600 bytes)"));
        QCOMPARE(progress->value(), 600);

        // The reply to a close is a letter, the length of the name and the name: "N" after a load,
        // "n" after a save. The literal is split because "\x04DE" would be read as one long hex
        // escape.
        QCOMPARE(session->close(), QByteArray("N\x04"
                                              "DEMO"));
        QTRY_COMPARE(label->text(), QStringLiteral("READY. (DEMO 600 bytes)"));
        QVERIFY(!progress->isEnabled());
        // The bar stays full after the load and is merely disabled, not reset to zero.
        QCOMPARE(progress->value(), progress->maximum());
        const QString screen = widget<QTextEdit>(*window, "imageDirList")->toPlainText();
        QVERIFY2(screen.contains(QStringLiteral("LOAD\"DEMO\",8\n\nSEARCHING FOR DEMO\nLOADING\n"
                                                "READY.")),
                 qPrintable(screen));
    }

    // A file the computer saves shows in the list as soon as it is complete, under the host
    // name with its type's extension, which the default filters let through for every type.
    void savedFileShowsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("shown");
        // A name without a type is saved as a program; ",S" and ",U" select the other two
        // extensions and are themselves cut from the host name.
        QTest::newRow("program") << QByteArray("MY HISCORES") << "MY HISCORES.PRG";
        QTest::newRow("sequential") << QByteArray("DATA,S,W") << "DATA.SEQ";
        QTest::newRow("user") << QByteArray("DATA,U,W") << "DATA.USR";
    }
    void savedFileShowsAtOnce()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, shown);
        auto* view = widget<QTreeView>(*window, "dirList");
        QCOMPARE(session->open(1, request), 0);
        session->write(QByteArray(300, 'x'));
        QVERIFY(session->close().startsWith('n'));
        // The folder was empty, so the list must hold this one file and nothing else, such as a
        // second name for the same save.
        QTRY_COMPARE(column(*view, 0), QStringList{shown});
    }

    // The screen shows each LOAD as it was typed, the bar stops where a given-up LOAD stopped,
    // and the log tells each transfer once in words.
    void loadsAsTypedAndAsTheyEnded()
    {
        writeFile(images->filePath(QStringLiteral("DEMO.PRG")), 600);
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        auto* label = widget<QLabel>(*window, "progressInfoText");
        auto* progress = widget<QProgressBar>(*window, "loadProgress");
        auto* log = widget<QPlainTextEdit>(*window, "log");

        // The pattern finds DEMO.PRG. The close reply carries the name that was found, while the
        // screen keeps the pattern that was typed.
        QCOMPARE(session->open(0, "DEMO*"), 2);
        QByteArray data;
        QVERIFY2(session->read(data), qPrintable(session->error()));
        QCOMPARE(session->close(), QByteArray("N\x08"
                                              "DEMO.PRG"));
        QList<ListingLine> lines;
        QCOMPARE(session->open(0, "$"), 3);
        QVERIFY(session->listing(lines));
        // Both loads are compared as one text, so their order and the blank line after each
        // command count as well.
        QTRY_VERIFY2(screen->toPlainText().endsWith(
                         "LOAD\"DEMO*\",8\n\nSEARCHING FOR DEMO*\nLOADING\nREADY.\n"
                         "LOAD\"$\",8\n\nSEARCHING FOR $\nLOADING\nREADY.\n"),
                     qPrintable(screen->toPlainText()));

        QCOMPARE(session->open(0, "DEMO.PRG"), 2);
        // One chunk is requested by hand, because session->read() would fetch the whole file. Of
        // the 256 bytes received, 254 are file data, which is the number the label, the bar and
        // the log give below.
        board->send(Requests::readChunk());
        QCOMPARE(board->receiveChunk().size(), 256);
        // Closing early gets the same kind of reply as a finished load; only the byte count tells
        // the window that the load was given up.
        QCOMPARE(session->close(), QByteArray("N\x08"
                                              "DEMO.PRG"));
        QTRY_COMPARE(label->text(), QStringLiteral("BROKEN OFF: DEMO.PRG (254 of 600 bytes)"));
        // The bar keeps the position reached and the full size as its maximum, so it shows how far
        // the load came.
        QCOMPARE(progress->value(), 254);
        QCOMPARE(progress->maximum(), 600);

        const QString folder = QDir::toNativeSeparators(images->path());
        QTRY_VERIFY(log->toPlainText().contains("C64 broke off loading DEMO.PRG from the folder " +
                                                folder + " after 254 of 600 bytes"));
        const QString shown = log->toPlainText();
        // A count of 1 catches both a missing entry and one repeated per chunk. The broken-off
        // load has its own wording and does not match here.
        QCOMPARE(shown.count("C64 loaded DEMO.PRG (600 bytes) from the folder " + folder), 1);
        QCOMPARE(shown.count("C64 loaded the directory of the folder " + folder), 1);
        QVERIFY2(!shown.contains(QStringLiteral("processOpenCommand")), qPrintable(shown));
    }

    // The folder is not re-read while a request has begun to arrive and waits for its reply.
    void folderReReadWaitsForTheReply()
    {
        writeFile(images->filePath(QStringLiteral("DEMO.PRG")), 10);
        auto* view = widget<QTreeView>(*window, "dirList");
        // The spy is created before the request starts, so a re-read at any later point is
        // counted.
        QSignalSpy rereads(window->findChild<ImageBrowser*>(), &ImageBrowser::folderRead);
        const QByteArray request = Requests::open(0, "DEMO.PRG");
        // Three bytes are only the beginning of the request, so the window must keep waiting for
        // the rest.
        board->send(request.left(3));
        // The wait runs long enough for the window to take in the fragment, and shows that it does
        // not answer half a request.
        QCOMPARE(board->receiveFor(50), QByteArray());
        // Called by name through the meta object, so the test does not depend on when the file
        // system reports the change.
        QMetaObject::invokeMethod(window->findChild<ImageBrowser*>(), "folderChanged",
                                  Q_ARG(QString, images->path()));

        // Twice the reload delay passes, so a re-read that was merely delayed and not held back
        // would have happened by now.
        QCOMPARE(board->receiveFor(2 * ImageBrowser::folderReloadDelayMs), QByteArray());
        QCOMPARE(rereads.count(), 0);
        board->send(request.mid(3));
        // The rest of the request brings the reply, with the same 2 that open() returns for a
        // file. The held-back re-read then follows, exactly once.
        QCOMPARE(board->receive(3), QByteArray(">\x02\r", 3));
        QTRY_COMPARE(rereads.count(), 1);
        // The search stops at the first hit, so a size of 1 means the file is listed.
        QCOMPARE(view->model()
                     ->match(view->model()->index(0, 0), Qt::DisplayRole, "DEMO.PRG", 1,
                             Qt::MatchExactly)
                     .size(),
                 1);
    }

    void imageMountedByTheBoardListsOnTheScreen()
    {
        const ToolResult made =
            runTool(QStringLiteral("cc1541"),
                    {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("board disk"),
                     QStringLiteral("-i"), QStringLiteral("7z"), QStringLiteral("GAME.D64")},
                    images->path());
        // A tool that did not start fails the test here, with its output, and not later through a
        // missing image.
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        QCOMPARE(session->open(0, "GAME.D64"), 3);

        // Compared without waiting: the label has to be right by the time the board has its reply.
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("GAME.D64"));
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        const QTextBlock header = screen->document()->firstBlock();
        QVERIFY2(header.text().startsWith(QStringLiteral("0 \"BOARD DISK")),
                 qPrintable(header.text()));
        // The block count is drawn in normal video, the quoted disk name in reverse video.
        QTextBlock::iterator run = header.begin();
        QVERIFY(!run.atEnd());
        // The first fragment holds the number before the name, the second begins with the quote.
        // Comparing their colours crosswise proves the reversal without fixing any particular
        // colour.
        const QTextCharFormat normal = run.fragment().charFormat();
        ++run;
        QVERIFY(!run.atEnd());
        const QTextCharFormat reverse = run.fragment().charFormat();
        QVERIFY(run.fragment().text().startsWith(QLatin1Char('"')));
        QCOMPARE(reverse.foreground().color(), normal.background().color());
        QCOMPARE(reverse.background().color(), normal.foreground().color());
        // A 1541 disk has 683 blocks; the 19 on track 18 hold the directory and the block map,
        // which leaves 664.
        QVERIFY(screen->toPlainText().contains(QStringLiteral("664 BLOCKS FREE.")));

        // The image was made after the folder was read: it is selected once the watcher re-read it.
        QItemSelectionModel* selection = widget<QTreeView>(*window, "dirList")->selectionModel();
        QTRY_COMPARE(selection->selectedRows().size(), 1);
        QCOMPARE(selection->selectedRows().first().data().toString(), QStringLiteral("GAME.D64"));
    }

    // A SAVE into the mounted image and a scratch on it show on the screen's directory.
    void screenFollowsWritesToTheMountedImage()
    {
        const ToolResult made =
            runTool(QStringLiteral("cc1541"), {QStringLiteral("-q"), QStringLiteral("GAME.D64")},
                    images->path());
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        QCOMPARE(session->open(0, "GAME.D64"), 3);
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        QVERIFY(screen->toPlainText().contains(QStringLiteral("664 BLOCKS FREE.")));

        // A block holds 254 data bytes, so 300 bytes take two blocks and the free count falls from
        // 664 to 662.
        QCOMPARE(session->open(1, "NEWFILE"), 0);
        session->write(QByteArray(300, 'x'));
        QCOMPARE(session->close(), QByteArray("n\x07NEWFILE"));
        // The directory is read again after the close, which may come after the board has its
        // reply, hence the wait.
        QTRY_VERIFY(screen->toPlainText().contains(QStringLiteral("662 BLOCKS FREE.")));
        QVERIFY(screen->toPlainText().contains(QStringLiteral("\"NEWFILE\"")));

        session->command("S:NEWFILE");
        // Status 1 is what CBM DOS reports after a scratch; 0 would mean a plain OK.
        QCOMPARE(session->readStatus(), 1);
        QTRY_VERIFY(screen->toPlainText().contains(QStringLiteral("664 BLOCKS FREE.")));
        QVERIFY(!screen->toPlainText().contains(QStringLiteral("NEWFILE")));
    }

    // A command the drive takes while a SAVE into the mounted image is open leaves the screen's
    // directory as it is: reading it would drop the save before its close.
    void commandBesideASaveKeepsTheSave()
    {
        const ToolResult made =
            runTool(QStringLiteral("cc1541"), {QStringLiteral("-q"), QStringLiteral("GAME.D64")},
                    images->path());
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        QCOMPARE(session->open(0, "GAME.D64"), 3);
        QCOMPARE(session->open(1, "NEWFILE"), 0);
        session->write(QByteArray(300, 'x'));
        // Sent between the two halves of the save, so the window handles a finished command while
        // the file is still open.
        session->command("U0>8");
        QCOMPARE(session->readStatus(), 0);
        // The second half uses another byte and brings the file to 600 bytes, which is 254 + 254 +
        // 92 and so three blocks. The listing below would show 2 if only the first half had been
        // kept.
        session->write(QByteArray(300, 'y'));
        QCOMPARE(session->close(), QByteArray("n\x07NEWFILE"));
        QCOMPARE(session->readStatus(), 0);
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        QTRY_VERIFY(screen->toPlainText().contains(QStringLiteral("3    \"NEWFILE\"")));
    }

private:
    // Lives as long as the test object, while the members below are made anew for each test. Their
    // reverse order of destruction is the order cleanup() uses.
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<FakeBoard> board;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoardSession> session;
};

QTEST_MAIN(TestMainWindowBoard)
#include "tst_mainwindow_board.moc"
