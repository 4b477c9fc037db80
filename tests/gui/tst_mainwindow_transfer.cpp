// The window's transfer display: the session's transfers reach it, its row keeps its places,
// the echo keeps its order with a mount, and the answers to the engine.
#include "windowfixture.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTextEdit>
#include <QTreeView>

using namespace WindowFixture;

// Plays the engine's part: the cases call the session through IFileOpsNotify in the order a load,
// a save or a mount would, and check what the window draws. init() builds a fresh window over two
// image files and keeps plain pointers to the session and three widgets, which are valid only
// until cleanup() destroys the window. The echo and the progress are drawn at display rate, so the
// cases wait for them with the QTRY macros. Mounts and menu actions are compared at once.
class TestMainWindowTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        isolateSettings(store.path());
    }
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        // Both files are on disk before the window opens, so its list can show them from the
        // start.
        writeFile(images->filePath(QStringLiteral("GAMES.D64")), 100);
        writeFile(images->filePath(QStringLiteral("DEMO.PRG")), 100);
        resetStore({{"imageDirectory", images->path()}});
        window = openWindow(images->path());
        notify = &window->session();
        screen = widget<QTextEdit>(*window, "imageDirList");
        label = widget<QLabel>(*window, "progressInfoText");
        progress = widget<QProgressBar>(*window, "loadProgress");
    }
    void cleanup()
    {
        window.reset();
        images.reset();
    }

    // Every transfer event of the session reaches the display: the echo, the label and the bar.
    void sessionTransfersReachTheDisplay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("echo");
        QTest::newRow("load") << "load"
                              << "READY. (DEMO 300 bytes)"
                              << "LOAD\"DEMO\",8\n\nSEARCHING FOR DEMO\nLOADING\nREADY.\n";
        // The echo is the same as for a complete load; only the label tells that the load was
        // broken off.
        QTest::newRow("load broken off")
            << "broken off"
            << "BROKEN OFF: DEMO (254 of 300 bytes)"
            << "LOAD\"DEMO\",8\n\nSEARCHING FOR DEMO\nLOADING\nREADY.\n";
        QTest::newRow("save") << "save"
                              << "READY. (DEMO 253 bytes)"
                              << "SAVE\"DEMO\",8\n\nSAVING DEMO\nREADY.\n";
        // A refusal prints the error in place of both SAVING and READY.
        QTest::newRow("refused save") << "refused"
                                      << "SAVE REFUSED: DEMO (26,WRITE PROTECT ON)"
                                      << "SAVE\"DEMO\",8\n\n?26,WRITE PROTECT ON\n";
    }
    // kind picks the sequence of calls, said is the label's last text and echo is the end of the
    // screen's text.
    void sessionTransfersReachTheDisplay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QFETCH(QString, echo);
        // A refused save is a single event, with no bytes and no close after it.
        if (kind == QLatin1String("refused")) {
            notify->fileSaveRefused(QStringLiteral("DEMO"), 26);
        } else if (kind == QLatin1String("save")) {
            notify->fileSaving(QStringLiteral("DEMO"));
            notify->bytesWritten(253);
            // Lets the display draw the running transfer before it is closed; otherwise all the
            // events could fall between two ticks and the bar would never be seen enabled.
            QTRY_VERIFY(progress->isEnabled());
            notify->fileClosed(QStringLiteral("DEMO"));
        } else {
            notify->loadAnswered(QStringLiteral("DEMO"), OpenOutcome::File, 0);
            notify->fileLoading(QStringLiteral("DEMO"), 300);
            // 254 of 300 bytes. The load is then either broken off here or completed by the
            // remaining 46, which gives the 300 of the label.
            notify->bytesRead(254);
            QTRY_VERIFY(progress->isEnabled());
            QCOMPARE(progress->maximum(), 300);
            if (kind == QLatin1String("broken off"))
                notify->loadBrokenOff();
            else
                notify->bytesRead(46);
            // The close follows a broken-off load too, and must not replace its BROKEN OFF text
            // with READY.
            notify->fileClosed(QStringLiteral("DEMO"));
        }
        QTRY_COMPARE(label->text(), said);
        // Only the end is compared, so text already on the screen does not matter.
        QTRY_VERIFY2(screen->toPlainText().endsWith(echo), qPrintable(screen->toPlainText()));
    }

    // The row of the reset button, label, bar and quit button keeps its places whatever the
    // label says and whichever transfer runs.
    void transferTextsMoveNothing()
    {
        // Places are final only once the window is on the screen, so the idle ones are measured
        // after this.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* reset = widget<QWidget>(*window, "resetArduino");
        QWidget* quit = widget<QWidget>(*window, "quit");
        const QList<QWidget*> row{reset, label, progress, quit};
        // geometry() holds position and size, so a widget that only grows counts as moved too.
        const auto places = [&row] {
            QList<QRect> rects;
            for (QWidget* item : row)
                rects << item->geometry();
            return rects;
        };
        const QList<QRect> idle = places();
        // A long name would widen the label if its size followed its text; the one-letter name
        // further down tries the opposite.
        notify->fileSaving(QStringLiteral("A RATHER LONG NAME"));
        notify->bytesWritten(253);
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("SAVING")));
        // A new layout is asked for by a posted event. Without handling it first, the comparison
        // could pass on the old places.
        QCoreApplication::processEvents();
        QCOMPARE(places(), idle);
        notify->fileClosed(QStringLiteral("A RATHER LONG NAME"));
        notify->fileLoading(QStringLiteral("X"), 10);
        notify->bytesRead(10);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: X (10 bytes)"));
        QCoreApplication::processEvents();
        QCOMPARE(places(), idle);
    }

    // Only the low part of the number is kept: 0x10009 is 65545, and the 9 that remains is what
    // the echo prints.
    void saveIsEchoedWithTheDeviceNumber()
    {
        notify->setDeviceNumber(0x10009);
        QCOMPARE(notify->deviceNumber(), 9);
        notify->fileSaving(QStringLiteral("NOTES"));
        QTRY_VERIFY(
            screen->toPlainText().endsWith(QStringLiteral("SAVE\"NOTES\",9\n\nSAVING NOTES\n")));
        // The save is still open, and the cursor stays hidden for as long.
        QCOMPARE(screen->cursorWidth(), 0);
    }

    // The screen keeps the order of events, whether drawn at once or at display rate.
    void echoComesBeforeALaterMount()
    {
        notify->fileLoading(QStringLiteral("DEMO"), 10);
        // Follows without any events handled in between, so the load's echo may still be pending.
        // The mount replaces the screen's text; an echo drawn after it would leave SEARCHING FOR
        // DEMO below the new content.
        notify->imageMounted(images->filePath(QStringLiteral("GAMES.D64")), nullptr, {});
        // The load's phase is drawn on the same display tick as any echo still pending.
        QTRY_VERIFY(progress->isEnabled());
        QCOMPARE(progress->maximum(), 10);
        QVERIFY2(!screen->toPlainText().contains(QStringLiteral("SEARCHING FOR DEMO")),
                 qPrintable(screen->toPlainText()));
    }

    void writeProtectionFollowsTheMenu()
    {
        QVERIFY(!notify->isWriteProtected());
        widget<QAction>(*window, "actionDisk_Write_Protected")->trigger();
        QVERIFY(notify->isWriteProtected());
    }

    void mountSelectsTheImageIgnoringCaseAndUnmountClears()
    {
        // The name differs from the file on disk in case. The list has to select the row
        // GAMES.D64, while the label shows the name as it was passed.
        notify->imageMounted(images->filePath(QStringLiteral("games.d64")), nullptr, {});
        auto* view = widget<QTreeView>(*window, "dirList");
        const QModelIndexList selected = view->selectionModel()->selectedRows(0);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), QStringLiteral("GAMES.D64"));
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("games.d64"));
        QVERIFY(widget<QWidget>(*window, "unmountCurrent")->isEnabled());

        notify->imageUnmounted();
        // The image's listing goes; the computer is ready for the folder.
        QCOMPARE(screen->toPlainText(), QStringLiteral("READY.\n"));
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                 QStringLiteral("None, Local FS: ") + images->path());
        QVERIFY(!widget<QWidget>(*window, "unmountCurrent")->isEnabled());
    }

    void unmountButtonReturnsToTheHostFolder()
    {
        notify->imageMounted(images->filePath(QStringLiteral("GAMES.D64")), nullptr, {});
        // A disabled button ignores the mouse, so this click also relies on the mount having
        // enabled it.
        QTest::mouseClick(widget<QWidget>(*window, "unmountCurrent"), Qt::LeftButton);
        QVERIFY(!widget<QWidget>(*window, "unmountCurrent")->isEnabled());
        QVERIFY(widget<QLabel>(*window, "nowMounted")
                    ->text()
                    .startsWith(QStringLiteral("None, Local FS: ")));
    }

private:
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<MainWindow> window;
    // This pointer and the three below belong to the window; init() sets them anew for each case.
    IFileOpsNotify* notify = nullptr;
    QTextEdit* screen = nullptr;
    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
};

QTEST_MAIN(TestMainWindowTransfer)
#include "tst_mainwindow_transfer.moc"
