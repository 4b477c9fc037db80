// The Commodore screen view: look menus, style sheet, power-on text, listings and screen printing.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "drivers/filedriverbase.h"
#include "ui/screengrid.h"
#include "ui/screenlooks.h"

#include <QActionGroup>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

const QChar reverseOn(0x12);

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

// Pieces of a line between reverse-on codes; odd pieces are drawn in reverse video.
QStringList videoPieces(const QString& line)
{
    return line.split(reverseOn, Qt::SkipEmptyParts);
}

} // namespace

void MainWindow::buildLookMenus()
{
    const auto makeGroup = [this](QMenu* menu, const QString& current,
                                  void (MainWindow::*slot)(QAction*)) {
        auto* group = new QActionGroup(this);
        group->setExclusive(true);
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            group->addAction(action);
        connect(group, &QActionGroup::triggered, this, slot);
        for (QAction* action : actions) {
            if (action->text().compare(current, Qt::CaseInsensitive) == 0) {
                action->setChecked(true);
                break;
            }
        }
    };
    makeGroup(ui->menuMachine, settings.cbmMachine, &MainWindow::onCbmMachineSelected);
    makeGroup(ui->menuEmulator_Palette, settings.emulatorPalette,
              &MainWindow::onDirListColorSelected);
}

void MainWindow::onCbmMachineSelected(QAction* pAction)
{
    settings.cbmMachine = pAction->text();
    applyScreenStyle();
}

void MainWindow::onDirListColorSelected(QAction* pAction)
{
    settings.emulatorPalette = pAction->text();
    applyScreenStyle();
}

ScreenColors MainWindow::screenColors() const
{
    return screenColorsFor(settings.cbmMachine, settings.emulatorPalette);
}

const MachineLook& MainWindow::machineLook() const
{
    const auto look = machineLooks().find(settings.cbmMachine);
    return look == machineLooks().end() ? fallbackMachineLook() : *look;
}

ScreenGrid MainWindow::screenGrid() const
{
    const MachineLook& look = machineLook();
    return ScreenGrid(look.columns, look.rows, look.fontFamily, settings.cbmBorderWidth);
}

void MainWindow::applyScreenStyle()
{
    QCmdTextEdit* screen = ui->imageDirList;
    screen->setLineWrapMode(QTextEdit::FixedColumnWidth);
    screen->setLineWrapColumnOrWidth(machineLook().columns);
    // The machine breaks a long line at the last column, inside a word or not.
    screen->setWordWrapMode(QTextOption::WrapAnywhere);
    screen->document()->setDocumentMargin(0);
    screenStyleSheet.clear();
    fitScreen();
    showPowerOnText();
}

void MainWindow::fitScreen()
{
    const ScreenFit fit = screenGrid().fit(ui->imageDirList->size());
    const ScreenColors colors = screenColors();
    const QString sheet =
        QStringLiteral("background-color: rgb(%1);\ncolor: rgb(%2);\nborder-style: solid;\n"
                       "border-color: %3;\nborder-width: %4;\npadding: %5;\n"
                       "font: %6px \"%7\";\n")
            .arg(rgbText(colors.background), rgbText(colors.text), colors.border.name(),
                 marginsText(fit.border), marginsText(fit.padding),
                 QString::number(fit.font.pixelSize()), fit.font.family());
    screenCellWidth = fit.cellWidth;
    // A resize that keeps the fit must not restyle, which would lay the screen out again.
    if (sheet == screenStyleSheet)
        return;
    screenStyleSheet = sheet;
    const bool cursorShown = ui->imageDirList->cursorWidth() != 0;
    ui->imageDirList->setStyleSheet(sheet);
    setScreenCursorVisible(cursorShown);
    ui->imageDirList->ensureCursorVisible();
}

void MainWindow::deviceReset()
{
    // The engine's reset leaves every image.
    showScreenEcho();
    showPowerOnText();
    showLocalFolder();
}

void MainWindow::showPowerOnText()
{
    const ScreenColors colors = screenColors();
    ui->imageDirList->setTextColor(colors.text);
    ui->imageDirList->setTextBackgroundColor(colors.background);
    ui->imageDirList->setPlainText(machineLook().bootText);
    QTextCursor cursor = ui->imageDirList->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->imageDirList->setTextCursor(cursor);
    setScreenCursorVisible(true);
}

void MainWindow::sendLine(short lineNumber, const QString& text)
{
    listingLines.append(QString::number(lineNumber) + QLatin1Char(' ') + text);
}

void MainWindow::showListing(FileDriverBase* driver)
{
    const ScreenColors colors = screenColors();
    QCmdTextEdit* screen = ui->imageDirList;
    screen->clear();
    listingLines.clear();
    if (driver == nullptr || !driver->supportsListing() || !driver->sendListing(*this, {}))
        return;

    for (const QString& line : qAsConst(listingLines)) {
        const QStringList pieces = videoPieces(line);
        for (int i = 0; i < pieces.size(); ++i) {
            const bool reverse = i % 2 == 1;
            screen->setTextColor(reverse ? colors.background : colors.text);
            screen->setTextBackgroundColor(reverse ? colors.text : colors.background);
            screen->insertPlainText(pieces.at(i));
        }
        screen->insertPlainText(QStringLiteral("\n"));
    }
    listingLines.clear();
    // The tail of a long listing stays in view, where the machine would have scrolled to.
    screen->ensureCursorVisible();
}

void MainWindow::printOnScreen(const QString& text, bool atCursor)
{
    // A transfer's echo still waiting comes before anything printed after it.
    showScreenEcho();
    const ScreenColors colors = screenColors();
    QCmdTextEdit* screen = ui->imageDirList;
    QTextCursor cursor = screen->textCursor();
    if (!atCursor)
        cursor.movePosition(QTextCursor::End);

    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const QStringList lines = text.split(lineBreak);
    for (const QString& line : lines) {
        // The computer's screen is overwritten, not shifted.
        cursor.select(QTextCursor::LineUnderCursor);
        const QStringList pieces = videoPieces(line);
        for (int i = 0; i < pieces.size(); ++i) {
            const bool reverse = i % 2 == 1;
            QTextCharFormat format = screen->currentCharFormat();
            format.setForeground(QBrush(reverse ? colors.background : colors.text));
            format.setBackground(QBrush(reverse ? colors.text : colors.background));
            cursor.insertText(pieces.at(i), format);
        }

        if (!cursor.atEnd()) {
            cursor.movePosition(QTextCursor::Down);
            cursor.movePosition(QTextCursor::StartOfLine);
            continue;
        }
        cursor.insertText(QStringLiteral("\n"));
        screen->setTextCursor(cursor);
        const int lineNumber = cursor.blockNumber() + 1;
        const int screenLines = machineLook().rows;
        if (lineNumber > screenLines) {
            QTextCursor top(screen->document());
            top.movePosition(QTextCursor::Start);
            top.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                             lineNumber - screenLines);
            top.removeSelectedText();
            cursor.movePosition(QTextCursor::End);
        }
    }
    screen->setTextCursor(cursor);
}

void MainWindow::setScreenCursorVisible(bool visible)
{
    // A block over one character cell, drawn in the text colour like the machine's cursor.
    ui->imageDirList->setCursorWidth(visible ? screenCellWidth : 0);
}
