// The transfer display: LOAD and SAVE echo on the screen, the progress label and bar, the
// 16-bit byte counter and the answers to the engine.
#include "windowfixture.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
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
        notify->fileLoading(QStringLiteral("DEMO"), 300);
        QVERIFY(label->isEnabled());
        QVERIFY(progress->isEnabled());
        QCOMPARE(progress->maximum(), 300);
        QCOMPARE(progress->value(), 0);
        QCOMPARE(screen->cursorWidth(), 0);

        notify->bytesRead(254);
        notify->bytesRead(46);
        QCOMPARE(progress->value(), 300);
        QCOMPARE(label->text(), QStringLiteral("LOADING: DEMO (300 bytes)"));

        notify->fileClosed(QStringLiteral("ignored"));
        QCOMPARE(label->text(), QStringLiteral("READY. (DEMO 300 bytes)"));
        QVERIFY(!progress->isEnabled());
        QCOMPARE(progress->value(), 0);
        // Visible again as a block over one character cell.
        QCOMPARE(screen->cursorWidth(),
                 qCeil(QFontMetricsF(screen->font()).horizontalAdvance(QLatin1Char('A'))));

        const QStringList lines = screen->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(bootLines - 1), (QStringList{"LOAD\"DEMO\",8", "", "SEARCHING FOR DEMO",
                                                        "LOADING", "READY.", ""}));
    }

    void saveHidesTheBarAndCountsWrapping()
    {
        notify->setDeviceNumber(0x10009);
        QCOMPARE(notify->deviceNumber(), 9);
        notify->fileSaving(QStringLiteral("NOTES"));
        QVERIFY(progress->isHidden());
        QVERIFY(
            screen->toPlainText().endsWith(QStringLiteral("SAVE\"NOTES\",9\n\nSAVING NOTES\n")));

        notify->bytesWritten(65000);
        notify->bytesWritten(1000);
        QCOMPARE(label->text(), QStringLiteral("SAVING: NOTES (464 bytes)"));
        QCOMPARE(progress->value(), 0);
        notify->fileClosed(QStringLiteral("NOTES"));
        QCOMPARE(label->text(), QStringLiteral("READY. (NOTES 464 bytes)"));
        QVERIFY(!progress->isHidden());
    }

    void loadCounterWrapsAtSixteenBits()
    {
        notify->fileLoading(QStringLiteral("BIG"), 65535);
        for (int i = 0; i < 260; ++i)
            notify->bytesRead(254);
        QCOMPARE(label->text(), QStringLiteral("LOADING: BIG (504 bytes)"));
        QCOMPARE(progress->value(), 504);
    }

    void emptyFileGivesABusyBar()
    {
        notify->fileLoading(QStringLiteral("EMPTY"), 0);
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
        notify->imageMounted(QStringLiteral("games.d64"), nullptr);
        auto* view = widget<QTreeView>(*window, "dirList");
        const QModelIndexList selected = view->selectionModel()->selectedRows(0);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), QStringLiteral("GAMES.D64"));
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("games.d64"));
        QVERIFY(widget<QWidget>(*window, "unmountCurrent")->isEnabled());

        notify->imageUnmounted();
        QCOMPARE(screen->toPlainText(), QString());
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                 QStringLiteral("None, Local FS: ") + images->path());
        QVERIFY(!widget<QWidget>(*window, "unmountCurrent")->isEnabled());
    }

    void unmountButtonReturnsToTheHostFolder()
    {
        notify->imageMounted(QStringLiteral("GAMES.D64"), nullptr);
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
    Interface::IFileOpsNotify* notify = nullptr;
    QTextEdit* screen = nullptr;
    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
};

QTEST_MAIN(TestMainWindowTransfer)
#include "tst_mainwindow_transfer.moc"
