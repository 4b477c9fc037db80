// Writes log records into the event log's text view in batches, keeping the newest records.
#include "ui/logviewwriter.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QVector<QColor>& levelColors()
{
    static const QVector<QColor> colors{QColor(Qt::red), QColor(QStringLiteral("orange")),
                                        QColor(Qt::blue), QColor(Qt::darkGreen)};
    return colors;
}

QTextCharFormat runFormat(const QColor& color, int weight)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(weight);
    return format;
}

} // namespace

LogViewWriter::LogViewWriter(QPlainTextEdit& view, QObject* parent) : QObject(parent), view(view)
{
    // Nobody undoes a log record; the history would keep every trimmed record alive.
    view.document()->setUndoRedoEnabled(false);
    flushTimer.setSingleShot(true);
    connect(&flushTimer, &QTimer::timeout, this, &LogViewWriter::writeBatch);
}

void LogViewWriter::setTime(const QString& timeText)
{
    incoming.time = timeText;
}

void LogViewWriter::setLevel(Logging::LogLevel level, const QString& levelText)
{
    incoming.levelColor = levelColors().value(level, QColor(Qt::blue));
    incoming.levelText = levelText;
}

void LogViewWriter::addMessage(const QString& message)
{
    incoming.message = message;
    if (queue.size() >= static_cast<size_t>(maxQueued))
        queue.pop_front();
    queue.push_back(incoming);
    incoming = Record();
    // Not restarted by later records: the oldest queued record waits one interval at most.
    if (!flushTimer.isActive())
        flushTimer.start(flushIntervalMs);
}

void LogViewWriter::flush()
{
    flushTimer.stop();
    write(queue.size());
}

void LogViewWriter::writeBatch()
{
    write(qMin(queue.size(), static_cast<size_t>(maxBatch)));
    // The rest follows once the event loop has served what waits meanwhile.
    if (!queue.empty())
        flushTimer.start(0);
}

void LogViewWriter::write(size_t count)
{
    if (count == 0)
        return;
    QTextCursor cursor(view.document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat timeFormat = runFormat(Qt::darkGray, QFont::Normal);
    const QTextCharFormat messageFormat = runFormat(Qt::darkBlue, QFont::Normal);
    for (size_t i = 0; i < count; ++i) {
        const Record& record = queue.front();
        cursor.insertText(record.time, timeFormat);
        cursor.insertText(QLatin1Char(' ') + record.levelText + QLatin1Char(' '),
                          runFormat(record.levelColor, QFont::Bold));
        cursor.insertText(record.message + QLatin1Char('\n'), messageFormat);
        queue.pop_front();
    }
    trimOldest();
    cursor.endEditBlock();

    // The view follows the newest record, as it did when each record moved its cursor.
    view.moveCursor(QTextCursor::End);
    emit recordsWritten();
}

void LogViewWriter::trimOldest()
{
    QTextDocument* document = view.document();
    // The last block is the empty one after the final newline.
    const int records = document->blockCount() - 1;
    if (records <= maxRecords + trimStep)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(document->findBlockByNumber(records - maxRecords).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void LogViewWriter::dropQueued()
{
    flushTimer.stop();
    queue.clear();
}

void LogViewWriter::clear()
{
    dropQueued();
    view.clear();
}
