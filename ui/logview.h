// The event log view: records handed to the batching writer, pause, clear, filters and saving.
#pragma once

#include "logging/ilogtransport.h"

#include <QObject>

class LogViewWriter;
class QPlainTextEdit;
class QPushButton;

// The view and the buttons of the log dock.
struct LogControls
{
    QPlainTextEdit& view;
    QPushButton& pause;
    QPushButton& clear;
    QPushButton& filters;
    QPushButton& save;
    QPushButton& saveHtml;
};

class LogView : public QObject, public Logging::ILogTransport
{
    Q_OBJECT

public:
    explicit LogView(const LogControls& controls, QObject* parent = nullptr);

    // Logging::ILogTransport: one coloured line per record, none while paused.
    void appendTime(const QString& timeText) override;
    void appendLevel(Logging::LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

private:
    void recordsWritten();
    void setButtonsEnabled(bool enabled);
    void pauseToggled(bool paused);
    void clear();
    void saveFile(const QString& caption, const QString& filter, bool asHtml);

    LogControls controls;
    LogViewWriter* writer = nullptr;
};
