// Accessibility probe: what a screen reader hears for each of the window's main controls.
#include "windowfixture.h"

#include <QAccessible>

using namespace WindowFixture;

// Opens one main window on temporary settings and a folder with a single image, then asks Qt's
// accessibility layer for the name of each control. The window is made once and shared by all
// rows, which only read from it. A row pairs a widget's object name with the name it must
// announce.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // The settings are redirected and filled before the window opens, so it starts on the
    // temporary folder and not on the user's own settings. A failed check here makes Qt Test skip
    // every row.
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
        resetStore({{"imageDirectory", images.path()}});
        writeFile(images.filePath(QStringLiteral("castle.d64")), 10);
        window = openWindow(images.path());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Destroys the window while the temporary folders still exist.
    void cleanupTestCase() { window.reset(); }

    void mainControlsHaveNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("list") << "dirList"
                              << "Image list";
        QTest::newRow("filter") << "imageFilter"
                                << "Image filter";
        QTest::newRow("screen") << "imageDirList"
                                << "Commodore screen";
        QTest::newRow("log") << "log"
                             << "Event log";
        QTest::newRow("progress bar") << "loadProgress"
                                      << "Transfer progress";
        QTest::newRow("mounted image") << "nowMounted"
                                       << "Mounted image";
        QTest::newRow("reload") << "reloadImageDir"
                                << "Reload image list";
        QTest::newRow("mount") << "mountSelected"
                               << "Mount Selected Image";
        QTest::newRow("unmount") << "unmountCurrent"
                                 << "Unmount";
        QTest::newRow("reset") << "resetArduino"
                               << "Reset Board";
        QTest::newRow("clear log") << "clearLog"
                                   << "Clear Log";
    }
    void mainControlsHaveNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget* found = widget<QWidget>(*window, qPrintable(control));
        QVERIFY(found);
        // Qt owns the returned interface, so it is not deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(found);
        QVERIFY(accessible);
        const QString heard = accessible->text(QAccessible::Name);
        // The probe's listing: what each control is called.
        qInfo("%s: \"%s\"", qPrintable(control), qPrintable(heard));
        // The ampersand marks a button's keyboard shortcut and is not part of the spoken name:
        // "&Unmount" counts as "Unmount".
        QCOMPARE(QString(heard).remove(QLatin1Char('&')), name);
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
