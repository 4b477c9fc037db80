// A text edit that behaves like a Commodore screen editor: Return issues the line under the cursor.
#include "ui/qcmdtextedit.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The circumflex and underscore keys are stored in the private-use area, where the Commodore
// fonts keep the up-arrow and left-arrow glyphs.
constexpr int privateKeyOffset = 0xDFC0;
const QChar storedCircumflex(Qt::Key_AsciiCircum + privateKeyOffset);
const QChar storedUnderscore(Qt::Key_Underscore + privateKeyOffset);

QString commandText(const QString& line)
{
    QString text = line.trimmed();
    text.replace(storedUnderscore, QLatin1Char('_'));
    text.replace(storedCircumflex, QLatin1Char('^'));
    const QByteArray bytes = text.toLatin1().toUpper();
    return QString::fromUtf8(bytes.constData());
}

} // namespace

QCmdTextEdit::QCmdTextEdit(QWidget* parent) : QTextEdit(parent)
{
    QTextCursor cursor = textCursor();
    QTextCharFormat format = cursor.charFormat();
    format.setFontCapitalization(QFont::AllUppercase);
    cursor.setCharFormat(format);
    setTextCursor(cursor);
    setInputMethodHints(Qt::ImhPreferUppercase);
    // Tab and Shift+Tab move on to the next control, as everywhere else in the window.
    setTabChangesFocus(true);
}

void QCmdTextEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
        // Ctrl+Tab types the Tab that Tab itself no longer types.
        if (event->modifiers() & Qt::ControlModifier) {
            insertPlainText(QStringLiteral("\t"));
            return;
        }
        break;
    case Qt::Key_AsciiCircum:
    case Qt::Key_Underscore:
        insertPlainText(QString(QChar(event->key() + privateKeyOffset)));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString command = commandText(textCursor().block().text());
        QTextCursor cursor = textCursor();
        if (cursor.atEnd()) {
            keepLastLines(keptLines - 1);
            QTextEdit::keyPressEvent(event);
        } else {
            cursor.movePosition(QTextCursor::Down);
            cursor.movePosition(QTextCursor::StartOfLine);
            setTextCursor(cursor);
        }
        if (!command.isEmpty())
            emit commandIssued(command);
        return;
    }
    case Qt::Key_Down:
        if (textCursor().atEnd()) {
            QTextCursor cursor = textCursor();
            cursor.insertText(QStringLiteral("\n"));
            cursor.movePosition(QTextCursor::End);
            setTextCursor(cursor);
            keepLastLines(keptLines);
            return;
        }
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

void QCmdTextEdit::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (cursorWidth() <= 1)
        return;
    QRect block = cursorRect();
    block.setWidth(cursorWidth());
    if (!event->rect().intersects(block))
        return;
    QPainter painter(viewport());
    painter.fillRect(block, palette().color(QPalette::Text));
    const int position = textCursor().position();
    const QChar under = document()->characterAt(position);
    if (under.isPrint() && !under.isSpace() && position + 1 < document()->characterCount()) {
        // The character's own background colour, as the screen drew it.
        QTextCursor character(document());
        character.setPosition(position + 1);
        const QBrush background = character.charFormat().background();
        painter.setFont(font());
        painter.setPen(background.style() == Qt::NoBrush ? palette().color(QPalette::Base)
                                                         : background.color());
        painter.drawText(block, Qt::AlignLeft | Qt::AlignTop, QString(under));
    }
}

void QCmdTextEdit::keepLastLines(int maxLines)
{
    const int lines = textCursor().blockNumber() + 1;
    if (lines <= maxLines)
        return;
    // Moving down follows screen lines, so a wrapped block near the top counts several times.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, lines - maxLines);
    cursor.removeSelectedText();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}
