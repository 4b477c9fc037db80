// Writes log records into the event log's text view in batches, keeping the newest records.
#pragma once

#include "logging/ilogtransport.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QPalette;
class QPlainTextEdit;

// Records arrive one call at a time while the program serves the board; writing each into the
// document at once made every record cost a layout of the view. Queued records are written
// together, at most every flushIntervalMs, in one edit block per batch.
// The view is a plain text view: its block layout drops the oldest records without laying
// out the remaining ones again.
class LogViewWriter : public QObject
{
    Q_OBJECT

public:
    // The view keeps at most this many records; the oldest go in steps of trimStep.
    static constexpr int maxRecords = 10000;
    static constexpr int trimStep = 1000;
    // Records waiting for the next write; when more arrive, the oldest queued ones go first.
    static constexpr int maxQueued = maxRecords;
    static constexpr int flushIntervalMs = 40;
    // Records written per pass of the event loop, so that a burst never holds up a reply long.
    static constexpr int maxBatch = 500;

    explicit LogViewWriter(QPlainTextEdit& view, QObject* parent = nullptr);

    // The three parts of one record, in the logger's order; the message completes it.
    void setTime(const QString& timeText);
    void setLevel(Logging::LogLevel level, const QString& levelText);
    void addMessage(const QString& message);

    // The colours of a record's time and level runs in a view of this palette; the message
    // is drawn in the palette's text colour.
    static QColor levelColor(Logging::LogLevel level, const QPalette& palette);
    static QColor timeColor(const QPalette& palette);

    // Writes every queued record now (before the view is read or saved).
    void flush();
    // Drops the queued records only (pause) or the queue and the view (clear).
    void dropQueued();
    void clear();

signals:
    // Records were written to the view.
    void recordsWritten();

private:
    struct Record
    {
        QString time;
        Logging::LogLevel level = Logging::info;
        QString levelText;
        QString message;
    };

    void writeBatch();
    void write(size_t count);
    void trimOldest();

    QPlainTextEdit& view;
    QTimer flushTimer;
    std::deque<Record> queue;
    Record incoming;
    // The day of the last record written.
    QString shownDay;
};
