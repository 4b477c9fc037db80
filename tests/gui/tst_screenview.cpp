// The Commodore screen: looks and palettes, the look menus, listings in reverse video and the
// 25-line screen of the printed texts.
#include "app/startup.h"
#include "drivers/listingwriter.h"
#include "ui/screengrid.h"
#include "ui/screenlooks.h"
#include "windowfixture.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>

using namespace WindowFixture;

namespace {

// Text and whether it is drawn reversed, per run of one screen line.
using Runs = QList<QPair<QString, bool>>;

Runs lineRuns(const QTextBlock& block, const ScreenColors& colors)
{
    Runs runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        const QColor background = format.background().color();
        const bool reversed = background == colors.text;
        if (!reversed && background != colors.background)
            qWarning("run %s has an unexpected background", qPrintable(it.fragment().text()));
        runs.append({it.fragment().text(), reversed});
    }
    return runs;
}

// How many lines the screen lays text out in.
int laidOutLines(QTextEdit& screen, const QString& text)
{
    screen.setPlainText(text);
    screen.document()->documentLayout()->documentSize();
    return screen.document()->firstBlock().layout()->lineCount();
}

QStringList screenLines(QTextEdit& screen)
{
    return screen.toPlainText().split(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Runs)

class TestScreenView : public QObject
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

    // The next whole multiple of the machine's pixels is taken where the grid fits with a
    // quarter of its border; below a whole multiple the font is as large as fits.
    void fontTakesWholeMultiplesWhereTheyFit_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("pixels");
        // 40 x 25 cells of 16 pixels are 640 x 400; a quarter of the border is 15 a side.
        QTest::newRow("twice, thin border") << QSize(672, 435) << 16;
        QTest::newRow("twice, just") << QSize(670, 430) << 16;
        QTest::newRow("once, one short") << QSize(670, 429) << 8;
        QTest::newRow("three times") << QSize(1200, 800) << 24;
        // At 5 pixels a cell is 6 high: 150 and 2 x 18 of border fit 200; at 6 (7 high) not.
        QTest::newRow("below once") << QSize(300, 200) << 5;
    }
    void fontTakesWholeMultiplesWhereTheyFit()
    {
        QFETCH(QSize, view);
        QFETCH(int, pixels);
        const ScreenFit fit = ScreenGrid(40, 25, QStringLiteral("Pet Me 64"), 60).fit(view);
        QCOMPARE(fit.font.pixelSize(), pixels);
        QVERIFY(fit.border.top() + fit.border.bottom() >= 2 * (60 * pixels / 16) / 4);
        QVERIFY(fit.cellWidth * 40 + fit.border.left() + fit.border.right() <= view.width());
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

    void longListingsKeepTheirTailInView()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        DirectoryLines listing;
        for (quint16 i = 0; i < 80; ++i)
            listing.append({i, QStringLiteral("\"FILE %1\" PRG").arg(i).toLatin1()});
        listing.append({500, "BLOCKS FREE."});
        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("BIG.D64"), nullptr, listing);
        QCoreApplication::processEvents();

        QScrollBar* bar = screen->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The whole listing stays to be scrolled back through, and READY. under it.
        QCOMPARE(screen->document()->blockCount(), 81 + 2);
        const int row = QFontMetrics(screen->font()).lineSpacing();
        QTest::keyClick(screen, Qt::Key_PageUp);
        QVERIFY(bar->value() < bar->maximum());
        QCOMPARE(bar->value() % row, 0);
        const int before = bar->value();
        QWheelEvent wheel(QPointF(10, 10), screen->viewport()->mapToGlobal(QPoint(10, 10)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen->viewport(), &wheel);
        QVERIFY(bar->value() > before);
        // Typing a line keeps the listing's rows to scroll back to.
        screen->moveCursor(QTextCursor::End);
        QTest::keyClick(screen, Qt::Key_Return);
        QCOMPARE(screen->document()->firstBlock().text(), QStringLiteral("0 \"FILE 0\" PRG"));
        // A scroll by pixels lands on the nearest whole row.
        bar->setValue(3 * row + row / 3);
        QCOMPARE(bar->value(), 3 * row);
        bar->setValue(0);
        const QPoint topLeft = screen->viewport()->rect().topLeft() + QPoint(1, 1);
        QCOMPARE(screen->cursorForPosition(topLeft).block().text(),
                 QStringLiteral("0 \"FILE 0\" PRG"));
    }

    // The cursor is a block in the text colour, as the machine draws it (not the background's
    // colour turned inside out).
    void cursorIsABlockInTheTextColour_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::newRow("default") << "default";
        QTest::newRow("vice") << "vice";
        QTest::newRow("internal") << "internal";
    }
    void cursorIsABlockInTheTextColour()
    {
        QFETCH(QString, palette);
        resetStore({{"imageDirectory", images.path()}, {"emulatorPalette", palette}});
        window = openWindow(images.path());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        const ScreenColors colors = screenColorsFor(QStringLiteral("C 64"), palette);
        screen->setFocus();
        QRect block = screen->cursorRect();
        block.setWidth(screen->cursorWidth());
        QVERIFY(block.width() > 1);
        const QImage shot = screen->viewport()->grab().toImage();
        for (const QPoint& point :
             {block.topLeft(), block.center(), block.bottomRight() - QPoint(1, 1)})
            QCOMPARE(QColor(shot.pixel(point)), colors.text);
        // Beside it, the screen's background.
        QCOMPARE(QColor(shot.pixel(block.topRight() + QPoint(2, 0))), colors.background);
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

    void bootTextsOfTheC128()
    {
        const QStringList narrow =
            machineLooks().value(QStringLiteral("C 128")).bootText.split(QLatin1Char('\n'));
        const QStringList wide = machineLooks()
                                     .value(QStringLiteral("C 128 (80 Col)"))
                                     .bootText.split(QLatin1Char('\n'));
        QCOMPARE(narrow.size(), wide.size());
        QCOMPARE(narrow.at(1), QStringLiteral(" COMMODORE BASIC V7.0 122365 BYTES FREE"));
        QCOMPARE(narrow.at(narrow.size() - 2), QStringLiteral("READY."));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(wide.at(i), QString(20, QLatin1Char(' ')) + narrow.at(i));
    }

    void listingLinesSwitchToReverseAtCode12_data()
    {
        QTest::addColumn<int>("lineNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("plain entry")
            << 12 << "  \"GAME\"            PRG" << Runs{{"12   \"GAME\"            PRG", false}};
        QTest::newRow("disk header") << 0 << "\x12\"TEST DISK       \" 2A"
                                     << Runs{{"0 ", false}, {"\"TEST DISK       \" 2A", true}};
        QTest::newRow("two codes") << 1
                                   << "A\x12"
                                      "B\x12"
                                      "C"
                                   << Runs{{"1 A", false}, {"B", true}, {"C", false}};
        QTest::newRow("line number above 32767") << 65535 << "X" << Runs{{"65535 X", false}};
        // Inside the quotes the screen editor shows the code as a reversed R and carries on.
        QTest::newRow("code 12 inside a name")
            << 7
            << "  \"AB\x12"
               "CD\"  PRG"
            << Runs{{"7   \"AB", false}, {"R", true}, {"CD\"  PRG", false}};
        // Shifted letters of the upper-case set are graphics: spade, heart, club, diamond, pi.
        QTest::newRow("PETSCII graphics in a name")
            << 2 << QString::fromLatin1("  \"\xC1\xD3\xD8\xDA\xDE\"  PRG")
            << Runs{{QString::fromUtf8("2   \"\u2660\u2665\u2663\u2666\u03C0\"  PRG"), false}};
        // Commodore-key graphics; 0xE1 repeats 0xA1 and 0xFF is pi again.
        QTest::newRow("Commodore-key graphics and their repeats in a name")
            << 2 << QString::fromLatin1("  \"\xA1\xBA\xC3\xE1\xFF\"  PRG")
            << Runs{{QString::fromUtf8("2   \"\u258C\uE013\uE000\u258C\u03C0\"  PRG"), false}};
        QTest::newRow("code 12 inside the reversed disk name")
            << 0 << "\x12\"DI\x12SK\" 2A"
            << Runs{{"0 ", false}, {"\"DI", true}, {"R", false}, {"SK\" 2A", true}};
    }
    void listingLinesSwitchToReverseAtCode12()
    {
        QFETCH(int, lineNumber);
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        resetStore({{"imageDirectory", images.path()}, {"emulatorPalette", "vice"}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        const DirectoryLines listing = {{quint16(lineNumber), text.toLatin1()},
                                        {3, "BLOCKS FREE."}};

        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("X.D64"), nullptr, listing);

        const ScreenColors colors = screenColorsFor(QStringLiteral("C 64"), QStringLiteral("vice"));
        QTextBlock first = screen->document()->firstBlock();
        QCOMPARE(lineRuns(first, colors), runs);
        // The screen's own font draws every character shown.
        const QFontMetrics metrics(screen->font());
        for (const QChar c : first.text())
            QVERIFY2(metrics.inFont(c), qPrintable(QString::number(c.unicode(), 16)));
        QCOMPARE(lineRuns(first.next(), colors), (Runs{{"3 BLOCKS FREE.", false}}));
        // The computer is ready under the listing.
        QCOMPARE(first.next().next().text(), QStringLiteral("READY."));
        QCOMPARE(screen->document()->blockCount(), 4);
        QCOMPARE(widget<QWidget>(*window, "unmountCurrent")->isEnabled(), true);
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("X.D64"));
    }

    void everyGraphicsCodeInANameDrawsAFontGlyph_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::newRow("40 columns") << "C 64";
        QTest::newRow("VIC 20") << "VIC 20";
        QTest::newRow("80 columns") << "C 128 (80 Col)";
    }
    void everyGraphicsCodeInANameDrawsAFontGlyph()
    {
        QFETCH(QString, machine);
        resetStore({{"imageDirectory", images.path()}, {"cbmMachine", machine}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        // Names of 16 codes each, from 0xA1 to 0xFF without the blanks 0xA0 (it pads names) and
        // 0xE0.
        DirectoryLines listing;
        for (int first = 0xA1; first <= 0xFF; first += 16) {
            QString name;
            for (int code = first; code < first + 16 && code <= 0xFF; ++code) {
                if (code != 0xE0)
                    name += QChar(code);
            }
            listing.append({1, QStringLiteral("  \"%1\"  PRG").arg(name).toLatin1()});
        }

        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("X.D64"), nullptr, listing);

        const QFontMetrics metrics(screen->font());
        QTextBlock block = screen->document()->firstBlock();
        for (int line = 0; line < listing.size(); ++line, block = block.next()) {
            const QString shown = block.text().section(QLatin1Char('"'), 1, 1);
            QCOMPARE(
                shown.size(),
                QString::fromLatin1(listing.at(line).text).section(QLatin1Char('"'), 1, 1).size());
            for (const QChar c : shown) {
                const QByteArray code = QByteArray::number(c.unicode(), 16);
                QVERIFY2(c.unicode() < 0x80 || c.unicode() > 0xFF, code.constData());
                QVERIFY2(metrics.inFont(c), code.constData());
            }
        }
    }

    // The engine hands no lines on for a directory it could not read.
    void unreadListingLeavesOnlyReady()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("X.D64"), nullptr, {});
        QCOMPARE(widget<QTextEdit>(*window, "imageDirList")->toPlainText(),
                 QStringLiteral("READY.\n"));
    }

    // Printing on a full screen scrolls the top row off into the scrollback, a whole row at a
    // time; the scrollback is capped.
    void printedLinesScrollOffAFullScreen()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        QStringList full;
        for (int i = 1; i <= 25; ++i)
            full << QStringLiteral("LINE %1").arg(i);
        screen->setPlainText(full.join(QLatin1Char('\n')));
        screen->moveCursor(QTextCursor::End);

        // The close of a transfer prints READY. over the cursor line.
        static_cast<IFileOpsNotify&>(window->session()).fileClosed(QStringLiteral("X"));
        QTRY_VERIFY(screen->toPlainText().contains(QStringLiteral("READY.")));
        QCoreApplication::processEvents();

        const QStringList lines = screenLines(*screen);
        QCOMPARE(lines.size(), 26);
        QCOMPARE(lines.at(24), QStringLiteral("READY."));
        QCOMPARE(lines.last(), QString());
        QVERIFY(screen->textCursor().atEnd());
        // LINE 1 is scrolled off: the view starts at LINE 2.
        const QPoint topLeft = screen->viewport()->rect().topLeft() + QPoint(1, 1);
        QCOMPARE(screen->cursorForPosition(topLeft).block().text(), QStringLiteral("LINE 2"));

        // A listing longer than the scrollback keeps its newest rows.
        DirectoryLines listing;
        for (int i = 0; i < MainWindow::scrollbackRows + 100; ++i)
            listing.append({quint16(i), "\"ROW\" PRG"});
        static_cast<IFileOpsNotify&>(window->session())
            .imageMounted(QStringLiteral("HUGE.T64"), nullptr, listing);
        QCOMPARE(screen->document()->blockCount(), MainWindow::scrollbackRows);
        QCOMPARE(screen->document()->lastBlock().previous().text(), QStringLiteral("READY."));
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestScreenView)
#include "tst_screenview.moc"
