// The event log dock: records handed to the batching writer, pause, clear and saving the log.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "logging/logger.h"
#include "ui/logviewwriter.h"

#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>

void MainWindow::appendTime(const QString& timeText)
{
    if (!ui->pauseLog->isChecked())
        logWriter->setTime(timeText);
}

void MainWindow::appendLevel(Logging::LogLevel level, const QString& levelText)
{
    if (!ui->pauseLog->isChecked())
        logWriter->setLevel(level, levelText);
}

void MainWindow::appendMessage(const QString& message)
{
    if (!ui->pauseLog->isChecked())
        logWriter->addMessage(message);
}

void MainWindow::onLogRecordsWritten()
{
    if (!ui->log->document()->isEmpty() && !ui->saveHtml->isEnabled())
        setLogButtonsEnabled(true);
}

void MainWindow::setLogButtonsEnabled(bool enabled)
{
    ui->saveHtml->setEnabled(enabled);
    ui->saveLog->setEnabled(enabled);
    ui->clearLog->setEnabled(enabled);
    // A paused view drops every record, so a disabled pause button could never be released.
    ui->pauseLog->setEnabled(enabled || ui->pauseLog->isChecked());
}

void MainWindow::on_pauseLog_toggled(bool checked)
{
    ui->pauseLog->setText(checked ? tr("Resume") : tr("Pause"));
    // Records that arrived before the pause but were not written yet are dropped with it.
    if (checked)
        logWriter->dropQueued();
}

void MainWindow::on_clearLog_clicked()
{
    // The records cannot be brought back: the user confirms first.
    QMessageBox box(QMessageBox::Question, tr("Clear the Event Log?"),
                    tr("Clearing removes every record from the view. Save the log first to keep "
                       "them."),
                    QMessageBox::NoButton, this);
    QPushButton* clear = box.addButton(tr("C&lear"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() != clear)
        return;
    logWriter->clear();
    setLogButtonsEnabled(false);
}

void MainWindow::on_saveLog_clicked()
{
    saveLogFile(tr("Save Log"), tr("Text Files (*.log *.txt)"), false);
}

void MainWindow::on_saveHtml_clicked()
{
    saveLogFile(tr("Save Log as HTML"), tr("Html Files (*.html *.htm)"), true);
}

void MainWindow::saveLogFile(const QString& caption, const QString& filter, bool asHtml)
{
    // A dated name in the user's documents, not the image folder the program works in.
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                QStringLiteral("korvent-log-%1.%2")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")),
                         asHtml ? QStringLiteral("html") : QStringLiteral("txt")));
    const QString path = QFileDialog::getSaveFileName(this, caption, suggested, filter);
    if (path.isEmpty())
        return;

    logWriter->flush();
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (written) {
        QTextStream out(&file);
        // The HTML export declares UTF-8, so both forms are written in it.
        out.setCodec("UTF-8");
        out << (asHtml ? ui->log->document()->toHtml() : ui->log->toPlainText());
        out.flush();
        written = out.status() == QTextStream::Ok && file.flush();
    }
    if (!written)
        Logging::Log(QStringLiteral("MAIN"), Logging::error,
                     QStringLiteral("Could not write the log file %1: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
}
