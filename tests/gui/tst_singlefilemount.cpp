// Mount specific file dialog: returns the shown, typed or browsed path; Cancel rejects.
#include "engine/driveengine.h"
#include "modalfiledialog.h"
#include "ui/singlefilemount.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Looks the widget up by object name at any depth below the dialog. A wrong name or type ends the
// whole test program through qFatal(), so callers can use the pointer without a null check.
template <typename Widget> Widget* child(QDialog& dialog, const char* name)
{
    auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Opening for writing is enough to create an empty file; the QFile closes it on return. The result
// is false when the file cannot be created.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestMountSpecificFile : public QObject
{
    Q_OBJECT

private slots:
    // Resources compiled into a static library can be dropped by the linker unless something
    // refers to them; this macro is that reference.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void mountReturnsPath_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("returned");
        // A null typed string means the field is left as the dialog filled it.
        QTest::newRow("last path at once") << "/games/last.d64" << QString() << "/games/last.d64";
        QTest::newRow("typed path that does not exist") << "/games/last.d64"
                                                        << "/no/such/image.xyz"
                                                        << "/no/such/image.xyz";
        // Mounting with an empty field still accepts, so a caller must expect Accepted together
        // with an empty path.
        QTest::newRow("first use, nothing typed") << QString() << QString() << QString();
    }
    void mountReturnsPath()
    {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, returned);
        MountSpecificFile dialog(initial, {"D64"});
        QLineEdit* path = child<QLineEdit>(dialog, "singleImageName");
        QCOMPARE(path->text(), initial);
        if (!typed.isEmpty()) {
            // keyClicks() inserts at the cursor, so without clearing, the typed text would join
            // the initial path instead of replacing it.
            path->clear();
            QTest::keyClicks(path, typed);
        }
        child<QPushButton>(dialog, "mountSingle")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.filePath(), returned);
    }

    void rejected_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }
    void rejected()
    {
        QFETCH(bool, byEscape);
        MountSpecificFile dialog(QStringLiteral("/games/last.d64"), {"D64"});
        dialog.show();
        // The dialog has to be on screen first: a fresh QDialog already has the result Rejected,
        // so it is the change to hidden that shows the key or button closed it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            child<QPushButton>(dialog, "cancel")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Mount is the default button: Enter in the path field mounts the typed path.
    void enterMountsTheTypedPath()
    {
        MountSpecificFile dialog(QStringLiteral("/games/last.d64"), {"D64"});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* path = child<QLineEdit>(dialog, "singleImageName");
        path->setText(QStringLiteral("/games/typed.d64"));
        // The line edit passes Return on to the dialog, which clicks its visible default button;
        // that is why the dialog is shown beforehand.
        QTest::keyClick(path, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.filePath(), QStringLiteral("/games/typed.d64"));
    }

    void browseOpensBesideCurrentPathWithImageFilter_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("file chosen") << true;
        QTest::newRow("chooser cancelled") << false;
    }
    void browseOpensBesideCurrentPathWithImageFilter()
    {
        QFETCH(bool, choose);
        // Declared before the dialog, so the folder is deleted after the dialog is gone.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString current = folder.filePath(QStringLiteral("current.d64"));
        const QString other = folder.filePath(QStringLiteral("other.t64"));
        QVERIFY(touch(current) && touch(other));
        // The engine's own list: every image and container it mounts is offered.
        MountSpecificFile dialog(current, DriveEngine().imageExtensions());

        QString openedIn;
        QString nameFilter;
        // Set up before the click, because the comparisons straight after the click need the
        // captured values. The lambda writes to locals of this test and so must run before it
        // returns.
        TestSupport::answerNextFileDialog(&dialog, [&](QFileDialog* chooser) {
            openedIn = chooser->directory().absolutePath();
            nameFilter = chooser->selectedNameFilter();
            if (!choose) {
                chooser->reject();
                return;
            }
            // Typed into the name field: selectFile() leaves that field alone once it has the
            // focus, which the chooser gives it whenever the window system gets round to it.
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Rejecting closes the chooser instead of leaving it open. In the "file chosen" row
            // the path then stays at current.d64 and the last path comparison fails.
            if (!name) {
                chooser->reject();
                return;
            }
            name->setText(other);
            // accept() is virtual, so the call through QDialog still runs the chooser's own
            // version.
            static_cast<QDialog*>(chooser)->accept(); // QFileDialog hides accept()
        });
        child<QPushButton>(dialog, "browseSingle")->click();

        QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
        // The whole text is compared, order included, so a change to the engine's extension list
        // has to be repeated here.
        QCOMPARE(
            nameFilter,
            QStringLiteral("CBM Images (*.d64 *.d71 *.d81 *.t64 *.m2i *.p00 *.r00 *.s00 *.zip *.7z "
                           "*.tar.gz *.tgz *.tar.xz *.txz *.lst)"));
        // A chosen file replaces the path in the dialog; a cancelled chooser leaves the earlier
        // one standing.
        QCOMPARE(QFileInfo(dialog.filePath()).absoluteFilePath(),
                 QFileInfo(choose ? other : current).absoluteFilePath());

        // A browsed file is still only a proposal: Cancel leaves the caller nothing to mount.
        child<QPushButton>(dialog, "cancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestMountSpecificFile)
#include "tst_singlefilemount.moc"
