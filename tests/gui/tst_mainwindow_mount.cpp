// Mounting from the window: a file anywhere on the PC, dropped files, the keyboard of the image
// list, and the mount label, button and highlight always naming what the engine has mounted.
#include "externaltool.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeView>
#include <QUrl>

using namespace WindowFixture;

namespace {

// A D64 written by cc1541 with one program file; the disk name shows on the screen's header.
bool makeImage(const QString& path, const QString& diskName)
{
    // QFileInfo caches file state, and exists() is first asked in the return below, after the tool
    // has run, so no earlier answer can hide the new image.
    const QFileInfo info(path);
    QFile program(info.dir().filePath(QStringLiteral("part.prg")));
    // The escape \x08 ends at the h because that is no hex digit; a text starting with a to f
    // there would be read as part of the escape. write() returns -1 on failure.
    if (!program.open(QIODevice::WriteOnly) || program.write("\x01\x08hello") < 0)
        return false;
    // Closing flushes the buffered bytes, which cc1541 as a separate process would otherwise not
    // find in the file.
    program.close();
    // The tool runs in the image's own folder, so the image is passed by its bare name.
    const auto result = TestSupport::runTool(
        QStringLiteral("cc1541"),
        {QStringLiteral("-q"), QStringLiteral("-n"), diskName, QStringLiteral("-f"),
         QStringLiteral("part"), QStringLiteral("-w"), program.fileName(), info.fileName()},
        info.absolutePath());
    // Removed before the result is looked at, so that a failed run leaves nothing behind either.
    // Tests compare whole folder listings, and a leftover part.prg would show up as an extra row.
    QFile::remove(program.fileName());
    return result.started && result.exitCode == 0 && info.exists();
}

// Texts of column 0 for the top-level rows, in model order. A position in the result is therefore
// also the model row, which selectAndPress() relies on.
QStringList names(QTreeView& view)
{
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        texts << view.model()->index(row, 0).data().toString();
    return texts;
}

// selectedRows() reports a row only if all its columns are selected. The result is empty when
// nothing is highlighted, which the tests compare with QStringList().
QStringList selectedNames(QTreeView& view)
{
    QStringList texts;
    const QModelIndexList rows = view.selectionModel()->selectedRows(0);
    for (const QModelIndex& index : rows)
        texts << index.data().toString();
    return texts;
}

} // namespace

// init() makes new folders and images for each test but opens no window: a test calls openAt()
// itself, after it has added the files it needs.
class TestMainWindowMount : public QObject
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
        // The tests add files of their own, such as the fillers and notes.txt, so a folder shared
        // between tests would change the rows the next one sees.
        images = std::make_unique<QTemporaryDir>();
        elsewhere = std::make_unique<QTemporaryDir>();
        // Labels and currentFolder() are compared as exact strings, so symbolic links in the
        // temporary path are resolved first.
        folder = QDir(images->path()).canonicalPath();
        // The disk name differs from the file name, so CASTLE DISK on the screen can be told from
        // the castle.d64 in the label.
        QVERIFY(makeImage(folder + QStringLiteral("/castle.d64"), QStringLiteral("castle disk")));
        QVERIFY(makeImage(folder + QStringLiteral("/zork.d64"), QStringLiteral("zork disk")));
        writeFile(folder + QStringLiteral("/beta.prg"), 300);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
        writeFile(folder + QStringLiteral("/sub/inner.prg"), 10);
        outside = QDir(elsewhere->path()).canonicalPath() + QStringLiteral("/far away.d64");
        QVERIFY(makeImage(outside, QStringLiteral("far disk")));
    }
    void cleanup()
    {
        // The window goes first, since destroying a QTemporaryDir deletes the directory the window
        // is still listing.
        window.reset();
        images.reset();
        elsewhere.reset();
    }

    void mountSpecificFileTakesAnAbsolutePathAnywhere()
    {
        openAt(folder);
        mountSpecificFile(outside);
        // The name as the list would show it; the whole path in its tool tip.
        QCOMPARE(label(), QFileInfo(outside).fileName());
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->toolTip(), outside);
        QVERIFY(unmountButton()->isEnabled());
        QVERIFY(screen()->toPlainText().contains(QStringLiteral("FAR DISK")));
        // The image lies outside the listed folder, so no row stands for it and none may be
        // highlighted.
        QCOMPARE(selectedNames(*list()), QStringList());
        // Read before and after close(): the path is still unset while the image is mounted and is
        // in the store once the window has closed.
        QCOMPARE(storedValue(QStringLiteral("singleImageName")).toString(), QString());
        window->close();
        QCOMPARE(storedValue(QStringLiteral("singleImageName")).toString(), outside);
    }

    // Whatever leaves the image, the label, the button and the highlight follow.
    void labelsFollowTheEngineAfterLeavingAnImage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("program opened from the list") << "program";
        QTest::newRow("failed mount of a specific file") << "missing";
        QTest::newRow("board reset") << "reset";
    }
    void labelsFollowTheEngineAfterLeavingAnImage()
    {
        QFETCH(QString, how);
        openAt(folder);
        // The mount is confirmed first, so that the checks at the end show a change and not a
        // state that was there from the start.
        selectAndPress(QStringLiteral("castle.d64"), Qt::Key_Return);
        QCOMPARE(label(), QStringLiteral("castle.d64"));
        QCOMPARE(selectedNames(*list()), QStringList{"castle.d64"});

        // Key_Enter is the key of the numeric keypad, while castle.d64 was opened with Key_Return,
        // so both keys are exercised.
        if (how == QLatin1String("program"))
            selectAndPress(QStringLiteral("beta.prg"), Qt::Key_Enter);
        else if (how == QLatin1String("missing"))
            mountSpecificFile(elsewhere->path() + QStringLiteral("/gone.d64"));
        else
            widget<QPushButton>(*window, "resetArduino")->click();

        QCOMPARE(label(), QStringLiteral("None, Local FS: ") + folder);
        QVERIFY(!unmountButton()->isEnabled());
        QVERIFY(!screen()->toPlainText().contains(QStringLiteral("CASTLE DISK")));
        // In the program case the key press itself made beta.prg the current row, so the highlight
        // is checked just for the other two.
        if (how != QLatin1String("program"))
            QCOMPARE(selectedNames(*list()), QStringList());
    }

    void highlightMovesWithTheMountAndScrollsIntoView()
    {
        // Width 2 with a zero as fill gives filler00.prg to filler59.prg. By name these stand
        // between castle.d64 and zork.d64 and keep the two far apart in the list.
        for (int i = 0; i < 60; ++i)
            writeFile(folder + QStringLiteral("/filler%1.prg").arg(i, 2, 10, QLatin1Char('0')), 1);
        openAt(folder);
        selectAndPress(QStringLiteral("castle.d64"), Qt::Key_Return);
        // From the top, zork.d64 can come into view only if the mount notice scrolls to it.
        list()->scrollToTop();
        // The board mounts another image by name, in its own letter case.
        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(folder + QStringLiteral("/ZORK.D64"), nullptr, {});
        QCOMPARE(selectedNames(*list()), QStringList{"zork.d64"});
        // first() needs a non-empty list; the comparison above has returned from the test unless
        // exactly one row is selected.
        const QModelIndex zork = list()->selectionModel()->selectedRows(0).first();
        QVERIFY(list()->viewport()->rect().contains(list()->visualRect(zork)));
        widget<QPushButton>(*window, "unmountCurrent")->click();
        QCOMPARE(selectedNames(*list()), QStringList());
    }

    void typeAheadFindsANameAndEnterMountsIt()
    {
        openAt(folder);
        list()->setFocus();
        // The search starts from a known row, so reaching zork.d64 is the work of the typed
        // letters. They arrive as two key events, which the view joins into one search text if
        // they follow quickly.
        list()->setCurrentIndex(list()->model()->index(0, 0));
        QTest::keyClicks(list(), QStringLiteral("zo"));
        QCOMPARE(list()->currentIndex().data().toString(), QStringLiteral("zork.d64"));
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(label(), QStringLiteral("zork.d64"));
    }

    void subfolderHasAWayUpWithoutFoldersShown()
    {
        openAt(folder);
        // openAt() stores showDirectories as false, which hides sub but must not hide the way up
        // later.
        QVERIFY(!names(*list()).contains(QStringLiteral("sub")));
        // The drive changes into the subfolder.
        window->session().mount(QStringLiteral("sub"));
        // The list is re-read once the request that moved the folder has its reply.
        QTRY_COMPARE(names(*list()), (QStringList{"..", "inner.prg"}));
        // The filter finds names; the way up stays.
        widget<QLineEdit>(*window, "imageFilter")->setText(QStringLiteral("*.d64"));
        QCOMPARE(names(*list()), QStringList{".."});
        // The way up is left out of both numbers: inner.prg is the 1, and it does not match *.d64,
        // hence 0 of 1.
        QCOMPARE(widget<QLabel>(*window, "imageFilterCount")->text(),
                 QStringLiteral("0 of 1 shown"));

        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Backspace);
        QCOMPARE(window->session().currentFolder(), folder);
        QCOMPARE(label(), QStringLiteral("None, Local FS: ") + folder);
        // At the image folder itself there is nothing further up.
        QTRY_VERIFY(!names(*list()).contains(QStringLiteral("..")));
        QTest::keyClick(list(), Qt::Key_Backspace);
        QCOMPARE(window->session().currentFolder(), folder);

        // Closing while in the subfolder must keep the configured image folder in the store, not
        // the folder the drive happens to be in.
        window->session().mount(QStringLiteral("sub"));
        QCOMPARE(window->session().currentFolder(), folder + QStringLiteral("/sub"));
        window->close();
        QCOMPARE(storedValue(QStringLiteral("imageDirectory")).toString(), folder);
    }

    void folderLabelFollowsTheSettingsDialog()
    {
        openAt(folder);
        const QString other = QDir(elsewhere->path()).canonicalPath();
        // The answer is set up before the action is triggered, because seen() is read as soon as
        // trigger() returns.
        ModalAnswer answer([other](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("imageDir"))->setText(other);
            dialog->findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        });
        widget<QAction>(*window, "actionSettings")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("SettingsDialog"));
        QCOMPARE(label(), QStringLiteral("None, Local FS: ") + other);
        // The label is compared right away, but the list is read only after this wait.
        waitForList(*window);
        QCOMPARE(names(*list()), QStringList{"far away.d64"});
    }

    // Files dropped anywhere on the window reach it, not a text view that would paste the path;
    // what cannot be mounted is refused with a reason in the status bar.
    void droppedImageFilesMount_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("mounts");
        // The expected start of the status bar message; an empty reason means that the bar must
        // stay empty.
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk image onto the screen") << "outside"
                                                    << "imageDirList" << true << "";
        QTest::newRow("disk image onto the list") << "zork.d64"
                                                  << "dirList" << true << "";
        QTest::newRow("disk image onto the log") << "outside"
                                                 << "log" << true << "";
        QTest::newRow("text file")
            << "notes.txt"
            << "imageDirList" << false << "notes.txt is not a disk or tape image (D64";
        QTest::newRow("folder")
            << "sub"
            << "dirList" << false
            << "sub is a folder: the folder that is served is chosen in Settings.";
    }
    void droppedImageFilesMount()
    {
        QFETCH(QString, file);
        QFETCH(QString, onto);
        QFETCH(bool, mounts);
        QFETCH(QString, reason);
        writeFile(folder + QStringLiteral("/notes.txt"), 3);
        openAt(folder);
        // The word outside stands for the image in the other folder; anything else is a name in
        // the served folder, so sub becomes folder/sub.
        const QString path = file == QLatin1String("outside") ? outside : folder + '/' + file;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The path is offered as plain text too, the form a text view would paste.
        data.setText(path);

        // Qt hands a drop to the innermost widget under the pointer that accepts drops.
        QWidget* target = widget<QAbstractScrollArea>(*window, qPrintable(onto))->viewport();
        // Climbs from the viewport through its parents and ends with null if none accepts drops. A
        // text view that accepted them would stop the climb before the window and fail the
        // comparison.
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        QCOMPARE(target, window.get());

        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Holds for the text file and the folder as well: the drag is accepted, and the refusal
        // comes with the drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(label(),
                 mounts ? QFileInfo(path).fileName() : QStringLiteral("None, Local FS: ") + folder);
        const QString message = window->statusBar()->currentMessage();
        QVERIFY2(reason.isEmpty() ? message.isEmpty() : message.startsWith(reason),
                 qPrintable(message));
    }

private:
    void openAt(const QString& at)
    {
        // The settings are stored before the window is opened on them.
        resetStore({{"imageDirectory", at}, {"showDirectories", false}});
        window = openWindow(at);
    }
    // Checks just that the dialog appeared, not that the mount worked, so a test can also pass the
    // path of a missing file.
    void mountSpecificFile(const QString& path)
    {
        ModalAnswer answer([path](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("singleImageName"))->setText(path);
            dialog->findChild<QPushButton*>(QStringLiteral("mountSingle"))->click();
        });
        widget<QAction>(*window, "actionSingle_file_mount")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("MountSpecificFile"));
    }
    void selectAndPress(const QString& name, Qt::Key key)
    {
        const int row = names(*list()).indexOf(name);
        // indexOf() gives -1 for an absent name. A failed check here leaves only this helper; the
        // test is marked as failed, but its caller goes on.
        QVERIFY(row >= 0);
        list()->setFocus();
        list()->setCurrentIndex(list()->model()->index(row, 0));
        QTest::keyClick(list(), key);
    }
    QTreeView* list() { return widget<QTreeView>(*window, "dirList"); }
    QTextEdit* screen() { return widget<QTextEdit>(*window, "imageDirList"); }
    QWidget* unmountButton() { return widget<QWidget>(*window, "unmountCurrent"); }
    QString label() { return widget<QLabel>(*window, "nowMounted")->text(); }

    // Lives for the whole run, unlike the two folders below, as the settings are directed into it
    // once in initTestCase().
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<QTemporaryDir> elsewhere;
    QString folder;
    QString outside;
    // Declared after the folders, so that it is also destroyed before them.
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowMount)
#include "tst_mainwindow_mount.moc"
