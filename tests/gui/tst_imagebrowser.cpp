// The image browser on its own widgets: the name filter, re-reads as row changes, the folder
// watcher, the user's place and the highlight of the mounted image.
#include "session/appsettings.h"
#include "ui/imagebrowser.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

void writeFile(const QString& path, int size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), qint64(size));
}

QStringList column(const QTreeView& view, int col)
{
    QStringList texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, col).data().toString();
    return texts;
}

} // namespace

class TestImageBrowser : public QObject
{
    Q_OBJECT

private slots:
    // A pane as the window's: the list in a layout, the filter, its switch and its count.
    void init()
    {
        images = std::make_unique<QTemporaryDir>();
        QVERIFY(images->isValid());
        folder = QDir(images->path()).canonicalPath();
        writeFile(folder + QStringLiteral("/beta.prg"), 1023);
        writeFile(folder + QStringLiteral("/Alpha.D64"), 174848);
        writeFile(folder + QStringLiteral("/arcade.t64"), 0);
        writeFile(folder + QStringLiteral("/notes.txt"), 10);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("GAMES")));
        settings = AppSettings();
        settings.imageDirectory = folder;
        settings.showDirectories = false;

        pane = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(pane.get());
        list = new QTreeView(pane.get());
        filter = new QLineEdit(pane.get());
        expression = new QCheckBox(pane.get());
        count = new QLabel(pane.get());
        layout->addWidget(list);
        layout->addWidget(filter);
        layout->addWidget(expression);
        layout->addWidget(count);
        browser = std::make_unique<ImageBrowser>(
            BrowserWidgets{*list, *filter, *expression, *count, *layout}, settings);
        // The watcher's own signals would arrive whenever the machine lets them: each test
        // tells the browser of a change itself.
        browser->findChild<QFileSystemWatcher*>()->blockSignals(true);
        pane->resize(400, 300);
        pane->show();
        browser->showFolder(folder);
        browser->reload();
        QTRY_VERIFY(!browser->isReading());
    }
    void cleanup()
    {
        browser.reset();
        pane.reset();
        images.reset();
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
        expression->setChecked(regularExpression);
        this->filter->setText(filter);

        QCOMPARE(column(*list, 0), names);
        QCOMPARE(this->count->text(), count);
    }

    void invalidExpressionShowsAHintAndTheWholeList()
    {
        filter->setText(QStringLiteral("[a"));
        QCOMPARE(column(*list, 0), QStringList());

        // Switching the expression on re-filters the same text without typing.
        expression->setChecked(true);
        QCOMPARE(column(*list, 0), (QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}));
        QVERIFY(count->text().startsWith(QStringLiteral("Invalid pattern: ")));
    }

    // A keystroke filters the rows read already: no reading, no rebuilt list.
    void aKeystrokeFiltersWithoutReading()
    {
        QSignalSpy rereads(browser.get(), &ImageBrowser::folderRead);
        QSignalSpy rebuilds(list->model(), &QAbstractItemModel::modelReset);
        writeFile(folder + QStringLiteral("/added.prg"), 1);

        QTest::keyClicks(filter, QStringLiteral("a"));
        QVERIFY(!browser->isReading());
        QCOMPARE(column(*list, 0), (QStringList{"Alpha.D64", "arcade.t64", "beta.prg"}));
        QCOMPARE(rereads.count(), 0);
        QCOMPARE(rebuilds.count(), 0);
    }

    // A reading of the folder shown changes only the rows that changed; the rest of the list,
    // and every index of it a view holds, stays.
    void aRereadChangesOnlyTheRowsThatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("updated");
        QTest::addColumn<QStringList>("sizes");
        QTest::newRow("file added")
            << "add" << 1 << 0 << 0 << QStringList{"170.8", "0.0", "0.0", "1.0"};
        QTest::newRow("file removed") << "remove" << 0 << 1 << 0 << QStringList{"170.8", "1.0"};
        QTest::newRow("file grown") << "grow" << 0 << 0 << 1 << QStringList{"170.8", "2.0", "1.0"};
        QTest::newRow("nothing changed")
            << "none" << 0 << 0 << 0 << QStringList{"170.8", "0.0", "1.0"};
    }
    void aRereadChangesOnlyTheRowsThatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, updated);
        QFETCH(QStringList, sizes);
        const QAbstractItemModel* model = list->model();
        const QPersistentModelIndex beta = model->index(2, 0);
        QCOMPARE(beta.data().toString(), QStringLiteral("beta.prg"));
        if (change == QLatin1String("add"))
            writeFile(folder + QStringLiteral("/archon.prg"), 1);
        if (change == QLatin1String("remove"))
            QVERIFY(QFile::remove(folder + QStringLiteral("/arcade.t64")));
        if (change == QLatin1String("grow"))
            writeFile(folder + QStringLiteral("/arcade.t64"), 2048);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy updates(model, &QAbstractItemModel::dataChanged);
        QSignalSpy rebuilds(model, &QAbstractItemModel::modelReset);
        QSignalSpy rereads(browser.get(), &ImageBrowser::folderRead);

        browser->reload();
        QTRY_COMPARE(rereads.count(), 1);
        QCOMPARE(inserts.count(), inserted);
        QCOMPARE(removals.count(), removed);
        QCOMPARE(updates.count(), updated);
        QCOMPARE(rebuilds.count(), 0);
        // One row, where the order puts it.
        if (inserted) {
            QCOMPARE(inserts.first().at(1).toInt(), 2);
            QCOMPARE(inserts.first().at(2).toInt(), 2);
            QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("archon.prg"));
        }
        QCOMPARE(column(*list, 1), sizes);
        QCOMPARE(beta.data().toString(), QStringLiteral("beta.prg"));
    }

    // A reading of the old folder that ends after the browser moved on is not shown.
    void aFolderChangeDuringAReadingShowsTheNewFolder()
    {
        writeFile(folder + QStringLiteral("/GAMES/inner.prg"), 5);
        browser->reload();
        browser->showFolder(folder + QStringLiteral("/GAMES"));
        browser->reload();
        QTRY_VERIFY(!browser->isReading());
        QCOMPARE(column(*list, 0), (QStringList{"..", "inner.prg"}));
    }

    void watcherSignalOnlyForTheBrowsedFolder()
    {
        writeFile(folder + QStringLiteral("/added.prg"), 1);
        QSignalSpy rereads(browser.get(), &ImageBrowser::folderRead);

        browser->folderChanged(folder + QStringLiteral("/GAMES"));
        // Nothing announces a re-read that should not come: the wait gives a wrongly scheduled
        // one time to arrive (a slow machine can only hide such a fault, not fail this test).
        QTest::qWait(2 * ImageBrowser::folderReloadDelayMs);
        QCOMPARE(rereads.count(), 0);
        QVERIFY(!column(*list, 0).contains(QStringLiteral("added.prg")));

        browser->folderChanged(folder.toUpper());
        QTRY_VERIFY(column(*list, 0).contains(QStringLiteral("added.prg")));
    }

    void burstOfFolderChangesReadsTheFolderOnce()
    {
        QSignalSpy rereads(browser.get(), &ImageBrowser::folderRead);
        for (int i = 0; i < 30; ++i) {
            writeFile(folder + QStringLiteral("/copied%1.d64").arg(i), 10);
            browser->folderChanged(folder);
        }
        QTRY_VERIFY(column(*list, 0).contains(QStringLiteral("copied29.d64")));
        // Nothing announces a re-read that should not come: the wait gives a wrongly scheduled
        // one time to arrive (a slow machine can only hide such a fault, not fail this test).
        QTest::qWait(2 * ImageBrowser::folderReloadDelayMs);
        QCOMPARE(rereads.count(), 1);
    }

    // The list shows what the drive shows the computer: a link that leads out of the image
    // folder is no entry of it, a link inside it is.
    void linksOutOfTheImageFolderAreNotListed()
    {
        QTemporaryDir outside;
        writeFile(outside.filePath(QStringLiteral("away.prg")), 1);
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("away.prg")),
                            folder + QStringLiteral("/away.prg")));
        QVERIFY(QFile::link(folder + QStringLiteral("/beta.prg"),
                            folder + QStringLiteral("/inside.prg")));
        browser->reload();
        QTRY_VERIFY(!browser->isReading());
        QCOMPARE(column(*list, 0),
                 (QStringList{"Alpha.D64", "arcade.t64", "beta.prg", "inside.prg"}));
        // A link shows the size of what it names.
        QCOMPARE(column(*list, 1).last(), QStringLiteral("1.0"));
    }

    // Names that differ only in case are different disks: one order, and the mounted one is
    // the one highlighted.
    void namesDifferingInCaseKeepOneOrderAndTheirOwnHighlight()
    {
        const QStringList giana{"giana sisters.d64", "GIANA SISTERS.D64", "Giana Sisters.d64"};
        for (const QString& name : giana)
            writeFile(folder + '/' + name, 10);
        const QStringList expected{"Alpha.D64",         "arcade.t64",        "beta.prg",
                                   "GIANA SISTERS.D64", "Giana Sisters.d64", "giana sisters.d64"};
        for (int reading = 0; reading < 3; ++reading) {
            browser->reload();
            QTRY_VERIFY(!browser->isReading());
            QCOMPARE(column(*list, 0), expected);
        }
        for (const QString& name : giana) {
            browser->showMounted(folder + '/' + name);
            const QModelIndexList selected = list->selectionModel()->selectedRows(0);
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().data().toString(), name);
        }
        // The board's name in another case still finds its disk.
        browser->showMounted(folder + QStringLiteral("/ALPHA.D64"));
        QCOMPARE(browser->selectedName(), QStringLiteral("Alpha.D64"));
    }

    // A re-read (a SAVE, a watcher event) or one more filter character keeps the selected name
    // and the row at the top of the view.
    void rereadAndFilterKeepTheUsersPlace()
    {
        for (int i = 0; i < 120; ++i)
            writeFile(folder + QStringLiteral("/game%1.prg").arg(i, 3, 10, QLatin1Char('0')), 1);
        browser->reload();
        QTRY_VERIFY(!browser->isReading());
        const auto rowOf = [this](const QString& name) {
            return list->model()
                ->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly)
                .value(0);
        };
        const auto topName = [this] { return list->indexAt(QPoint(1, 1)).data().toString(); };
        list->scrollTo(rowOf(QStringLiteral("game060.prg")), QAbstractItemView::PositionAtTop);
        list->selectionModel()->setCurrentIndex(rowOf(QStringLiteral("game065.prg")),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        QCOMPARE(topName(), QStringLiteral("game060.prg"));

        // A file saved above the view shifts every row down by one.
        writeFile(folder + QStringLiteral("/aaa.prg"), 1);
        browser->reload();
        QTRY_VERIFY(!browser->isReading());
        QCOMPARE(column(*list, 0).first(), QStringLiteral("aaa.prg"));
        QCOMPARE(topName(), QStringLiteral("game060.prg"));
        QCOMPARE(browser->selectedName(), QStringLiteral("game065.prg"));

        QTest::keyClicks(filter, QStringLiteral("game06"));
        QCOMPARE(browser->selectedName(), QStringLiteral("game065.prg"));
        QCOMPARE(topName(), QStringLiteral("game060.prg"));
    }

private:
    std::unique_ptr<QTemporaryDir> images;
    QString folder;
    AppSettings settings;
    std::unique_ptr<QWidget> pane;
    QTreeView* list = nullptr;
    QLineEdit* filter = nullptr;
    QCheckBox* expression = nullptr;
    QLabel* count = nullptr;
    std::unique_ptr<ImageBrowser> browser;
};

QTEST_MAIN(TestImageBrowser)
#include "tst_imagebrowser.moc"
