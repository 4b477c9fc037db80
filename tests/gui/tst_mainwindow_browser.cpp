// The image browser: listing order and columns, the name filter, reloads, the folder watcher
// and mounting from the list.
#include "hostfiles.h"
#include "t64builder.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTreeView>

using namespace WindowFixture;

namespace {

QStringList column(QTreeView& view, int col)
{
    QStringList texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, col).data().toString();
    return texts;
}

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

class TestMainWindowBrowser : public QObject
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
        QVERIFY(images->isValid());
        folder = QDir(images->path()).canonicalPath();
        // Sizes chosen around the one-decimal KiB rounding.
        writeFile(folder + QStringLiteral("/beta.prg"), 1023);
        writeFile(folder + QStringLiteral("/Alpha.D64"), 174848);
        writeFile(folder + QStringLiteral("/arcade.t64"), 0);
        writeFile(folder + QStringLiteral("/notes.txt"), 10);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("GAMES")));
    }
    void cleanup()
    {
        window.reset();
        images.reset();
    }

    void listsEntriesWithSizesAndBoldFolders_data()
    {
        QTest::addColumn<bool>("showDirectories");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QList<bool>>("bold");
        QTest::newRow("files only")
            << false << QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}
            << QStringList{"170.8", "0.0", "1.0"} << QList<bool>{false, false, false};
        QTest::newRow("folders first")
            << true << QStringList{"..", "GAMES", "Alpha.D64", "arcade.t64", "beta.prg"}
            << QStringList{"<DIR>", "<DIR>", "170.8", "0.0", "1.0"}
            << QList<bool>{true, true, false, false, false};
    }
    void listsEntriesWithSizesAndBoldFolders()
    {
        QFETCH(bool, showDirectories);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sizes);
        QFETCH(QList<bool>, bold);
        resetStore({{"imageDirectory", folder}, {"showDirectories", showDirectories}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");

        QCOMPARE(column(*view, 0), names);
        QCOMPARE(column(*view, 1), sizes);
        QCOMPARE(boldRows(*view), bold);
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Size (KiB)"));
        QVERIFY(!(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                 QStringLiteral("None, Local FS: ") + folder);
    }

    void nameFilterTakesTextWildcardsOrExpressions_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("regularExpression");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        const QStringList all{"Alpha.D64", "arcade.t64", "beta.prg"};
        QTest::newRow("empty") << "" << false << all << "3 of 3 shown";
        QTest::newRow("text, any case")
            << "T6" << false << QStringList{"arcade.t64"} << "1 of 3 shown";
        QTest::newRow("expression characters are text")
            << "^a" << false << QStringList() << "0 of 3 shown";
        QTest::newRow("wildcard suffix")
            << "*.d64" << false << QStringList{"Alpha.D64"} << "1 of 3 shown";
        QTest::newRow("wildcard prefix")
            << "a*" << false << QStringList{"Alpha.D64", "arcade.t64"} << "2 of 3 shown";
        QTest::newRow("expression switched on")
            << "^a" << true << QStringList{"Alpha.D64", "arcade.t64"} << "2 of 3 shown";
    }
    void nameFilterTakesTextWildcardsOrExpressions()
    {
        QFETCH(QString, filter);
        QFETCH(bool, regularExpression);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        widget<QCheckBox>(*window, "imageFilterRegex")->setChecked(regularExpression);
        widget<QLineEdit>(*window, "imageFilter")->setText(filter);

        QCOMPARE(column(*view, 0), names);
        // An empty result shows no header either.
        QCOMPARE(view->model()->columnCount(), names.isEmpty() ? 0 : 2);
        QCOMPARE(widget<QLabel>(*window, "imageFilterCount")->text(), count);
    }

    void invalidExpressionShowsAHintAndTheWholeList()
    {
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        widget<QLineEdit>(*window, "imageFilter")->setText(QStringLiteral("[a"));
        QCOMPARE(column(*view, 0), QStringList());

        // Switching the expression on re-filters the same text without typing.
        widget<QCheckBox>(*window, "imageFilterRegex")->setChecked(true);
        QCOMPARE(column(*view, 0), (QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}));
        QVERIFY(widget<QLabel>(*window, "imageFilterCount")
                    ->text()
                    .startsWith(QStringLiteral("Invalid pattern: ")));
    }

    void filterTypingDoesNotReadTheFolderButReloadDoes()
    {
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        QTest::keyClicks(widget<QLineEdit>(*window, "imageFilter"), QStringLiteral("a"));
        QCOMPARE(column(*view, 0), (QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}));

        QTest::mouseClick(widget<QPushButton>(*window, "reloadImageDir"), Qt::LeftButton);
        // Names sort ignoring case.
        QCOMPARE(column(*view, 0),
                 (QStringList{"added.prg", "Alpha.D64", "arcade.t64", "beta.prg"}));
    }

    void watcherSignalOnlyForTheImageFolder()
    {
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        QMetaObject::invokeMethod(window.get(), "on_directoryChanged",
                                  Q_ARG(QString, folder + QStringLiteral("/GAMES")));
        // Nothing announces a re-read that should not come: the wait gives a wrongly scheduled
        // one time to arrive (a slow machine can only hide such a fault, not fail this test).
        QTest::qWait(2 * MainWindow::folderReloadDelayMs);
        QVERIFY(!column(*view, 0).contains(QStringLiteral("added.prg")));

        QMetaObject::invokeMethod(window.get(), "on_directoryChanged",
                                  Q_ARG(QString, folder.toUpper()));
        QTRY_VERIFY(column(*view, 0).contains(QStringLiteral("added.prg")));
    }

    void burstOfFolderChangesReadsTheFolderOnce()
    {
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        QSignalSpy rebuilds(view->model(), &QAbstractItemModel::modelReset);
        // The watcher's own signals would arrive whenever the machine lets them: the burst is
        // told to the window here, all within one reload delay.
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        for (int i = 0; i < 30; ++i) {
            writeFile(folder + QStringLiteral("/copied%1.d64").arg(i), 10);
            QMetaObject::invokeMethod(window.get(), "on_directoryChanged", Q_ARG(QString, folder));
        }
        QTRY_VERIFY(column(*view, 0).contains(QStringLiteral("copied29.d64")));
        // Nothing announces a re-read that should not come: the wait gives a wrongly scheduled
        // one time to arrive (a slow machine can only hide such a fault, not fail this test).
        QTest::qWait(2 * MainWindow::folderReloadDelayMs);
        QCOMPARE(rebuilds.count(), 1);
    }

    void watcherFollowsTheImageFolder()
    {
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* watcher = window->findChild<QFileSystemWatcher*>();
        QVERIFY(watcher);
        QCOMPARE(watcher->directories(), QStringList{folder});

        static_cast<Interface::IFileOpsNotify&>(window->session())
            .hostDirectoryChanged(folder + "/GAMES");
        QCOMPARE(watcher->directories(), QStringList{folder + "/GAMES"});
    }

    void doubleClickOnParentFolderMovesUp()
    {
        const QString games = folder + QStringLiteral("/GAMES");
        writeFile(games + QStringLiteral("/inner.prg"), 5);
        resetStore({{"imageDirectory", games}, {"showDirectories", true}});
        window = openWindow(games);
        auto* view = widget<QTreeView>(*window, "dirList");
        QCOMPARE(column(*view, 0), (QStringList{"..", "inner.prg"}));

        const QRect parentRow = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, parentRow.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, parentRow.center());

        QTRY_COMPARE(widget<QLabel>(*window, "nowMounted")->text(),
                     QStringLiteral("None, Local FS: ") + folder);
        QCOMPARE(QDir::currentPath(), folder);
        QTRY_VERIFY(column(*view, 0).contains(QStringLiteral("beta.prg")));
    }

    // The browser hands the engine the name as it shows it, whatever the locale encoding.
    void mountsNamesBeyondAscii()
    {
        QTextCodec* const before = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        TestSupport::T64Builder tape;
        tape.files = {{"SPIEL", 0x0801, "data"}};
        const QString name = QStringLiteral("SPI\u00c4L.T64");
        QVERIFY(TestSupport::writeHostFile(folder + "/" + name, tape.build()));
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        const int row = column(*view, 0).indexOf(name);
        QVERIFY(row >= 0);
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        widget<QPushButton>(*window, "mountSelected")->click();
        const QString mounted = widget<QLabel>(*window, "nowMounted")->text();
        QTextCodec::setCodecForLocale(before);
        QCOMPARE(mounted, name);
    }

    void mountWithoutSelectionDoesNothing()
    {
        resetStore({{"imageDirectory", folder}, {"showDirectories", true}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        const QStringList before = column(*view, 0);
        widget<QPushButton>(*window, "mountSelected")->click();
        QCOMPARE(column(*view, 0), before);
        QCOMPARE(QDir::currentPath(), folder);
    }

    void settingsDialogReloadsOnlyForFolderChanges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("names");
        const QStringList unchanged{"Alpha.D64", "arcade.t64", "beta.prg"};
        QTest::newRow("baud rate only") << "baudRate"
                                        << "Ok" << unchanged;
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
        resetStore({{"imageDirectory", folder}});
        window = openWindow(folder);
        auto* view = widget<QTreeView>(*window, "dirList");
        // The dialog runs an event loop: keep the watcher from reloading on its own.
        window->findChild<QFileSystemWatcher*>()->blockSignals(true);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        ModalAnswer answer([field, button](QWidget* dialog) {
            if (auto* combo = dialog->findChild<QComboBox*>(field))
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            if (auto* edit = dialog->findChild<QLineEdit*>(field))
                edit->setText(QStringLiteral("*.TXT,*.PRG"));
            dialog->findChild<QPushButton*>(button)->click();
        });
        widget<QAction>(*window, "actionSettings")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("SettingsDialog"));
        QCOMPARE(column(*view, 0), names);
    }

private:
    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    QString folder;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowBrowser)
#include "tst_mainwindow_browser.moc"
