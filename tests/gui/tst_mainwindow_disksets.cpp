// The window's disk set controls: shown with "disk N of M" only while a disk of a set is
// mounted, the buttons and shortcuts stepping round the set, the mount label following them.
#include "externaltool.h"
#include "ui/elidedlabel.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace WindowFixture;

namespace {

// Writes a small program file, has cc1541 pack it into the image `name` under the given disk name,
// then deletes the program. The result is true only when the tool both started and exited with 0,
// so a missing cc1541 fails initTestCase() before any window opens.
bool makeImage(const QString& folder, const QString& name, const QString& diskName)
{
    const QString program = folder + QStringLiteral("/part.prg");
    QFile file(program);
    // The second hex escape ends at "h", which is no hex digit, so the file holds the bytes 01 08
    // followed by "hello".
    if (!file.open(QIODevice::WriteOnly) || file.write("\x01\x08hello") < 0)
        return false;
    // Closing flushes the buffered bytes; cc1541 could otherwise read an empty file.
    file.close();
    const auto result = TestSupport::runTool(QStringLiteral("cc1541"),
                                             {QStringLiteral("-q"), QStringLiteral("-n"), diskName,
                                              QStringLiteral("-f"), QStringLiteral("part"),
                                              QStringLiteral("-w"), program, name},
                                             folder);
    // Removed whether or not the tool succeeded, so only images stay in the folder and the next
    // call starts afresh.
    QFile::remove(program);
    return result.started && result.exitCode == 0;
}

} // namespace

class TestMainWindowDiskSets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        isolateSettings(store.path());
        // Resolves symbolic links in the temporary path, so the window and the mounts below use
        // one spelling of it.
        folder = QDir(images.path()).canonicalPath();
        // The names differ only in the side letter, which gives the set its order: A is disk 1, B
        // disk 2 and C disk 3.
        for (const char* side : {"A", "B", "C"})
            QVERIFY(makeImage(folder, QStringLiteral("Quest (Side %1).d64").arg(side),
                              QStringLiteral("quest %1").arg(side)));
        QVERIFY(makeImage(folder, "loose.d64", "loose"));
        QFile list(folder + "/pair.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The order matters: loose.d64 becomes disk 1 and Side C disk 2. The text reaches the disk
        // when `list` is destroyed at the end of this function, before a test mounts it.
        list.write("loose.d64\nQuest (Side C).d64\n");
    }

    void controlsFollowTheMountedSet()
    {
        resetStore();
        auto window = openWindow(folder);
        QApplication::setActiveWindow(window.get());
        // Shortcuts work only in the active window, so the key sequences below depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* controls = widget<QWidget>(*window, "diskSetControls");
        auto* position = widget<QLabel>(*window, "diskOfSet");
        auto* mounted = widget<ElidedLabel>(*window, "nowMounted");
        auto* next = widget<QAction>(*window, "actionNextDisk");
        auto* previous = widget<QAction>(*window, "actionPreviousDisk");
        QVERIFY(controls && position && mounted && next && previous);
        QVERIFY(!controls->isVisible());
        QVERIFY(!next->isVisible() && !previous->isVisible());

        window->session().mount(folder + "/Quest (Side B).d64");
        // The QTRY_ macros run the event loop until the condition holds or a timeout expires, so
        // the controls may follow the mount with a delay.
        QTRY_VERIFY(controls->isVisible());
        QCOMPARE(position->text(), QStringLiteral("disk 2 of 3"));
        QVERIFY(next->isVisible() && previous->isVisible());

        widget<QToolButton>(*window, "nextDisk")->click();
        QTRY_COMPARE(position->text(), QStringLiteral("disk 3 of 3"));
        QCOMPARE(mounted->text(), QStringLiteral("Quest (Side C).d64"));
        // Next on the last disk wraps round, from 3 of 3 to 1 of 3; previous then wraps back from
        // 1 to 3.
        QTest::keySequence(window.get(), next->shortcut());
        QTRY_COMPARE(position->text(), QStringLiteral("disk 1 of 3"));
        QCOMPARE(mounted->text(), QStringLiteral("Quest (Side A).d64"));
        QTest::keySequence(window.get(), previous->shortcut());
        QTRY_COMPARE(position->text(), QStringLiteral("disk 3 of 3"));
        widget<QToolButton>(*window, "previousDisk")->click();
        QTRY_COMPARE(mounted->text(), QStringLiteral("Quest (Side B).d64"));

        // A disk of no set hides them, their shortcuts with them.
        window->session().mount(folder + "/loose.d64");
        QTRY_VERIFY(!controls->isVisible());
        QVERIFY(!next->isVisible() && !previous->isVisible());

        // A swap list mounts its first disk; the list's order is the set's.
        window->session().mount(folder + "/pair.lst");
        // Side C also belongs to the three sides by name, but mounted through the list the set has
        // two disks, so the total is 2.
        QTRY_COMPARE(position->text(), QStringLiteral("disk 1 of 2"));
        QCOMPARE(mounted->text(), QStringLiteral("loose.d64"));
        next->trigger();
        QTRY_COMPARE(mounted->text(), QStringLiteral("Quest (Side C).d64"));
        QCOMPARE(position->text(), QStringLiteral("disk 2 of 2"));

        widget<QPushButton>(*window, "unmountCurrent")->click();
        QTRY_VERIFY(!controls->isVisible());
    }

private:
    // Both directories are deleted with the test object; `folder` is the canonical path of
    // `images`.
    QTemporaryDir store;
    QTemporaryDir images;
    QString folder;
};

QTEST_MAIN(TestMainWindowDiskSets)
#include "tst_mainwindow_disksets.moc"
