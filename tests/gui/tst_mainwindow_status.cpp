// The status bar: port and connection state through a board on a pseudo-terminal, the device
// number, write protection and the mounted image.
#include "fakeboard.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>

using namespace WindowFixture;

// Drives a MainWindow and reads the labels of its status bar as text. The states come from a
// FakeBoard at the other end of the serial port, from calls through the session's IFileOpsNotify
// interface and from a menu action. Each case fills the store before it builds its window, because
// the port name and the device number are taken from there. What arrives over the port is awaited,
// while the other changes must show at once.
class TestMainWindowStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
    }
    void cleanup() { window.reset(); }

    void portStateFollowsTheBoard()
    {
        TestSupport::FakeBoard board;
        QVERIFY(board.isOpen());
        resetStore({{"imageDirectory", images.path()}, {"portName", board.portName()}});
        window = openWindow(images.path());
        // A device path ending in pts/3 leaves 3 here, and the expected texts put pts/ back in
        // front.
        const QString port = QFileInfo(board.portName()).fileName();
        QCOMPARE(text("statusPort"),
                 QStringLiteral("Port pts/%1: waiting for the board").arg(port));

        // Plays the board's side of the greeting; the window has to answer with OK> before the
        // label is expected to change.
        board.send("connect_arduino:2\r");
        QVERIFY(board.receiveLine().startsWith("OK>"));
        QTRY_COMPARE(text("statusPort"), QStringLiteral("Port pts/%1: connected").arg(port));

        // Ends the board's side while the window still has the port open.
        board.closeMaster();
        const QString failed = QStringLiteral("Port pts/%1: error: ").arg(port);
        QTRY_VERIFY(text("statusPort").startsWith(failed));
        // The wording of the reason is not fixed, so only its presence after the prefix is
        // checked.
        QVERIFY2(text("statusPort").size() > failed.size(), qPrintable(text("statusPort")));
    }

    void portThatCannotOpenNamesTheReason()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        const QString shown = text("statusPort");
        QVERIFY2(shown.startsWith(QStringLiteral("Port no-such-port: error: ")), qPrintable(shown));
        QVERIFY(shown.size() > QStringLiteral("Port no-such-port: error: ").size());
    }

    void driveStateFollowsItsChanges()
    {
        resetStore({{"imageDirectory", images.path()}, {"deviceNumber", 9}});
        window = openWindow(images.path());
        IFileOpsNotify& notify = window->session();
        QCOMPARE(text("statusDevice"), QStringLiteral("Device 9"));
        QCOMPARE(text("statusProtection"), QStringLiteral("Writable"));
        QCOMPARE(text("statusImage"), QStringLiteral("Folder: ") + images.path());

        // The DOS command that moves the drive to another address.
        notify.setDeviceNumber(10);
        QCOMPARE(text("statusDevice"), QStringLiteral("Device 10"));
        widget<QAction>(*window, "actionDisk_Write_Protected")->trigger();
        QCOMPARE(text("statusProtection"), QStringLiteral("Write protected"));
        // The label is expected to show the file name without its folder.
        notify.imageMounted(images.path() + QStringLiteral("/GAMES.D64"), nullptr, {});
        QCOMPARE(text("statusImage"), QStringLiteral("Image: GAMES.D64"));
        notify.imageUnmounted();
        QCOMPARE(text("statusImage"), QStringLiteral("Folder: ") + images.path());
    }

private:
    QString text(const char* name) { return widget<QLabel>(*window, name)->text(); }

    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowStatus)
#include "tst_mainwindow_status.moc"
