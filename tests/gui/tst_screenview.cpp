// The Commodore screen on its own: listings in reverse video and PETSCII graphics, printing on
// a 25-line screen with its scrollback, the cursor, the echo that waits for the display and the
// look tables.
#include "drivers/listingwriter.h"
#include "session/appsettings.h"
#include "ui/qcmdtextedit.h"
#include "ui/screengrid.h"
#include "ui/screenlooks.h"
#include "ui/screenview.h"
#include "ui/startup.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <QtMath>
#include <QtTest>

#include <memory>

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
    }
    // A C 64 screen with room for its 25 rows at twice the machine's pixels.
    void init()
    {
        settings = AppSettings();
        edit = std::make_unique<QCmdTextEdit>();
        screen = edit.get();
        view = std::make_unique<ScreenView>(*edit, settings);
        edit->resize(672, 435);
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        view->applyStyle();
    }
    void cleanup()
    {
        view.reset();
        edit.reset();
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

    void longListingsKeepTheirTailInView()
    {
        DirectoryLines listing;
        for (quint16 i = 0; i < 80; ++i)
            listing.append({i, QStringLiteral("\"FILE %1\" PRG").arg(i).toLatin1()});
        listing.append({500, "BLOCKS FREE."});
        view->showListing(listing);
        QCoreApplication::processEvents();

        QScrollBar* bar = screen->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The whole listing stays to be scrolled back through.
        QCOMPARE(screen->document()->blockCount(), 81 + 1);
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
        settings.emulatorPalette = palette;
        view->applyStyle();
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
        settings.emulatorPalette = QStringLiteral("vice");
        view->applyStyle();
        const DirectoryLines listing = {{quint16(lineNumber), text.toLatin1()},
                                        {3, "BLOCKS FREE."}};

        view->showListing(listing);

        const ScreenColors colors = screenColorsFor(QStringLiteral("C 64"), QStringLiteral("vice"));
        QTextBlock first = screen->document()->firstBlock();
        QCOMPARE(lineRuns(first, colors), runs);
        // The screen's own font draws every character shown.
        const QFontMetrics metrics(screen->font());
        for (const QChar c : first.text())
            QVERIFY2(metrics.inFont(c), qPrintable(QString::number(c.unicode(), 16)));
        QCOMPARE(lineRuns(first.next(), colors), (Runs{{"3 BLOCKS FREE.", false}}));
        QCOMPARE(screen->document()->blockCount(), 3);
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
        settings.cbmMachine = machine;
        view->applyStyle();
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

        view->showListing(listing);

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

    // Printing on a full screen scrolls the top row off into the scrollback, a whole row at a
    // time; the scrollback is capped.
    void printedLinesScrollOffAFullScreen()
    {
        QStringList full;
        for (int i = 1; i <= 25; ++i)
            full << QStringLiteral("LINE %1").arg(i);
        screen->setPlainText(full.join(QLatin1Char('\n')));
        screen->moveCursor(QTextCursor::End);

        // The close of a transfer prints READY. over the cursor line.
        view->queueEcho(QStringLiteral("READY."));
        view->showEcho();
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
        for (int i = 0; i < ScreenView::scrollbackRows + 100; ++i)
            listing.append({quint16(i), "\"ROW\" PRG"});
        view->showListing(listing);
        view->print(QStringLiteral("READY."), false);
        QCOMPARE(screen->document()->blockCount(), ScreenView::scrollbackRows);
        QCOMPARE(screen->document()->lastBlock().previous().text(), QStringLiteral("READY."));
    }

    // Echo waits for the display's tick, and whatever is drawn later comes after it: a print, a
    // listing, a key the user types. The cursor hides while a transfer is open.
    void echoIsDrawnBeforeWhatComesLater_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<bool>("transferOpen");
        QTest::newRow("print") << "print" << false;
        QTest::newRow("print during a transfer") << "print" << true;
        QTest::newRow("listing") << "listing" << false;
        QTest::newRow("typed key") << "key" << true;
    }
    void echoIsDrawnBeforeWhatComesLater()
    {
        QFETCH(QString, later);
        QFETCH(bool, transferOpen);
        screen->clear();
        view->setTransferOpen(transferOpen);
        view->queueEcho(QStringLiteral("SEARCHING FOR X\nLOADING"));
        QVERIFY(!screen->toPlainText().contains(QStringLiteral("LOADING")));
        QVERIFY(screen->cursorWidth() > 0);

        const DirectoryLines listing = {{0, "\"DISK\""}};
        if (later == QLatin1String("print")) {
            view->print(QStringLiteral("READY."), false);
            QCOMPARE(screenLines(*screen).mid(1), (QStringList{"LOADING", "READY.", ""}));
        } else if (later == QLatin1String("listing")) {
            view->showListing(listing);
            QCOMPARE(screen->toPlainText(), QStringLiteral("0 \"DISK\"\n"));
        } else {
            QTest::keyClicks(screen, QStringLiteral("A"));
            QCOMPARE(screenLines(*screen).mid(1), (QStringList{"LOADING", "A"}));
        }
        QCOMPARE(screen->cursorWidth() == 0, transferOpen);
        // Drawn once: nothing is left for the next tick.
        const QString shown = screen->toPlainText();
        view->showEcho();
        QCOMPARE(screen->toPlainText(), shown);
    }

private:
    AppSettings settings;
    std::unique_ptr<QCmdTextEdit> edit;
    QCmdTextEdit* screen = nullptr;
    std::unique_ptr<ScreenView> view;
};

QTEST_MAIN(TestScreenView)
#include "tst_screenview.moc"
