// The window's keyboard: Esc never quits, Quit asks while a transfer is open, background events
// leave the focus where the user typed, Tab leaves the screen, standard keys and mnemonics.
#include "windowfixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>

using namespace WindowFixture;

namespace {

// Gives the tests the session's notification interface, so they can report loads, saves, mounts
// and resets directly instead of running a real transfer.
IFileOpsNotify& notify(MainWindow& window)
{
    return static_cast<IFileOpsNotify&>(window.session());
}

} // namespace

class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        // Must come before init() opens the first window, so that no test touches the user's own
        // settings.
        isolateSettings(store.path());
    }
    // Runs before each test and each data row, so a row that closes its window or changes the
    // machine leaves nothing behind for the next.
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        QVERIFY(images->isValid());
        writeFile(images->filePath(QStringLiteral("castle.d64")), 10);
        // The store is filled before the window is opened, so the window starts with this image
        // directory.
        resetStore({{"imageDirectory", images->path()}});
        window = openWindow(images->path());
        QApplication::setActiveWindow(window.get());
        // Focus checks and shortcuts need an active window; without this wait they would depend on
        // timing.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // The window goes first, while the directory it shows still exists.
        window.reset();
        images.reset();
    }

    // Esc backs out of the filter and otherwise does nothing; it never closes the window.
    void escapeNeverQuits_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("image list") << "dirList";
        QTest::newRow("filter") << "imageFilter";
        QTest::newRow("screen") << "imageDirList";
    }
    void escapeNeverQuits()
    {
        QFETCH(QString, focus);
        auto* filter = widget<QLineEdit>(*window, "imageFilter");
        // Every row starts with a filter text, so the test can tell the one place where Esc clears
        // it from the two where it must stay.
        filter->setText(QStringLiteral("cas"));
        auto* target = widget<QWidget>(*window, qPrintable(focus));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QCOMPARE(filter->text(),
                 focus == QLatin1String("imageFilter") ? QString() : QStringLiteral("cas"));
        // In the filter row the text is already empty by now, so this Esc has nothing left to
        // clear and must still not reach the window as a close.
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }

    void quitIsThePlatformsQuitKey()
    {
        auto* quit = widget<QAction>(*window, "actionQuit");
        QVERIFY(!quit->shortcuts().isEmpty());
        QVERIFY(!quit->shortcuts().contains(QKeySequence(Qt::Key_Escape)));
        // The list is empty on a platform without a standard Quit key; Ctrl+Q is then expected.
        const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Quit);
        QCOMPARE(quit->shortcut(),
                 platform.isEmpty() ? QKeySequence(QStringLiteral("Ctrl+Q")) : platform.first());
        // Sent to the image list rather than the window, which shows that the shortcut also works
        // from a child widget.
        QTest::keySequence(widget<QTreeView>(*window, "dirList"), quit->shortcut());
        QVERIFY(!window->isVisible());
    }

    // Quitting while the computer loads or saves asks first; the answer decides.
    void quitDuringATransferAsks_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("load, keep running") << false << "&Keep Running" << false;
        QTest::newRow("load, quit") << false << "&Quit" << true;
        QTest::newRow("save, keep running") << true << "&Keep Running" << false;
    }
    void quitDuringATransferAsks()
    {
        QFETCH(bool, saving);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        if (saving) {
            notify(*window).fileSaving(QStringLiteral("HISCORE"));
        } else {
            // One report of 13970 bytes against a size of 50127 gives the "13970 of 50127" that
            // the question must contain.
            notify(*window).fileLoading(QStringLiteral("BOULDER DASH"), 50127);
            notify(*window).bytesRead(13970);
        }
        QString question;
        // Has to exist before close() is called, because close() does not return until the modal
        // question is answered. The callback runs during that call and writes to `question`, which
        // is declared first and so outlives it.
        ModalAnswer reply([answer, &question](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            question = box ? box->text() : QString();
            // A modal that is no message box yields an empty button list and an empty question, so
            // the checks below fail instead of following a null pointer.
            for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>()) {
                // The comparison includes the mnemonic's ampersand, so the data rows must spell
                // the button text with it.
                if (button->text() == answer)
                    button->click();
            }
        });
        // close() returns false when the window refuses the close event, which is the expected
        // result for "Keep Running".
        QCOMPARE(window->close(), closes);
        QCOMPARE(reply.seen(), QStringLiteral("QMessageBox"));
        QVERIFY2(question.contains(saving ? QStringLiteral("saving HISCORE")
                                          : QStringLiteral("loading BOULDER DASH (13970 of 50127")),
                 qPrintable(question));
        QCOMPARE(window->isVisible(), !closes);

        // Once the transfer is over, Quit asks nothing.
        if (!closes) {
            // Only the rows that kept running get here. The name matches the one reported at the
            // start, and the next close() must succeed.
            notify(*window).fileClosed(saving ? QStringLiteral("HISCORE")
                                              : QStringLiteral("BOULDER DASH"));
            QVERIFY(window->close());
        }
    }

    // A mount, a reset or a machine change from elsewhere never takes the keys from the field
    // the user types in: half-typed text must not land on the screen, where Return runs it.
    void backgroundEventsLeaveTheFocus()
    {
        auto* filter = widget<QLineEdit>(*window, "imageFilter");
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        filter->setFocus();
        QTest::keyClicks(filter, QStringLiteral("@s:"));
        notify(*window).imageMounted(images->filePath(QStringLiteral("castle.d64")), nullptr, {});
        notify(*window).deviceReset();
        widget<QAction>(*window, "actionVic_20")->trigger();
        notify(*window).imageUnmounted();
        // Typed into whichever widget has the focus now, not into the filter by name. Had an event
        // moved the focus, the "x" would land elsewhere and the filter would still read "@s:"
        // instead of "@s:x".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QCOMPARE(QApplication::focusWidget(), filter);
        QCOMPARE(filter->text(), QStringLiteral("@s:x"));
        QVERIFY(!screen->toPlainText().contains(QStringLiteral("@S:")));
    }

    // Tab and Shift+Tab leave the Commodore screen; Ctrl+Tab types a Tab there.
    void tabLeavesTheScreen_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set; the test sends both.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
    }
    void tabLeavesTheScreen()
    {
        QFETCH(int, key);
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        screen->setFocus();
        // Kept to show that the key moved the focus without also typing into the screen.
        const QString before = screen->toPlainText();
        QTest::keyClick(screen, Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(QApplication::focusWidget() != screen);
        QCOMPARE(screen->toPlainText(), before);

        // The first key moved the focus away, so it is put back before Ctrl+Tab is tried.
        screen->setFocus();
        QTest::keyClick(screen, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), screen);
        QVERIFY(screen->toPlainText().contains(QLatin1Char('\t')));
    }

    // Standard actions use the platform's keys; no shortcut goes against a desktop's habit.
    void actionsUseStandardKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("fallback");
        // The last column is the key expected where the platform defines no binding for the
        // standard action.
        QTest::newRow("settings") << "actionSettings" << int(QKeySequence::Preferences) << "Ctrl+,";
        QTest::newRow("mount a file")
            << "actionSingle_file_mount" << int(QKeySequence::Open) << "Ctrl+O";
        QTest::newRow("find") << "actionFindImage" << int(QKeySequence::Find) << "Ctrl+F";
        QTest::newRow("reload") << "actionReloadImages" << int(QKeySequence::Refresh) << "F5";
    }
    void actionsUseStandardKeys()
    {
        QFETCH(QString, action);
        QFETCH(int, standard);
        QFETCH(QString, fallback);
        const QList<QKeySequence> platform =
            QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
        // A platform may list several bindings, with the primary one first; only that one is
        // compared.
        QCOMPARE(widget<QAction>(*window, qPrintable(action))->shortcut(),
                 platform.isEmpty() ? QKeySequence(fallback) : platform.first());
        // These two have no standard key to match. They need some shortcut, but not the platform's
        // Close key, which users expect to close a window.
        for (const char* name : {"actionDisk_Write_Protected", "actionUnmount"}) {
            const QKeySequence key = widget<QAction>(*window, name)->shortcut();
            QVERIFY(!key.isEmpty());
            QVERIFY2(key != QKeySequence(QKeySequence::Close), name);
        }
    }

    void findPutsTheKeysInTheFilter()
    {
        auto* filter = widget<QLineEdit>(*window, "imageFilter");
        // Leftover text shows that Find also selects what is there: typing "cas" must replace
        // "old", whereas a mere focus change would give "oldcas" or similar.
        filter->setText(QStringLiteral("old"));
        // Puts the focus elsewhere first, so only the shortcut can bring it to the filter.
        widget<QTreeView>(*window, "dirList")->setFocus();
        QTest::keySequence(window.get(), widget<QAction>(*window, "actionFindImage")->shortcut());
        QCOMPARE(QApplication::focusWidget(), filter);
        QTest::keyClicks(filter, QStringLiteral("cas"));
        QCOMPARE(filter->text(), QStringLiteral("cas"));
    }

    void everyMenuHasAMnemonic()
    {
        const QList<QAction*> menus = window->menuBar()->actions();
        // Keeps the loop from passing on an empty menu bar, and makes first() and last() below two
        // different menus.
        QVERIFY(menus.size() >= 2);
        QStringList titles;
        for (const QAction* menu : menus) {
            titles << menu->text();
            // An ampersand in a menu title marks the letter that opens it with Alt, as F does in
            // "&File".
            QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));
        }
        QCOMPARE(titles.first(), QStringLiteral("&File"));
        QCOMPARE(titles.last(), QStringLiteral("&Help"));
    }

private:
    QTemporaryDir store;
    // Declared before `window`, so that even without cleanup() the window is destroyed before its
    // image directory.
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindow_keys.moc"
