// The window's Commodore screen: the stored look and palette, the look menus, the fit at the
// window's sizes and a mount's listing with READY. under it.
#include "drivers/listingwriter.h"
#include "ui/screenlooks.h"
#include "ui/startup.h"
#include "windowfixture.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>

using namespace WindowFixture;

namespace {

// How many lines the screen lays text out in.
int laidOutLines(QTextEdit& screen, const QString& text)
{
    screen.setPlainText(text);
    screen.document()->documentLayout()->documentSize();
    return screen.document()->firstBlock().layout()->lineCount();
}

} // namespace

class TestMainWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QCOMPARE(Startup::registerFonts(), QString());
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
    }
    void cleanup() { window.reset(); }

    void lookAndPaletteGiveTheStyleSheet_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("border");
        QTest::addColumn<QString>("colors");
        QTest::addColumn<QString>("borderColor");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("checkedMachine");
        QTest::newRow("internal") << "Plus 4"
                                  << "internal" << 60
                                  << "background-color: rgb(64,64,224);\ncolor: rgb(160,160,255);\n"
                                  << "#a0a0ff"
                                  << "Pet Me 64"
                                  << "actionPlus_4";
        QTest::newRow("C 64 vice")
            << "C 64"
            << "vice" << 60 << "background-color: rgb(53,40,121);\ncolor: rgb(108,94,181);\n"
            << "#6c5eb5"
            << "Pet Me 64"
            << "actionCommodore_64";
        QTest::newRow("VIC 20 vic20")
            << "VIC 20"
            << "vic20" << 60 << "background-color: rgb(255,255,255);\ncolor: rgb(0,0,240);\n"
            << "#00f0f0"
            << "Pet Me 2X"
            << "actionVic_20";
        QTest::newRow("C 128 80 columns frodo, no border")
            << "C 128 (80 Col)"
            << "frodo" << 0 << "background-color: rgb(0,0,0);\ncolor: rgb(0,255,204);\n"
            << "#000000"
            << "Pet Me 128 2Y"
            << "actionC_128_80_Col";
        // The menu matches names ignoring case, the look table does not.
        QTest::newRow("lower-case machine falls back")
            << "c 64"
            << "ccs64" << 60 << "background-color: rgb(64,64,224);\ncolor: rgb(160,160,255);\n"
            << "#a0a0ff"
            << "Pet Me 64"
            << "actionCommodore_64";
    }
    void lookAndPaletteGiveTheStyleSheet()
    {
        QFETCH(QString, machine);
        QFETCH(QString, palette);
        QFETCH(int, border);
        QFETCH(QString, colors);
        QFETCH(QString, borderColor);
        QFETCH(QString, family);
        QFETCH(QString, checkedMachine);
        resetStore({{"imageDirectory", images.path()},
                    {"cbmMachine", machine},
                    {"emulatorPalette", palette},
                    {"cbmBorderWidth", border}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");

        QVERIFY(screen->styleSheet().startsWith(colors));
        QVERIFY(screen->styleSheet().contains(QStringLiteral("border-color: ") + borderColor));
        QCOMPARE(QFontInfo(screen->font()).family(), family);
        if (border == 0)
            QVERIFY(screen->styleSheet().contains(QStringLiteral("border-width: 0px 0px 0px 0px")));
        QVERIFY(widget<QAction>(*window, qPrintable(checkedMachine))->isChecked());
        const QString bootText = machineLooks().value(machine, fallbackMachineLook()).bootText;
        // The store names no real port, so the notice of it follows the power-on text.
        const QString shown = screen->toPlainText();
        QCOMPARE(shown.left(bootText.size()), bootText);
        QVERIFY2(shown.mid(bootText.size()).startsWith(QStringLiteral("?PORT no-such-port: ")),
                 qPrintable(shown));
        QVERIFY(screen->textCursor().atEnd());
    }

    // Measures the laid-out text: a full row is one line inside the view, one more character
    // wraps as on the machine, and all rows fit the height.
    void theGridFitsTheViewAtAnySize_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("windowSize");
        // Whether the view has room for the cell at a whole multiple of the machine's pixels.
        QTest::addColumn<bool>("whole");
        const QSize small(800, 600);
        const QSize large(1366, 768);
        QTest::newRow("C 64 small") << "C 64" << 40 << 25 << small << false;
        QTest::newRow("C 64 large") << "C 64" << 40 << 25 << large << true;
        QTest::newRow("VIC 20 small") << "VIC 20" << 22 << 23 << small << false;
        QTest::newRow("VIC 20 large") << "VIC 20" << 22 << 23 << large << true;
        QTest::newRow("C 128 80 columns small") << "C 128 (80 Col)" << 80 << 25 << small << false;
        QTest::newRow("C 128 80 columns large") << "C 128 (80 Col)" << 80 << 25 << large << false;
        QTest::newRow("Plus 4 large") << "Plus 4" << 40 << 25 << large << true;
        QTest::newRow("C 64 full HD") << "C 64" << 40 << 25 << QSize(1920, 1080) << true;
    }
    void theGridFitsTheViewAtAnySize()
    {
        QFETCH(QString, machine);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, windowSize);
        QFETCH(bool, whole);
        resetStore({{"imageDirectory", images.path()}, {"cbmMachine", machine}});
        window = openWindow(images.path());
        window->resize(windowSize);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        auto* screen = widget<QTextEdit>(*window, "imageDirList");

        // The power-on banner keeps one screen line per text line (a port notice after it may
        // wrap, as any long text does).
        screen->document()->documentLayout()->documentSize();
        const int bannerLines = machineLooks().value(machine).bootText.count(QLatin1Char('\n'));
        QTextBlock block = screen->document()->firstBlock();
        for (int line = 0; line < bannerLines; ++line, block = block.next())
            QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));

        QCOMPARE(laidOutLines(*screen, QString(columns, QLatin1Char('A'))), 1);
        QVERIFY(screen->document()->firstBlock().layout()->lineAt(0).naturalTextWidth() <=
                screen->viewport()->width());
        QCOMPARE(laidOutLines(*screen, QString(columns + 1, QLatin1Char('A'))), 2);

        QStringList full;
        for (int row = 0; row < rows; ++row)
            full << QString(columns, QLatin1Char('B'));
        screen->setPlainText(full.join(QLatin1Char('\n')));
        QVERIFY(screen->document()->documentLayout()->documentSize().height() <=
                screen->viewport()->height());

        // Each of the machine's pixels is drawn as a whole number of screen pixels, with hard
        // edges.
        const QFontMetricsF metrics(screen->font());
        QVERIFY(screen->font().styleStrategy() & QFont::NoAntialias);
        if (whole) {
            for (const qreal length :
                 {metrics.horizontalAdvance(QLatin1Char('A')), metrics.height()})
                QVERIFY2(length == qRound(length) && qRound(length) % 8 == 0,
                         qPrintable(QString::number(length)));
        }
        // The cursor is a block of one cell in the text colour.
        QCOMPARE(screen->cursorWidth(), qCeil(metrics.horizontalAdvance(QLatin1Char('A'))));
        QCOMPARE(screen->palette().color(QPalette::Text), screenColorsFor(machine, "ccs64").text);
    }

    void theBorderKeepsItsProportion()
    {
        resetStore({{"imageDirectory", images.path()}, {"cbmBorderWidth", 32}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        const auto borderAndFont = [&](const QSize& size) {
            window->resize(size);
            QCoreApplication::processEvents();
            const int left = screen->width() - screen->viewport()->width();
            return qMakePair(left, screen->font().pixelSize());
        };
        const auto small = borderAndFont(QSize(800, 600));
        // Whole multiples of the machine's pixels: the next size up needs a large display.
        const auto large = borderAndFont(QSize(1920, 1080));
        QVERIFY(large.second > small.second);
        // The scaled border must not keep the window from shrinking again.
        QCOMPARE(borderAndFont(QSize(800, 600)), small);
        // Both sides together hold at least a quarter of the border the font size asks for.
        for (const auto& fit : {small, large})
            QVERIFY(fit.first >= 2 * (32 * fit.second / 16) / 4);
    }

    void choosingALookRedrawsThePowerOnText()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        screen->setPlainText(QStringLiteral("0 \"SOME LISTING\""));

        widget<QAction>(*window, "actionPlus_4")->trigger();
        QCOMPARE(screen->toPlainText(), machineLooks().value(QStringLiteral("Plus 4")).bootText);
        widget<QAction>(*window, "actionPlus4")->trigger();
        QVERIFY(screen->styleSheet().startsWith(
            QStringLiteral("background-color: rgb(164,167,162);\ncolor: rgb(0,0,0);\n")));
        QVERIFY(widget<QAction>(*window, "actionPlus4")->isChecked());
        QVERIFY(!widget<QAction>(*window, "actionCcs64")->isChecked());
    }

    // The palette menu offers each table once; a stored name of an earlier version for the
    // default table still gives its colours and checks its entry.
    void paletteMenuOffersDistinctColours()
    {
        resetStore({{"imageDirectory", images.path()}, {"emulatorPalette", "ccs64"}});
        window = openWindow(images.path());
        QSet<QString> shown;
        QList<QVector<QRgb>> tables;
        const QList<QAction*> actions = widget<QMenu>(*window, "menuEmulator_Palette")->actions();
        for (const QAction* action : actions) {
            if (!action->isVisible())
                continue;
            shown.insert(action->text());
            if (action->text() == QStringLiteral("internal"))
                continue;
            const QVector<QRgb> table = palettes().value(action->text());
            QCOMPARE(table.size(), 16);
            QVERIFY2(!tables.contains(table), qPrintable(action->text()));
            tables.append(table);
        }
        QCOMPARE(shown, (QSet<QString>{"internal", "default", "vice", "frodo", "vic20", "plus4"}));
        QVERIFY(widget<QAction>(*window, "actionDefault")->isChecked());
        QCOMPARE(screenColorsFor(QStringLiteral("C 64"), QStringLiteral("ccs64")).background,
                 QColor(0x4040E0));
    }

    // A mount draws the image's listing with the computer ready under it, also when the
    // engine could not read the directory and hands no lines on.
    void mountDrawsTheListingWithReadyUnderIt_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("listing") << true
                                 << QStringList{"0 \"DISK\" 2A", "3 BLOCKS FREE.", "READY.", ""};
        QTest::newRow("unread listing") << false << QStringList{"READY.", ""};
    }
    void mountDrawsTheListingWithReadyUnderIt()
    {
        QFETCH(bool, read);
        QFETCH(QStringList, shown);
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        DirectoryLines listing;
        if (read)
            listing = {{0, "\"DISK\" 2A"}, {3, "BLOCKS FREE."}};

        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("X.D64"), nullptr, listing);

        QCOMPARE(widget<QTextEdit>(*window, "imageDirList")->toPlainText().split('\n'), shown);
        QCOMPARE(widget<QWidget>(*window, "unmountCurrent")->isEnabled(), true);
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("X.D64"));
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindow_screen.moc"
