// The image browser in the window: what the settings make it list, its filter field and reload
// button, the folder it follows, its order kept across a restart, mounting from the list.
#include "externaltool.h"
#include "hostfiles.h"
#include "t64builder.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextCodec>
#include <QTreeView>

using namespace WindowFixture;

namespace {

// One flag per row, read from the model's font role. The name and the size of a row are expected
// to agree; where they do not, a warning names the row and the name's weight is returned.
QList<bool> boldRows(QTreeView& view)
{
    QList<bool> bold;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool name = model->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
        const bool size = model->index(row, 1).data(Qt::FontRole).value<QFont>().bold();
        if (name != size)
            qWarning("row %d has mixed weights", row);
        bold << name;
    }
    return bold;
}

} // namespace

// Tests first store settings with resetStore() and then open the window, because the browser lists
// its folder by the settings it finds on opening. init() only prepares the files, so each test can
// still add its own before that.
class TestMainWindowBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The resources come from a linked library and must be registered before the first window
        // asks for them.
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        isolateSettings(store.path());
    }
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        QVERIFY(images->isValid());
        // Resolved because the temporary path may contain symbolic links, and the tests compare
        // folder names as plain strings.
        folder = QDir(images->path()).canonicalPath();
        // Sizes chosen around the one-decimal KiB rounding.
        writeFile(folder + QStringLiteral("/beta.prg"), 1023);
        // 174848 / 1024 is 170.75, shown as 170.8. The 1023 bytes above are 0.999 KiB and round up
        // to 1.0, and the empty file below shows 0.0.
        writeFile(folder + QStringLiteral("/Alpha.D64"), 174848);
        writeFile(folder + QStringLiteral("/arcade.t64"), 0);
        // Not matched by the default filters, so it stays out of the lists until a test changes
        // the filters in the settings dialog.
        writeFile(folder + QStringLiteral("/notes.txt"), 10);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("GAMES")));
    }
    void cleanup()
    {
        // The window lists and watches the folder, so it is closed before the folder is deleted.
        window.reset();
        images.reset();
    }

    void listsEntriesWithSizesAndBoldFolders_data()
    {
        QTest::addColumn<bool>("showDirectories");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QList<bool>>("bold");
        // Alpha comes before arcade although one starts with a capital: the order ignores case.
        // The folder GAMES is left out here and leads the list in the other row.
        QTest::newRow("files only")
            << false << QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}
            << QStringList{"170.8", "0.0", "1.0"} << QList<bool>{false, false, false};
        // The image folder is the top: no way up from it.
        QTest::newRow("folders first")
            << true << QStringList{"GAMES", "Alpha.D64", "arcade.t64", "beta.prg"}
            << QStringList{"<DIR>", "170.8", "0.0", "1.0"}
            << QList<bool>{true, false, false, false};
    }
    void listsEntriesWithSizesAndBoldFolders()
    {
        QFETCH(bool, showDirectories);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sizes);
        QFETCH(QList<bool>, bold);
        // Must come before openWindow(); the window would otherwise list by the settings of the
        // test before.
        resetStore({{"imageDirectory", folder}, {"showDirectories", showDirectories}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");

        QCOMPARE(column(*view, 0), names);
        QCOMPARE(column(*view, 1), sizes);
        QCOMPARE(boldRows(*view), bold);
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Size (KiB)"));
        // Without the editable flag no click or key can start renaming an entry in the list.
        QVERIFY(!(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable));
        // With no image mounted, the label names the folder being served.
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                 QStringLiteral("None, Local FS: ") + folder);
    }

    void filterTypingDoesNotReadTheFolderButReloadDoes()
    {
        resetStore({{"imageDirectory", folder}, {"showDirectories", false}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        // Silences the watcher, which would otherwise pick up the new file by itself and hide
        // whether typing or the button caused the re-read.
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        // Every name contains an "a", including added.prg. The filter thus hides nothing, and the
        // new file can only be absent because the folder was not read again.
        QTest::keyClicks(widget<QLineEdit>(*window, "imageFilter"), QStringLiteral("a"));
        QCOMPARE(column(*view, 0), (QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}));

        QTest::mouseClick(widget<QPushButton>(*window, "reloadImageDir"), Qt::LeftButton);
        // The list is filled some time after the click, so the test waits before comparing it.
        waitForList(*window);
        // Names sort ignoring case.
        QCOMPARE(column(*view, 0),
                 (QStringList{"added.prg", "Alpha.D64", "arcade.t64", "beta.prg"}));
    }

    void watcherFollowsTheImageFolder()
    {
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* watcher = window->findChild<QFileSystemWatcher*>();
        QVERIFY(watcher);
        QCOMPARE(watcher->directories(), QStringList{folder});

        // Plays the message by which the window learns of a change of folder, without going
        // through the list.
        static_cast<IFileOpsNotify&>(window->session()).hostDirectoryChanged(folder + "/GAMES");
        // The whole list is compared, so the old folder must have been dropped and not just joined
        // by the new one.
        QCOMPARE(watcher->directories(), QStringList{folder + "/GAMES"});
    }

    // The image folder of the settings is the top: neither a row nor Backspace leads above it.
    void neitherKeyNorClickLeavesTheImageFolder()
    {
        // Gives the folder some content, so that entering it can be recognised by the list.
        writeFile(folder + QStringLiteral("/GAMES/inner.prg"), 5);
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        QVERIFY(!column(*view, 0).contains(QStringLiteral("..")));
        view->setFocus();
        // At the top the key must change neither the folder nor the list, so both are compared.
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(window->session().currentFolder(), folder);
        QCOMPARE(column(*view, 0).first(), QStringLiteral("GAMES"));

        // Folders are listed first, so row 0 is GAMES. The rectangle is in viewport coordinates,
        // which is why the mouse events go to the viewport.
        const QRect gamesRow = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, gamesRow.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, gamesRow.center());
        // Below the top the row for going up does appear, and stands before the files.
        QTRY_COMPARE(column(*view, 0), (QStringList{"..", "inner.prg"}));
        QCOMPARE(window->session().currentFolder(), folder + QStringLiteral("/GAMES"));

        // The first Backspace climbs from GAMES back to the top, the second one has nowhere to go.
        QTest::keyClick(view, Qt::Key_Backspace);
        QTRY_COMPARE(column(*view, 0).first(), QStringLiteral("GAMES"));
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(window->session().currentFolder(), folder);
        // Nor does the engine take a way up from the window at the top.
        window->session().mount(QStringLiteral(".."));
        QCOMPARE(window->session().currentFolder(), folder);
    }

    // Clicking a header sorts by it, with its indicator; the order survives a restart. Folders
    // stay first either way.
    void headerSortsAndTheOrderIsRemembered()
    {
        // With this file the sizes are 0, 1023, 5000 and 174848. All differ, so each direction has
        // exactly one right order.
        writeFile(folder + QStringLiteral("/zebra.prg"), 5000);
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        QHeaderView* header = view->header();
        QVERIFY(header->isSortIndicatorShown());
        const auto clickHeader = [header](int section) {
            // The middle of the section, away from its edges, where a press would start resizing
            // the column.
            const int x =
                header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
            // Apart by more than a double click's interval: two single clicks.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(x, header->height() / 2),
                              QApplication::doubleClickInterval() + 10);
        };
        // The first click on the size column sorts upwards, the second one downwards. GAMES has no
        // size to compare and stays on top both times.
        clickHeader(1);
        QCOMPARE(column(*view, 0),
                 (QStringList{"GAMES", "arcade.t64", "beta.prg", "zebra.prg", "Alpha.D64"}));
        clickHeader(1);
        QCOMPARE(column(*view, 0),
                 (QStringList{"GAMES", "Alpha.D64", "zebra.prg", "beta.prg", "arcade.t64"}));
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // Closing has to store the order: the new window is built before the assignment deletes
        // the old one, so anything saved in the old window's destructor would come too late.
        window->close();
        window = openWindow(folder);
        // The old view and its header were deleted with the first window, so both are fetched
        // anew.
        view = widget<QTreeView>(*window, "dirList");
        QCOMPARE(column(*view, 0),
                 (QStringList{"GAMES", "Alpha.D64", "zebra.prg", "beta.prg", "arcade.t64"}));
        QCOMPARE(view->header()->sortIndicatorSection(), 1);
        QCOMPARE(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // A long name is shortened in the middle, whole in its tool tip; the size stays in view.
    void longNameLeavesTheSizeInView()
    {
        const QString name =
            QStringLiteral("The Great Giana Sisters - Complete Collection (1987) (Rainbow Arts) "
                           "(Side 2).d64");
        writeFile(folder + '/' + name, 174848);
        resetStore({{"imageDirectory", folder}, {"showDirectories", false}});
        window = openWindow(folder);
        // Narrow enough that the long name cannot be shown in full beside the size.
        window->resize(700, 500);
        auto* view = widget<QTreeView>(*window, "dirList");
        // Positions and widths mean something only once the view has been laid out and shown.
        QTRY_VERIFY(view->isVisible());
        const QHeaderView* header = view->header();
        // The right edge of the size column has to lie inside the visible area, or the user would
        // have to scroll to it.
        QVERIFY(header->sectionViewportPosition(1) + header->sectionSize(1) <=
                view->viewport()->width());
        // Being in view is not enough: the column must also be wide enough for the number it
        // shows.
        QVERIFY(header->sectionSize(1) >= view->fontMetrics().horizontalAdvance("170.8"));
        const QModelIndex row = view->model()->index(column(*view, 0).indexOf(name), 0);
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), name);
        // Eliding in the middle keeps the end of the name, where the side of the disk and the
        // extension stand.
        QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
        // The role may carry a vertical alignment as well, so only the right-align bit is
        // compared.
        QCOMPARE(view->model()->index(row.row(), 1).data(Qt::TextAlignmentRole).toInt() &
                     Qt::AlignRight,
                 int(Qt::AlignRight));
    }

    // An empty list says why, in the list's place.
    void emptyListSaysWhy_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("reason");
        // Three files and not four: notes.txt is already kept out by the settings' filters and
        // does not count as hidden by the field.
        QTest::newRow("filter hides every file") << "files"
                                                 << "nothing like it"
                                                 << "The filter hides all 3 files.";
        QTest::newRow("only folders, hidden")
            << "folders"
            << ""
            << "No images here. Folders are hidden: show them in Settings.";
        QTest::newRow("nothing at all") << "empty"
                                        << ""
                                        << "No images here. Copy disk images";
        QTest::newRow("folder gone") << "missing"
                                     << ""
                                     << "cannot be read";
    }
    void emptyListSaysWhy()
    {
        QFETCH(QString, layout);
        QFETCH(QString, filter);
        QFETCH(QString, reason);
        QTemporaryDir other;
        QString imageFolder = folder;
        // The "files" layout uses the folder from init(). The others start from an empty one, to
        // which "folders" adds a subfolder, while "missing" points at a path that is never
        // created.
        if (layout != QLatin1String("files")) {
            imageFolder = other.path();
            if (layout == QLatin1String("folders"))
                QVERIFY(QDir(imageFolder).mkdir(QStringLiteral("GAMES")));
            if (layout == QLatin1String("missing"))
                imageFolder += QStringLiteral("/gone");
        }
        resetStore({{"imageDirectory", imageFolder}, {"showDirectories", false}});
        window = openWindow(folder);
        widget<QLineEdit>(*window, "imageFilter")->setText(filter);
        auto* pages = widget<QStackedWidget>(*window, "browserPages");
        // The pages show either the list or the notice, so the current page tells which one the
        // user sees.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("browserNotice"));
        const QString text = widget<QLabel>(*window, "browserNoticeText")->text();
        QVERIFY2(text.contains(reason), qPrintable(text));
        // Clearing the filter brings the list back.
        widget<QLineEdit>(*window, "imageFilter")->clear();
        // Only this layout has entries to bring back; in the others the notice is right even
        // without a filter.
        if (layout == QLatin1String("files"))
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("dirList"));
    }

    // The browser hands the engine the name as it shows it, whatever the locale encoding.
    void mountsNamesBeyondAscii()
    {
        // The locale codec holds for the whole process, so the old one is kept to be put back
        // after the mount.
        QTextCodec* const before = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        TestSupport::T64Builder tape;
        tape.files = {{"SPIEL", 0x0801, "data"}};
        // The name is stored composed, with the umlaut as one character, and must come back from
        // the label unchanged.
        const QString name = QStringLiteral("SPI\u00c4L.T64");
        QVERIFY(TestSupport::writeHostFile(folder + "/" + name, tape.build()));
        resetStore({{"imageDirectory", folder}, {"showDirectories", false}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        const int row = column(*view, 0).indexOf(name);
        // indexOf() gives -1 for a name that was not listed, for instance because it was decoded
        // differently.
        QVERIFY(row >= 0);
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        widget<QPushButton>(*window, "mountSelected")->click();
        // Read into a variable so that the codec can be restored before the comparison, which may
        // leave the function.
        const QString mounted = widget<QLabel>(*window, "nowMounted")->text();
        QTextCodec::setCodecForLocale(before);
        QCOMPARE(mounted, name);
    }

    // An archive's row is a folder's, and Return enters it as the computer's CD does.
    void archiveRowIsAFolderAndReturnEntersIt()
    {
        // The archive needs a real program inside; hello.prg itself stays in the folder and is
        // listed beside it.
        QVERIFY(
            TestSupport::writeHostFile(folder + "/hello.prg", TestSupport::programBytes(300, 1)));
        const TestSupport::ToolResult zip =
            TestSupport::runTool("zip", {"-q", "Games.zip", "hello.prg"}, folder);
        QVERIFY2(zip.started && zip.exitCode == 0, qPrintable(zip.output));
        // Folders are hidden here, yet the archive must be listed: it is a file that only looks
        // and acts like a folder.
        resetStore({{"imageDirectory", folder}, {"showDirectories", false}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        const int row = column(*view, 0).indexOf("Games.zip");
        QVERIFY(row >= 0);
        QCOMPARE(column(*view, 1).at(row), QStringLiteral("<DIR>"));
        QVERIFY(boldRows(*view).at(row));
        view->setFocus();
        // Return acts on the current row of the focused view, so both the focus and the current
        // index are set first.
        view->setCurrentIndex(view->model()->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("Games.zip"));
        QCOMPARE(widget<QLabel>(*window, "statusProtection")->text(),
                 QStringLiteral("Read-only (archive)"));
    }

    void mountWithoutSelectionDoesNothing()
    {
        // Folders are shown on purpose: a button that fell back to the first row would enter GAMES
        // and change both the list and the current folder.
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        const QStringList before = column(*view, 0);
        widget<QPushButton>(*window, "mountSelected")->click();
        QCOMPARE(column(*view, 0), before);
        QCOMPARE(window->session().currentFolder(), folder);
    }

    void settingsDialogReloadsOnlyForFolderChanges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("names");
        // The list without added.prg. That file is written after the window opened, so its absence
        // proves that the folder was not read again.
        const QStringList unchanged{"Alpha.D64", "arcade.t64", "beta.prg"};
        QTest::newRow("baud rate only") << "baudRate"
                                        << "Ok" << unchanged;
        // The new filters let through *.TXT and *.PRG, so notes.txt appears and both image files
        // go. added.prg shows that the folder was re-read and not just filtered anew.
        QTest::newRow("filters") << "imageFilters"
                                 << "Ok" << QStringList{"added.prg", "beta.prg", "notes.txt"};
        QTest::newRow("filters cancelled") << "imageFilters"
                                           << "Cancel" << unchanged;
    }
    void settingsDialogReloadsOnlyForFolderChanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QStringList, names);
        resetStore({{"imageDirectory", folder}, {"showDirectories", false}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        // The dialog runs an event loop: keep the watcher from reloading on its own.
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        // Must exist before the action is triggered, because trigger() returns only after the
        // dialog has been closed.
        ModalAnswer answer([field, button](QWidget* dialog) {
            // The field is either a combo box or a line edit. findChild() returns null for the
            // type that does not fit, so just one of the two branches acts.
            if (auto* combo = dialog->findChild<QComboBox*>(field))
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            if (auto* edit = dialog->findChild<QLineEdit*>(field))
                edit->setText(QStringLiteral("*.TXT,*.PRG"));
            dialog->findChild<QPushButton*>(button)->click();
        });
        widget<QAction>(*window, "actionSettings")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("SettingsDialog"));
        // A re-read may still be under way after the dialog closes; in the unchanged cases the
        // list simply has to stay as it was.
        waitForList(*window);
        QCOMPARE(column(*view, 0), names);
    }

private:
    QTemporaryDir store;
    // Declared before the window, so that the window is destroyed first even when cleanup() did
    // not run.
    std::unique_ptr<QTemporaryDir> images;
    QString folder;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowBrowser)
#include "tst_mainwindow_browser.moc"
