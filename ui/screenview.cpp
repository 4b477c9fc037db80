// The Commodore screen: look menus, style sheet, power-on text, listings, printing and echo.
#include "ui/screenview.h"

#include "drivers/cbmfile.h"
#include "session/appsettings.h"
#include "ui/qcmdtextedit.h"
#include "ui/screengrid.h"
#include "ui/screenlooks.h"

#include <QActionGroup>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

#include <utility>

namespace {

const QChar reverseOn(CbmFile::reverseOn);

QString rgbText(const QColor& color)
{
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

QString marginsText(const QMargins& margins)
{
    return QStringLiteral("%1px %2px %3px %4px")
        .arg(margins.top())
        .arg(margins.right())
        .arg(margins.bottom())
        .arg(margins.left());
}

// The font's glyph for a PETSCII graphics character of the machine's upper-case set, which
// reaches the screen as the Latin-1 character of the same code (0xC1, a spade, would be an
// accented A); other characters stand for themselves. The font keeps the graphics that have
// no Unicode character in its private-use area, in PETSCII order from U+E000. Codes 0xE0-0xFE
// repeat 0xA0-0xBE, and 0xFF is pi, as on the machine. Codes 0x60-0x7F also repeat the shifted
// graphics there, but they stay as they are: host paths in listing lines use those letters.
QChar screenGlyph(QChar c)
{
    // The Commodore-key graphics, then the shifted letters.
    static const QHash<ushort, ushort> graphics{
        {0xA1, 0x258C}, {0xA2, 0x2584}, {0xA3, 0x2594}, {0xA4, 0x2581}, {0xA5, 0x258F},
        {0xA6, 0x2593}, {0xA7, 0x2595}, {0xA8, 0xE00E}, {0xA9, 0x25E4}, {0xAA, 0xE00F},
        {0xAB, 0x2523}, {0xAC, 0x2597}, {0xAD, 0x2517}, {0xAE, 0x2513}, {0xAF, 0x2582},
        {0xB0, 0x250F}, {0xB1, 0x253B}, {0xB2, 0x2533}, {0xB3, 0x252B}, {0xB4, 0x258E},
        {0xB5, 0x258D}, {0xB6, 0xE010}, {0xB7, 0xE011}, {0xB8, 0xE012}, {0xB9, 0x2583},
        {0xBA, 0xE013}, {0xBB, 0x2596}, {0xBC, 0x259D}, {0xBD, 0x251B}, {0xBE, 0x2598},
        {0xBF, 0x259A}, {0xC0, 0x2501}, {0xC1, 0x2660}, {0xC2, 0x2503}, {0xC3, 0xE000},
        {0xC4, 0xE001}, {0xC5, 0xE002}, {0xC6, 0xE003}, {0xC7, 0xE004}, {0xC8, 0xE005},
        {0xC9, 0x256E}, {0xCA, 0x2570}, {0xCB, 0x256F}, {0xCC, 0xE006}, {0xCD, 0x2572},
        {0xCE, 0x2571}, {0xCF, 0xE007}, {0xD0, 0xE008}, {0xD1, 0x25CF}, {0xD2, 0xE009},
        {0xD3, 0x2665}, {0xD4, 0xE00A}, {0xD5, 0x256D}, {0xD6, 0x2573}, {0xD7, 0x25CB},
        {0xD8, 0x2663}, {0xD9, 0xE00B}, {0xDA, 0x2666}, {0xDB, 0x254B}, {0xDC, 0xE00C},
        {0xDD, 0xE00D}, {0xDE, 0x03C0}, {0xDF, 0x25E5}};
    ushort code = c.unicode();
    if (code == 0xFF)
        code = 0xDE;
    else if (code >= 0xE0 && code < 0xFF)
        code -= 0x40;
    const auto glyph = graphics.find(code);
    return glyph == graphics.end() ? QChar(code) : QChar(*glyph);
}

// A run of a screen line and whether it is drawn in reverse video.
struct VideoRun
{
    QString text;
    bool reverse = false;
};

// A line as the machine's screen editor prints it: code 0x12 switches between normal and
// reverse video, except between quotes, where the editor shows a control code as its letter
// reversed (0x12 is a reversed R) and goes on as before.
QList<VideoRun> videoRuns(const QString& line)
{
    QList<VideoRun> runs;
    const auto add = [&runs](QChar c, bool reverse) {
        if (runs.isEmpty() || runs.last().reverse != reverse)
            runs.append({QString(), reverse});
        runs.last().text += c;
    };
    bool reverse = false;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (quoted && c.unicode() < 0x20)
            add(QChar(c.unicode() + 0x40), !reverse);
        else if (c == reverseOn)
            reverse = !reverse;
        else
            add(screenGlyph(c), reverse);
    }
    return runs;
}

} // namespace

ScreenView::ScreenView(QCmdTextEdit& screen, AppSettings& settings, QObject* parent)
    : QObject(parent), screen(screen), settings(settings)
{
    // Typing on the screen keeps the scrollback as printing does.
    screen.setKeptLines(scrollbackRows);
    // Scrolled back, the screen shows whole rows, as the machine's screen does.
    QScrollBar* bar = screen.verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        const int row = rowHeight;
        if (row <= 0 || value == bar->maximum() || value % row == 0)
            return;
        bar->setValue(qMin(bar->maximum(), (value + row / 2) / row * row));
    });
    screen.installEventFilter(this);
}

void ScreenView::offerLooks(QMenu* machines, QMenu* palettes)
{
    const auto makeGroup = [this](QMenu* menu, const QString& current,
                                  void (ScreenView::*choose)(QAction*)) {
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            group->addAction(action);
        connect(group, &QActionGroup::triggered, this, choose);
        for (QAction* action : actions) {
            if (action->text().compare(current, Qt::CaseInsensitive) == 0) {
                action->setChecked(true);
                break;
            }
        }
    };
    makeGroup(machines, settings.cbmMachine, &ScreenView::chooseMachine);
    // Only palettes of their own are offered; a name for the same colours is not.
    const QList<QAction*> paletteActions = palettes->actions();
    for (QAction* action : paletteActions)
        action->setVisible(paletteName(action->text()) == action->text());
    makeGroup(palettes, paletteName(settings.emulatorPalette), &ScreenView::choosePalette);
}

void ScreenView::chooseMachine(QAction* action)
{
    settings.cbmMachine = action->text();
    applyStyle();
}

void ScreenView::choosePalette(QAction* action)
{
    settings.emulatorPalette = action->text();
    applyStyle();
}

ScreenColors ScreenView::shownColors() const
{
    return screenColorsFor(settings.cbmMachine, settings.emulatorPalette);
}

const MachineLook& ScreenView::machineLook() const
{
    const auto look = machineLooks().find(settings.cbmMachine);
    return look == machineLooks().end() ? fallbackMachineLook() : *look;
}

ScreenGrid ScreenView::grid() const
{
    const MachineLook& look = machineLook();
    return ScreenGrid(look.columns, look.rows, look.fontFamily, settings.cbmBorderWidth);
}

void ScreenView::applyStyle()
{
    screen.setLineWrapMode(QTextEdit::FixedColumnWidth);
    screen.setLineWrapColumnOrWidth(machineLook().columns);
    // The machine breaks a long line at the last column, inside a word or not.
    screen.setWordWrapMode(QTextOption::WrapAnywhere);
    screen.document()->setDocumentMargin(0);
    styleSheet.clear();
    refit();
    showPowerOnText();
}

bool ScreenView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        refit();
    if (event->type() == QEvent::KeyPress)
        showEcho();
    return QObject::eventFilter(watched, event);
}

void ScreenView::refit()
{
    const ScreenFit fit = grid().fit(screen.size());
    const ScreenColors colors = shownColors();
    const QString sheet =
        QStringLiteral("background-color: rgb(%1);\ncolor: rgb(%2);\nborder-style: solid;\n"
                       "border-color: %3;\nborder-width: %4;\npadding: %5;\n")
            .arg(rgbText(colors.background), rgbText(colors.text), colors.border.name(),
                 marginsText(fit.border), marginsText(fit.padding));
    // Set as a font rather than in the sheet, which cannot switch antialiasing off.
    if (screen.font() != fit.font)
        screen.setFont(fit.font);
    cellWidth = fit.cellWidth;
    rowHeight = fit.lineHeight;
    screen.verticalScrollBar()->setSingleStep(fit.lineHeight);
    // A resize that keeps the fit must not restyle, which would lay the screen out again.
    if (sheet == styleSheet)
        return;
    styleSheet = sheet;
    const bool cursorShown = screen.cursorWidth() != 0;
    screen.setStyleSheet(sheet);
    setCursorVisible(cursorShown);
    screen.ensureCursorVisible();
}

void ScreenView::showPowerOnText()
{
    const ScreenColors colors = shownColors();
    screen.setTextColor(colors.text);
    screen.setTextBackgroundColor(colors.background);
    screen.setPlainText(machineLook().bootText);
    listingOnScreen = false;
    QTextCursor cursor = screen.textCursor();
    cursor.movePosition(QTextCursor::End);
    screen.setTextCursor(cursor);
    setCursorVisible(true);
}

void ScreenView::showListing(const DirectoryLines& listing)
{
    // The listing replaces the screen: what was echoed before it comes first.
    showEcho();
    const ScreenColors colors = shownColors();
    screen.clear();
    listingOnScreen = true;
    for (const DirectoryLine& line : listing) {
        for (const VideoRun& run : videoRuns(ListingWriter::screenText(line))) {
            screen.setTextColor(run.reverse ? colors.background : colors.text);
            screen.setTextBackgroundColor(run.reverse ? colors.text : colors.background);
            screen.insertPlainText(run.text);
        }
        screen.insertPlainText(QStringLiteral("\n"));
    }
    // The tail of a long listing stays in view, where the machine would have scrolled to.
    screen.ensureCursorVisible();
}

void ScreenView::leaveListing()
{
    showEcho();
    if (std::exchange(listingOnScreen, false)) {
        screen.clear();
        print(QStringLiteral("READY."), false);
    }
}

void ScreenView::print(const QString& text, bool atCursor)
{
    // A transfer's echo still waiting comes before anything printed after it.
    showEcho();
    const ScreenColors colors = shownColors();
    QTextCursor cursor = screen.textCursor();
    if (!atCursor)
        cursor.movePosition(QTextCursor::End);

    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const QStringList lines = text.split(lineBreak);
    for (const QString& line : lines) {
        // The computer's screen is overwritten, not shifted.
        cursor.select(QTextCursor::LineUnderCursor);
        for (const VideoRun& run : videoRuns(line)) {
            QTextCharFormat format = screen.currentCharFormat();
            format.setForeground(QBrush(run.reverse ? colors.background : colors.text));
            format.setBackground(QBrush(run.reverse ? colors.text : colors.background));
            cursor.insertText(run.text, format);
        }

        if (!cursor.atEnd()) {
            cursor.movePosition(QTextCursor::Down);
            cursor.movePosition(QTextCursor::StartOfLine);
            continue;
        }
        cursor.insertText(QStringLiteral("\n"));
        screen.setTextCursor(cursor);
        // Lines scroll off the top of the screen into a scrollback the user can read again
        // (a whole listing), which is capped so that long runs do not grow the document.
        const int lineNumber = cursor.blockNumber() + 1;
        if (lineNumber > scrollbackRows) {
            QTextCursor top(screen.document());
            top.movePosition(QTextCursor::Start);
            top.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                             lineNumber - scrollbackRows);
            top.removeSelectedText();
            cursor.movePosition(QTextCursor::End);
        }
    }
    screen.setTextCursor(cursor);
}

void ScreenView::queueEcho(const QString& text)
{
    pendingEcho.append(text);
}

void ScreenView::showEcho()
{
    if (pendingEcho.isEmpty())
        return;
    const QStringList texts = std::exchange(pendingEcho, QStringList());
    for (const QString& text : texts)
        print(text, true);
    setCursorVisible(!transferOpen);
}

void ScreenView::setTransferOpen(bool open)
{
    transferOpen = open;
}

void ScreenView::setCursorVisible(bool visible)
{
    // A block over one character cell, drawn in the text colour like the machine's cursor.
    screen.setCursorWidth(visible ? cellWidth : 0);
}
