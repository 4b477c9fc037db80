// The settings store: every key written on close with its default, restored at the next start,
// and the version notice that opens the About dialog once per new version.
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeView>

using namespace WindowFixture;

// Runs a MainWindow on an isolated settings store and checks what it reads at start and what it
// leaves there on close. A case first clears or fills the store, because the store outlives the
// single case, then builds a window over a fresh image folder and acts on it. The outcome is read
// from the store itself, from the running window, or from a second window built after the first is
// gone. The order matters: values must be in the store before a window is built, and a window must
// be closed before its changes are looked for.
class TestMainWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Forces the registration of the compiled-in resources, which a linker may otherwise drop
        // when they sit in a static library. It has to come before the first window is built.
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        // A failed check above returns from this function, so the path handed on belongs to a
        // directory that was really created.
        isolateSettings(store.path());
    }
    // Runs before each case and again before each data row, so no files are carried over from one
    // to the next.
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        // Resolves symbolic links in the temporary path. The cases compare folder as a string,
        // which would fail where the temporary directory is reached through a link and the other
        // side holds the resolved path.
        folder = QDir(images->path()).canonicalPath();
    }
    void cleanup()
    {
        // The window goes first, since it still serves the folder that the next line deletes from
        // disk.
        window.reset();
        images.reset();
    }

    // Leaves all the writing to close(). The values are compared as text, so a number is expected
    // as "8" and a boolean as "false".
    void firstRunWritesEveryKeyWithItsDefault()
    {
        QSettings().clear();
        window = openWindow(folder);
        window->close();

        // Only a USB serial device is taken unasked, never a serial port of the machine itself.
        QString port;
        // Takes the first port that has a USB vendor id; the isEmpty() test keeps later ones from
        // replacing it. Without such a device the expected name stays empty.
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (info.hasVendorIdentifier() && port.isEmpty())
                port = info.portName();
        }
        // checkVersion() is not called in this case, so lastProgramVersion is expected to hold its
        // default "unset" and not a version.
        const QList<QPair<QString, QString>> expected{
            {"deviceNumber", "8"},
            {"baudRate", "115200"},
            {"portName", port},
            {"atnPin", "5"},
            {"clockPin", "4"},
            {"dataPin", "3"},
            {"resetPin", "7"},
            {"srqInPin", "2"},
            {"imageFilters", "*.D64,*.D71,*.D81,*.T64,*.M2I,*.P00,*.R00,*.S00,*.LST,*.ZIP,*.7Z,"
                             "*.TAR.GZ,*.TGZ,*.TAR.XZ,*.TXZ,*.PRG,*.SEQ,*.USR,*.REL,*.SID"},
            {"imageDirectory", folder},
            {"singleImageName", ""},
            {"showDirectories", "true"},
            {"lastProgramVersion", "unset"},
            {"cbmMachine", "C 64"},
            {"emulatorPalette", "ccs64"},
            {"cbmBorderWidth", "60"},
            {"imageFilter", ""},
            {"diskWriteProtected", "false"}};
        QSettings stored;
        for (const auto& key : expected) {
            // A missing key also reads as an empty string, so the comparison alone would pass for
            // singleImageName, imageFilter and, without a USB device, portName.
            QVERIFY2(stored.contains(key.first), qPrintable(key.first));
            QCOMPARE(stored.value(key.first).toString(), key.second);
        }
        // These values depend on the platform and the screen, so they only have to be there.
        for (const char* key : {"mainWindowGeometry", "mainWindowState"})
            QVERIFY2(!stored.value(QLatin1String(key)).toByteArray().isEmpty(), key);
        // toInt() gives 0 for a missing key as well, so one check covers both an absent size and a
        // zero one.
        for (const char* key : {"splitterpos1_size", "splitterpos2_size"})
            QVERIFY2(stored.value(QLatin1String(key)).toInt() > 0, key);
    }

    // Changes settings by menu actions, by the window's size and through the session, then lets a
    // second window read them back.
    void changesSurviveARestart()
    {
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
        const QString sub = folder + QStringLiteral("/sub");
        resetStore({{"imageDirectory", folder}, {"imageFilter", "^a"}});
        window = openWindow(folder);
        QCOMPARE(widget<QLineEdit>(*window, "imageFilter")->text(), QStringLiteral("^a"));

        widget<QAction>(*window, "actionVic_20")->trigger();
        widget<QAction>(*window, "actionFrodo")->trigger();
        widget<QAction>(*window, "actionDisk_Write_Protected")->trigger();
        window->resize(900, 720);
        const QSize windowSize = window->size();
        auto* splitter = widget<QSplitter>(*window, "splitter");
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        // The second size is the remainder, so the two add up to the total despite the integer
        // division: 800 is split into 266 and 534.
        splitter->setSizes({total / 3, total - total / 3});
        // A splitter may adjust the requested sizes to the limits of its panes, so the sizes it
        // settled on are what the restart is measured against.
        const QList<int> paneSizes = splitter->sizes();
        IFileOpsNotify& notify = window->session();
        notify.setDeviceNumber(11);
        notify.hostDirectoryChanged(sub);
        window->close();
        // With the first window destroyed, the second can get its state only from the store.
        window.reset();

        // Built without openWindow(), which is handed the folder; here the folder has to come from
        // the store.
        window = std::make_unique<MainWindow>();
        // A subfolder the drive was in is not the image folder of the next start.
        QCOMPARE(window->session().currentFolder(), folder);
        // Layouts are settled when a window is shown, so the sizes are compared only after this.
        window->show();
        QCOMPARE(window->size(), windowSize);
        // Without this check a resize that had no effect would go unnoticed, as both windows would
        // then agree on some other size.
        QCOMPARE(windowSize, QSize(900, 720));
        QCOMPARE(widget<QSplitter>(*window, "splitter")->sizes(), paneSizes);
        QVERIFY(widget<QAction>(*window, "actionVic_20")->isChecked());
        QVERIFY(widget<QAction>(*window, "actionFrodo")->isChecked());
        QVERIFY(static_cast<IFileOpsNotify&>(window->session()).isWriteProtected());
        QCOMPARE(static_cast<IFileOpsNotify&>(window->session()).deviceNumber(), 11);
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                 QStringLiteral("None, Local FS: ") + folder);
        QCOMPARE(widget<QLineEdit>(*window, "imageFilter")->text(), QStringLiteral("^a"));
    }

    // A first start (no image folder stored) welcomes in the list's place and on the screen
    // instead of showing About, and opens no port it was not given except a USB serial device.
    void firstStartWelcomesAndOpensNoPortUnasked()
    {
        QSettings().clear();
        // Gives the list a first row to show once the welcome is gone.
        writeFile(folder + QStringLiteral("/castle.d64"), 10);
        // A first start serves the folder the program was started in.
        window = std::make_unique<MainWindow>(nullptr, StartOverrides{{}, {}, folder});
        window->show();
        {
            // Closes any modal dialog that turns up, so an unexpected one cannot block the test.
            // An empty seen() means that none came.
            ModalAnswer closer([](QWidget* modal) { modal->close(); });
            window->checkVersion();
            QCoreApplication::processEvents();
            QCOMPARE(closer.seen(), QString());
        }

        auto* pages = widget<QStackedWidget>(*window, "browserPages");
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("browserNotice"));
        QVERIFY(widget<QLabel>(*window, "browserNoticeText")
                    ->text()
                    .contains(QStringLiteral("Welcome to KORVENT.")));
        QVERIFY(widget<QTextEdit>(*window, "imageDirList")
                    ->toPlainText()
                    .contains(QStringLiteral("WELCOME TO KORVENT.")));
        QString usbPort;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (info.hasVendorIdentifier() && usbPort.isEmpty())
                usbPort = info.portName();
        }
        QCOMPARE(window->session().settings().portName, usbPort);
        // With a USB device present, whether its port opens depends on the computer, so the closed
        // port is checked only without one.
        if (usbPort.isEmpty())
            QVERIFY(!window->session().link().port().isOpen());

        // The welcome's button leads to the settings; once they are confirmed the list shows.
        ModalAnswer confirm([](QWidget* dialog) {
            dialog->findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        });
        // The answer has to be prepared before the click, because the check after it reads the
        // result without processing events first.
        widget<QPushButton>(*window, "noticeFolderButton")->click();
        QCOMPARE(confirm.seen(), QStringLiteral("SettingsDialog"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("dirList"));
        QCOMPARE(widget<QTreeView>(*window, "dirList")->model()->index(0, 0).data().toString(),
                 QStringLiteral("castle.d64"));
    }

    // A folder and a port from the command line are served, but the store keeps its own; other
    // changes made while they are in force are stored as usual.
    void startOverridesAreNotStored()
    {
        QVERIFY(QDir(folder).mkdir(QStringLiteral("given")));
        const QString given = folder + QStringLiteral("/given");
        resetStore({{"imageDirectory", folder}, {"portName", "stored-port"}});
        // The first two members are the folder and the port in force for this run; the third, the
        // start folder of the first-start case, stays empty.
        window = std::make_unique<MainWindow>(nullptr, StartOverrides{given, "given-port", {}});
        QCOMPARE(window->session().settings().imageDirectory, given);
        QCOMPARE(window->session().settings().portName, QStringLiteral("given-port"));
        QCOMPARE(window->session().currentFolder(), given);
        window->session().setDeviceNumber(12);
        window->close();

        // The session was seen above to work with the given values, so the store itself is read
        // here to show that the close did not write them over its own.
        QCOMPARE(storedValue("imageDirectory").toString(), folder);
        QCOMPARE(storedValue("portName").toString(), QStringLiteral("stored-port"));
        QCOMPARE(storedValue("deviceNumber").toString(), QStringLiteral("12"));
    }

    // Stored sizes count only as a pair: with 0 and 300 the splitter must look as it does when no
    // sizes are stored.
    void oneZeroSplitterSizeLeavesTheSplitterAsBuilt()
    {
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        // Taken from a window without stored sizes, as the built sizes are not fixed numbers.
        const QList<int> built = widget<QSplitter>(*window, "splitter")->sizes();
        // The store is filled again only after this window is gone, so nothing it writes can
        // replace the 0 and 300.
        window.reset();

        resetStore(
            {{"imageDirectory", folder}, {"splitterpos1_size", 0}, {"splitterpos2_size", 300}});
        window = openWindow(folder);
        QCOMPARE(widget<QSplitter>(*window, "splitter")->sizes(), built);
    }

    // The default of 8 is for a missing key only. A key that is there but holds "eight" goes
    // through the conversion, which yields 0.
    void numberThatDoesNotConvertReadsAsZero()
    {
        resetStore({{"imageDirectory", folder}, {"deviceNumber", "eight"}});
        window = openWindow(folder);
        QCOMPARE(static_cast<IFileOpsNotify&>(window->session()).deviceNumber(), 0);
    }

    // An invalid QVariant stands for a key that is not in the store at all.
    void versionNoticeOpensOncePerNewVersion_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("opens");
        QTest::newRow("first run") << QVariant() << true;
        QTest::newRow("older version") << QVariant("0.4.0") << true;
        // The blank is joined to the version literal at compile time. It makes a different
        // version, so the comparison must not trim.
        QTest::newRow("trailing blank") << QVariant(KORVENT_VERSION " ") << true;
        QTest::newRow("current version") << QVariant(KORVENT_VERSION) << false;
    }
    void versionNoticeOpensOncePerNewVersion()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, opens);
        QVariantMap values{{"imageDirectory", folder}};
        if (stored.isValid())
            values.insert(QStringLiteral("lastProgramVersion"), stored);
        resetStore(values);

        // Starts the window twice per row. For "older version" the loop runs with true and then
        // false, since the first start has stored the current version; for "current version" both
        // rounds expect no dialog.
        for (bool expectDialog : {opens, false}) {
            window = openWindow(folder);
            ModalAnswer closer([](QWidget* modal) { modal->close(); });
            window->checkVersion();
            QCoreApplication::processEvents();
            QCOMPARE(closer.seen(), expectDialog ? QStringLiteral("AboutDialog") : QString());
            window->close();
            window.reset();
            // Holds after both rounds, including those where no dialog opened.
            QCOMPARE(storedValue(QStringLiteral("lastProgramVersion")).toString(),
                     QStringLiteral(KORVENT_VERSION));
        }
    }

private:
    // Members are destroyed in reverse order, so a window still alive at the end goes before both
    // directories.
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    QString folder;
    std::unique_ptr<MainWindow> window;
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowSettings)
#include "tst_mainwindow_settings.moc"
