// The window at its default size: a whole 40-column screen, the image list with its sizes and a
// readable log, all on a 1366 x 768 display.
#include "ui/startup.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDockWidget>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeView>

using namespace WindowFixture;

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QCOMPARE(Startup::registerFonts(), QString());
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
        writeFile(images.filePath(QStringLiteral("THE GREAT GIANA SISTERS (1987).D64")), 174848);
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }
    void cleanupTestCase() { window.reset(); }

    void defaultSizeFitsASmallLaptopDisplay()
    {
        // Room for a title bar and a panel on a 1366 x 768 display.
        QVERIFY(window->width() <= 1366);
        QVERIFY(window->height() <= 768 - 60);
    }

    void screenShowsFortyColumnsAtTheDefaultSize()
    {
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        const QString line = QStringLiteral("0123456789012345678901234567890123456789");
        screen->setPlainText(line);
        screen->document()->documentLayout()->documentSize();
        const QTextLayout* layout = screen->document()->firstBlock().layout();
        QCOMPARE(layout->lineCount(), 1);
        QCOMPARE(layout->lineAt(0).textLength(), 40);
        QVERIFY(layout->lineAt(0).naturalTextWidth() <= screen->viewport()->width());
        // One screen pixel per pixel of the machine's 8 x 8 characters at least.
        QVERIFY(screen->font().pixelSize() >= 8);
    }

    void imageListShowsNameAndSize()
    {
        auto* list = widget<QTreeView>(*window, "dirList");
        QCOMPARE(list->model()->rowCount(), 1);
        const QHeaderView* header = list->header();
        QVERIFY(header->sectionSize(0) >= list->fontMetrics().horizontalAdvance(
                                              list->model()->index(0, 0).data().toString()));
        QVERIFY(header->sectionViewportPosition(1) + header->sectionSize(1) <=
                list->viewport()->width());
    }

    void logIsShownInAReadableFont()
    {
        auto* dock = widget<QDockWidget>(*window, "dockWidget");
        auto* log = widget<QPlainTextEdit>(*window, "log");
        QVERIFY(dock->isVisible());
        const QFontMetrics metrics(log->font());
        QVERIFY(log->viewport()->height() >= 4 * metrics.lineSpacing());
        QVERIFY(log->font().pointSizeF() >= window->font().pointSizeF());
        // The ink of capitals and descenders leaves a gap to the next line.
        QVERIFY(metrics.tightBoundingRect(QStringLiteral("[Wgjpqy]")).height() <
                metrics.lineSpacing());
    }

    // A maximised window on a 1366 x 768 display gives the log room for a run of records
    // beside the screen's share.
    void logShowsSeveralRecordsWhenMaximised()
    {
        const QSize before = window->size();
        window->resize(1366, 768 - 60);
        QCoreApplication::processEvents();
        auto* log = widget<QPlainTextEdit>(*window, "log");
        const int lines = log->viewport()->height() / QFontMetrics(log->font()).lineSpacing();
        QVERIFY2(lines >= 5, qPrintable(QString::number(lines)));
        window->resize(before);
    }

    void iconOnlyButtonsSayWhatTheyDo()
    {
        const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
        int iconOnly = 0;
        for (const QAbstractButton* button : buttons) {
            // Qt's own helper buttons (dock title, menu bar extension) are not the window's.
            const QString name = button->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
                !button->text().isEmpty() || button->icon().isNull())
                continue;
            ++iconOnly;
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        }
        QVERIFY(iconOnly > 0);
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindow_layout.moc"
