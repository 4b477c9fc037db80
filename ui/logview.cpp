// The event log view: records handed to the batching writer, pause, clear, filters and saving.
#include "ui/logview.h"

#include "logging/logger.h"
#include "ui/logfiltersetup.h"
#include "ui/logviewwriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>

LogView::LogView(const LogControls& controls, QObject* parent)
    : QObject(parent), controls(controls), writer(new LogViewWriter(controls.view, this))
{
    connect(writer, &LogViewWriter::recordsWritten, this, &LogView::recordsWritten);
    connect(&controls.pause, &QPushButton::toggled, this, &LogView::pauseToggled);
    connect(&controls.clear, &QPushButton::clicked, this, &LogView::clear);
    connect(&controls.filters, &QPushButton::clicked, this,
            [this] { LogFilterSetup::editLoggerFilters(this->controls.view.window()); });
    connect(&controls.save, &QPushButton::clicked, this,
            [this] { saveFile(tr("Save Log"), tr("Text Files (*.log *.txt)"), false); });
    connect(&controls.saveHtml, &QPushButton::clicked, this,
            [this] { saveFile(tr("Save Log as HTML"), tr("Html Files (*.html *.htm)"), true); });
}

void LogView::appendTime(const QString& timeText)
{
    if (!controls.pause.isChecked())
        writer->setTime(timeText);
}

void LogView::appendLevel(Logging::LogLevel level, const QString& levelText)
{
    if (!controls.pause.isChecked())
        writer->setLevel(level, levelText);
}

void LogView::appendMessage(const QString& message)
{
    if (!controls.pause.isChecked())
        writer->addMessage(message);
}

void LogView::recordsWritten()
{
    if (!controls.view.document()->isEmpty() && !controls.saveHtml.isEnabled())
        setButtonsEnabled(true);
}

void LogView::setButtonsEnabled(bool enabled)
{
    controls.saveHtml.setEnabled(enabled);
    controls.save.setEnabled(enabled);
    controls.clear.setEnabled(enabled);
    // A paused view drops every record, so a disabled pause button could never be released.
    controls.pause.setEnabled(enabled || controls.pause.isChecked());
}

void LogView::pauseToggled(bool paused)
{
    controls.pause.setText(paused ? tr("Resume") : tr("Pause"));
    // Records that arrived before the pause but were not written yet are dropped with it.
    if (paused)
        writer->dropQueued();
}

void LogView::clear()
{
    // The records cannot be brought back: the user confirms first.
    QMessageBox box(QMessageBox::Question, tr("Clear the Event Log?"),
                    tr("Clearing removes every record from the view. Save the log first to keep "
                       "them."),
                    QMessageBox::NoButton, controls.view.window());
    QPushButton* confirm = box.addButton(tr("C&lear"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() != confirm)
        return;
    writer->clear();
    setButtonsEnabled(false);
}

void LogView::saveFile(const QString& caption, const QString& filter, bool asHtml)
{
    // A dated name in the user's documents, not the image folder the program works in.
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                QStringLiteral("korvent-log-%1.%2")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")),
                         asHtml ? QStringLiteral("html") : QStringLiteral("txt")));
    const QString path =
        QFileDialog::getSaveFileName(controls.view.window(), caption, suggested, filter);
    if (path.isEmpty())
        return;

    writer->flush();
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (written) {
        QTextStream out(&file);
        // The HTML export declares UTF-8, so both forms are written in it.
        out.setCodec("UTF-8");
        out << (asHtml ? controls.view.document()->toHtml() : controls.view.toPlainText());
        out.flush();
        written = out.status() == QTextStream::Ok && file.flush();
    }
    if (!written)
        Logging::Log(QStringLiteral("MAIN"), Logging::error,
                     QStringLiteral("Could not write the log file %1: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
}
