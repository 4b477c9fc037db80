// Writes log records into the event log's text view in batches, keeping the newest records.
#include "ui/logviewwriter.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace {

// The hue of each level's run; its lightness is chosen against the view's base colour.
const QVector<QColor>& levelHues()
{
    static const QVector<QColor> hues{QColor(220, 30, 30), QColor(230, 130, 0), QColor(30, 90, 230),
                                      QColor(20, 150, 40)};
    return hues;
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
qreal luminance(const QColor& color)
{
    const auto channel = [](qreal value) {
        return value <= 0.03928 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

qreal contrast(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The colour made lighter or darker, away from base, until it reads as well as body text
// should (a contrast of 4.5); light on a dark theme, dark on a light one.
QColor readableOn(const QColor& color, const QColor& base)
{
    constexpr qreal wanted = 4.5;
    constexpr qreal step = 0.02;
    const bool darkBase = base.lightnessF() < 0.5;
    QColor result = color.toHsl();
    qreal lightness = darkBase ? qMax(result.lightnessF(), 0.6) : qMin(result.lightnessF(), 0.4);
    while (true) {
        result = QColor::fromHslF(color.hslHueF(), color.hslSaturationF(), lightness);
        if (contrast(result, base) >= wanted || lightness <= 0 || lightness >= 1)
            return result.toRgb();
        lightness = qBound<qreal>(0, lightness + (darkBase ? step : -step), 1);
    }
}

// Between the text and the base colour: quieter than a message, still easy to read.
QColor subdued(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    constexpr qreal textShare = 0.65;
    const QColor mixed =
        QColor::fromRgbF(text.redF() * textShare + base.redF() * (1 - textShare),
                         text.greenF() * textShare + base.greenF() * (1 - textShare),
                         text.blueF() * textShare + base.blueF() * (1 - textShare));
    return readableOn(mixed, base);
}

QTextCharFormat runFormat(const QColor& color, int weight)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(weight);
    return format;
}

// A record's stamp ("yyyy-MM-dd hh:mm:ss.zzz") split into its day and its time of day.
QString dayOf(const QString& timeText)
{
    return timeText.section(QLatin1Char(' '), 0, 0);
}

QString timeOfDay(const QString& timeText)
{
    return timeText.section(QLatin1Char(' '), 1);
}

} // namespace

QColor LogViewWriter::levelColor(Logging::LogLevel level, const QPalette& palette)
{
    if (level < 0 || level >= levelHues().size())
        return subdued(palette);
    return readableOn(levelHues().at(level), palette.color(QPalette::Base));
}

QColor LogViewWriter::timeColor(const QPalette& palette)
{
    return subdued(palette);
}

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
    incoming.level = level;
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
    // Colours follow the view's palette, so a dark theme gets light runs; messages take the
    // palette's own text colour.
    const QPalette palette = view.palette();
    const QTextCharFormat timeFormat = runFormat(timeColor(palette), QFont::Normal);
    QTextCharFormat messageFormat;
    messageFormat.setFontWeight(QFont::Normal);
    // A level's colour is searched for step by step: once per batch, not once per record.
    QHash<int, QTextCharFormat> levelFormats;
    const auto levelFormat = [&levelFormats, &palette](Logging::LogLevel level) {
        auto format = levelFormats.find(level);
        if (format == levelFormats.end())
            format = levelFormats.insert(level, runFormat(levelColor(level, palette), QFont::Bold));
        return *format;
    };
    for (size_t i = 0; i < count; ++i) {
        const Record& record = queue.front();
        // Each record shows its time of day; the day stands on a line of its own before the
        // first record of each day.
        const QString day = dayOf(record.time);
        if (day != shownDay) {
            cursor.insertText(day + QLatin1Char('\n'), timeFormat);
            shownDay = day;
        }
        cursor.insertText(timeOfDay(record.time), timeFormat);
        cursor.insertText(QLatin1Char(' ') + record.levelText + QLatin1Char(' '),
                          levelFormat(record.level));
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
    shownDay.clear();
}
