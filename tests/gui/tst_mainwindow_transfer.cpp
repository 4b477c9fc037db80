// The transfer display: LOAD and SAVE echo on the screen, the progress label and bar drawn at
// display rate, and the answers to the engine.
#include "windowfixture.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeView>
#include <QtMath>

using namespace WindowFixture;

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

    void loadIsEchoedAndCounted()
    {
        const int bootLines = screen->document()->blockCount();
        notify->loadAnswered(QStringLiteral("DEMO"), OpenOutcome::File, 0);
        notify->fileLoading(QStringLiteral("DEMO"), 300);
        QTRY_VERIFY(progress->isEnabled());
        QVERIFY(label->isEnabled());
        QCOMPARE(progress->maximum(), 300);
        QCOMPARE(progress->value(), 0);
        QCOMPARE(screen->cursorWidth(), 0);

        notify->bytesRead(254);
        notify->bytesRead(46);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: DEMO (300 bytes)"));
        QCOMPARE(progress->value(), 300);

        notify->fileClosed(QStringLiteral("ignored"));
        QTRY_COMPARE(label->text(), QStringLiteral("READY. (DEMO 300 bytes)"));
        QVERIFY(!progress->isEnabled());
        // A finished transfer ends on a full bar.
        QCOMPARE(progress->value(), progress->maximum());
        // Visible again as a block over one character cell.
        QCOMPARE(screen->cursorWidth(),
                 qCeil(QFontMetricsF(screen->font()).horizontalAdvance(QLatin1Char('A'))));

        const QStringList lines = screen->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(bootLines - 1), (QStringList{"LOAD\"DEMO\",8", "", "SEARCHING FOR DEMO",
                                                        "LOADING", "READY.", ""}));
    }

    // A chunk per request must not redraw the bar per request.
    void progressIsDrawnAtDisplayRate()
    {
        QSignalSpy drawn(progress, &QProgressBar::valueChanged);
        notify->fileLoading(QStringLiteral("LONG"), 200 * 254);
        for (int i = 0; i < 200; ++i)
            notify->bytesRead(254);
        QCOMPARE(drawn.count(), 0);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: LONG (50800 bytes)"));
        QCOMPARE(progress->value(), 200 * 254);
        QVERIFY2(drawn.count() <= 2, qPrintable(QString::number(drawn.count())));
    }

    // The screen shows what the computer's would: the command as typed, the search for what
    // was typed, then the drive's answer.
    void loadEchoesWhatWasTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("tail");
        const QStringList found{"LOADING", "READY."};
        QTest::newRow("directory") << "$" << int(OpenOutcome::Directory) << 0 << found;
        QTest::newRow("folder") << "GAMES" << int(OpenOutcome::Directory) << 0 << found;
        QTest::newRow("media info") << "!!" << int(OpenOutcome::MediaInfo) << 0 << found;
        QTest::newRow("pattern") << "*" << int(OpenOutcome::File) << 0 << found;
        QTest::newRow("not found") << "NOPE" << int(OpenOutcome::NotFound) << 62
                                   << QStringList{"?FILE NOT FOUND  ERROR", "READY."};
        QTest::newRow("broken image") << "BAD.D64" << int(OpenOutcome::Failed) << 74
                                      << QStringList{"?FILE NOT FOUND  ERROR", "READY."};
    }
    void loadEchoesWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        QFETCH(int, status);
        QFETCH(QStringList, tail);
        notify->loadAnswered(typed, static_cast<OpenOutcome>(outcome), status);
        if (outcome == int(OpenOutcome::File)) {
            notify->fileLoading(QStringLiteral("BOULDER DASH"), 10);
            notify->bytesRead(10);
            notify->fileClosed(QStringLiteral("BOULDER DASH"));
        }
        const QStringList expected =
            QStringList{"LOAD\"" + typed + "\",8", "", "SEARCHING FOR " + typed} + tail;
        QTRY_VERIFY2(screen->toPlainText().endsWith(expected.join('\n') + '\n'),
                     qPrintable(screen->toPlainText()));
        // Ready again: the cursor shows.
        QTRY_VERIFY(screen->cursorWidth() > 0);
    }

    void transferEndsAsItWent_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("brokenOff");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("load") << false << 300 << 300 << false << "LOADING: DEMO (300 bytes)"
                              << "READY. (DEMO 300 bytes)";
        QTest::newRow("load over 64 KiB")
            << false << 100000 << 100000 << false << "LOADING: DEMO (100000 bytes)"
            << "READY. (DEMO 100000 bytes)";
        QTest::newRow("empty load") << false << 0 << 0 << false << ""
                                    << "READY. (DEMO 0 bytes)";
        // A disk counts a file's size in blocks: its last one is seldom full.
        QTest::newRow("disk file, last block short")
            << false << 4 * 254 << 1000 << false << "LOADING: DEMO (1000 bytes)"
            << "READY. (DEMO 1000 bytes)";
        QTest::newRow("load broken off")
            << false << 3000 << 508 << true << "LOADING: DEMO (508 bytes)"
            << "BROKEN OFF: DEMO (508 of 3000 bytes)";
        QTest::newRow("save over 64 KiB")
            << true << 0 << 66000 << false << "SAVING: DEMO (66000 bytes)"
            << "READY. (DEMO 66000 bytes)";
    }
    void transferEndsAsItWent()
    {
        QFETCH(bool, save);
        QFETCH(int, size);
        QFETCH(int, sent);
        QFETCH(bool, brokenOff);
        QFETCH(QString, during);
        QFETCH(QString, after);
        if (save)
            notify->fileSaving(QStringLiteral("DEMO"));
        else
            notify->fileLoading(QStringLiteral("DEMO"), size);
        // A 'W' block carries 253 data bytes, an 'R' chunk 254.
        const int chunk = save ? 253 : 254;
        for (int left = sent; left > 0; left -= chunk) {
            if (save)
                notify->bytesWritten(qMin(left, chunk));
            else
                notify->bytesRead(qMin(left, chunk));
        }
        // The echo, the bar and the label are drawn together, once per display interval.
        const QString echo = save ? QStringLiteral("SAVING DEMO\n") : QStringLiteral("LOADING\n");
        QTRY_VERIFY(screen->toPlainText().endsWith(echo));
        QCOMPARE(label->text(), during);
        QVERIFY(progress->isEnabled());
        // A save runs the bar as busy: its size is not known before its end.
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->maximum(), save ? 0 : size);

        if (brokenOff)
            notify->loadBrokenOff();
        notify->fileClosed(QStringLiteral("DEMO"));
        QTRY_COMPARE(label->text(), after);
        QVERIFY(progress->isVisible());
        QVERIFY(!progress->isEnabled());
        if (brokenOff) {
            QCOMPARE(progress->maximum(), size);
            QCOMPARE(progress->value(), sent);
        } else {
            QVERIFY(progress->maximum() > 0);
            QCOMPARE(progress->value(), progress->maximum());
        }
    }

    // The row of the reset button, label, bar and quit button keeps its places whatever the
    // label says and whichever transfer runs.
    void transferTextsMoveNothing()
    {
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* reset = widget<QWidget>(*window, "resetArduino");
        QWidget* quit = widget<QWidget>(*window, "quit");
        const QList<QWidget*> row{reset, label, progress, quit};
        const auto places = [&row] {
            QList<QRect> rects;
            for (QWidget* item : row)
                rects << item->geometry();
            return rects;
        };
        const QList<QRect> idle = places();
        notify->fileSaving(QStringLiteral("A RATHER LONG NAME"));
        notify->bytesWritten(253);
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("SAVING")));
        QCoreApplication::processEvents();
        QCOMPARE(places(), idle);
        notify->fileClosed(QStringLiteral("A RATHER LONG NAME"));
        notify->fileLoading(QStringLiteral("X"), 10);
        notify->bytesRead(10);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: X (10 bytes)"));
        QCoreApplication::processEvents();
        QCOMPARE(places(), idle);
    }

    void saveIsEchoedWithTheDeviceNumber()
    {
        notify->setDeviceNumber(0x10009);
        QCOMPARE(notify->deviceNumber(), 9);
        notify->fileSaving(QStringLiteral("NOTES"));
        QTRY_VERIFY(
            screen->toPlainText().endsWith(QStringLiteral("SAVE\"NOTES\",9\n\nSAVING NOTES\n")));
        QCOMPARE(screen->cursorWidth(), 0);
    }

    // The screen keeps the order of events, whether drawn at once or at display rate.
    void echoComesBeforeALaterMount()
    {
        notify->fileLoading(QStringLiteral("DEMO"), 10);
        notify->imageMounted(images->filePath(QStringLiteral("GAMES.D64")), nullptr, {});
        // The load's phase is drawn on the same display tick as any echo still pending.
        QTRY_VERIFY(progress->isEnabled());
        QCOMPARE(progress->maximum(), 10);
        QVERIFY2(!screen->toPlainText().contains(QStringLiteral("SEARCHING FOR DEMO")),
                 qPrintable(screen->toPlainText()));
    }

    void emptyFileGivesABusyBar()
    {
        notify->fileLoading(QStringLiteral("EMPTY"), 0);
        QTRY_VERIFY(progress->isEnabled());
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 0);
    }

    void writeProtectionFollowsTheMenu()
    {
        QVERIFY(!notify->isWriteProtected());
        widget<QAction>(*window, "actionDisk_Write_Protected")->trigger();
        QVERIFY(notify->isWriteProtected());
    }

    void mountSelectsTheImageIgnoringCaseAndUnmountClears()
    {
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
    IFileOpsNotify* notify = nullptr;
    QTextEdit* screen = nullptr;
    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
};

QTEST_MAIN(TestMainWindowTransfer)
#include "tst_mainwindow_transfer.moc"
