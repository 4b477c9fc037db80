// The window's reactions to the drive engine: mount label, LOAD and SAVE echo, progress display.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QStandardItemModel>

namespace {
const QString localFsText = QStringLiteral("None, Local FS: ");
}

void MainWindow::hostDirectoryChanged(const QString& path)
{
    // Only the browsed folder moves; the image folder setting stays the user's choice.
    browsedFolder = path;
    if (mountedImage.isEmpty()) {
        ui->nowMounted->setText(localFsText + path);
        showDriveState();
    }
    // The watcher follows the folder so that changes in the new folder refresh the list too.
    watchDirectory(path);
    refreshImageList(true);
}

void MainWindow::imageMounted(const QString& imageName, FileDriverBase* driver)
{
    mountedImage = QFileInfo(imageName).absoluteFilePath();
    ui->nowMounted->setText(imageName);
    showDriveState();
    showListing(driver);
    ui->unmountCurrent->setEnabled(true);
    highlightMountedImage();
    ui->imageDirList->setFocus();
}

void MainWindow::imageUnmounted()
{
    ui->imageDirList->clear();
    showLocalFolder();
}

void MainWindow::showLocalFolder()
{
    mountedImage.clear();
    ui->nowMounted->setText(localFsText + browsedFolder);
    ui->unmountCurrent->setEnabled(false);
    highlightMountedImage();
    showDriveState();
}

void MainWindow::fileLoading(const QString& fileName, quint16 fileSize)
{
    transferFileName = fileName;
    ui->progressInfoText->clear();
    ui->progressInfoText->setEnabled(true);
    ui->loadProgress->setEnabled(true);
    ui->loadProgress->setRange(0, fileSize);
    ui->loadProgress->show();
    transferredBytes = 0;
    ui->loadProgress->setValue(0);
    printOnScreen(QStringLiteral("LOAD\"%1\",%2\n\nSEARCHING FOR %1\nLOADING")
                      .arg(fileName, QString::number(settings.deviceNumber)),
                  true);
    setScreenCursorVisible(false);
}

void MainWindow::fileSaving(const QString& fileName)
{
    transferFileName = fileName;
    ui->loadProgress->hide();
    ui->progressInfoText->clear();
    ui->progressInfoText->setEnabled(true);
    printOnScreen(QStringLiteral("SAVE\"%1\",%2\n\nSAVING %1")
                      .arg(fileName, QString::number(settings.deviceNumber)),
                  true);
    transferredBytes = 0;
    setScreenCursorVisible(false);
}

void MainWindow::fileSaveRefused(const QString& fileName, int code)
{
    const QString status = Interface::dosStatusText(code);
    ui->progressInfoText->setText(tr("SAVE REFUSED: %1 (%2)").arg(fileName, status));
    printOnScreen(QStringLiteral("SAVE\"%1\",%2\n\n?%3")
                      .arg(fileName, QString::number(settings.deviceNumber), status),
                  true);
}

void MainWindow::bytesRead(int count)
{
    transferredBytes = static_cast<quint16>(transferredBytes + count);
    ui->loadProgress->setValue(transferredBytes);
    ui->progressInfoText->setText(
        tr("LOADING: %1 (%2 bytes)").arg(transferFileName, QString::number(transferredBytes)));
}

void MainWindow::bytesWritten(int count)
{
    transferredBytes = static_cast<quint16>(transferredBytes + count);
    ui->progressInfoText->setText(
        tr("SAVING: %1 (%2 bytes)").arg(transferFileName, QString::number(transferredBytes)));
}

void MainWindow::fileClosed(const QString& /*fileName*/)
{
    ui->progressInfoText->setText(
        tr("READY. (%1 %2 bytes)").arg(transferFileName, QString::number(transferredBytes)));
    ui->loadProgress->setEnabled(false);
    ui->loadProgress->setValue(0);
    ui->loadProgress->show();
    printOnScreen(QStringLiteral("READY."), true);
    setScreenCursorVisible(true);
}
