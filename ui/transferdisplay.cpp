// The window's reactions to the drive session: mount label, and the LOAD and SAVE echo with the
// progress display, both shown at display rate rather than per request.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QTimer>

#include <climits>
#include <utility>

namespace {
const QString localFsText = QStringLiteral("None, Local FS: ");
}

void MainWindow::setUpTransferDisplay()
{
    // The label and the bar share their row half and half whatever the label says, so that
    // neither they nor the buttons beside them move as the texts change.
    ui->progressInfoText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->loadProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ui->horizontalLayout_2->setStretchFactor(ui->progressInfoText, 1);
    ui->horizontalLayout_2->setStretchFactor(ui->loadProgress, 1);
    // Kept in the layout while hidden, as it never is now: the row does not reflow.
    QSizePolicy barPolicy = ui->loadProgress->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    ui->loadProgress->setSizePolicy(barPolicy);
}

void MainWindow::hostDirectoryChanged(const QString& path)
{
    // Only the browsed folder moves; the image folder setting stays the user's choice.
    browsedFolder = path;
    if (mountedImage.isEmpty()) {
        ui->nowMounted->setElidedText(localFsText + path);
        showDriveState();
    }
    // The watcher follows the folder so that changes in the new folder refresh the list too.
    watchDirectory(path);
    // Called while a request is served: the list is re-read after the reply.
    scheduleImageListReload(0);
}

void MainWindow::imageMounted(const QString& imageName, const DirectoryLines& listing)
{
    // The listing replaces the screen: what was echoed before it comes first.
    showScreenEcho();
    listingJustShown = true;
    mountedImage = QFileInfo(imageName).absoluteFilePath();
    // One form however the image was mounted: its name, and the whole path as the tool tip.
    ui->nowMounted->setElidedText(QFileInfo(imageName).fileName(), mountedImage);
    showDriveState();
    showListing(listing);
    printOnScreen(QStringLiteral("READY."), false);
    ui->unmountCurrent->setEnabled(true);
    highlightMountedImage();
}

// The screen shows the mounted image's directory as it is after the change.
void MainWindow::imageChanged(const DirectoryLines& listing)
{
    showScreenEcho();
    showListing(listing);
}

void MainWindow::imageUnmounted()
{
    showScreenEcho();
    // The image's listing goes with it; the computer is ready for the folder.
    if (std::exchange(listingOnScreen, false)) {
        ui->imageDirList->clear();
        printOnScreen(QStringLiteral("READY."), false);
    }
    showLocalFolder();
}

void MainWindow::showLocalFolder()
{
    mountedImage.clear();
    ui->nowMounted->setElidedText(localFsText + browsedFolder);
    ui->unmountCurrent->setEnabled(false);
    highlightMountedImage();
    showDriveState();
}

// The computer's screen after a LOAD: the command as typed, the search for what was typed,
// then what the drive answered.
void MainWindow::loadRequested(const QString& name, OpenOutcome outcome)
{
    // A mount's listing has replaced the screen already, READY. under it.
    if (std::exchange(listingJustShown, false))
        return;
    // A simulated listing or failure prints its own texts; a simulated load is echoed.
    if (simulation.isRunning() && outcome != OpenOutcome::File)
        return;
    const QString search = QStringLiteral("LOAD\"%1\",%2\n\nSEARCHING FOR %1\n")
                               .arg(name, QString::number(settings.deviceNumber));
    switch (outcome) {
    case OpenOutcome::File:
        // LOADING follows with the file's size.
        echoOnScreen(search.chopped(1));
        break;
    case OpenOutcome::Directory:
    case OpenOutcome::MediaInfo:
        echoOnScreen(search + QStringLiteral("LOADING\nREADY."));
        break;
    default:
        // Whatever the drive answered, the computer says it found nothing.
        echoOnScreen(search + QStringLiteral("?FILE NOT FOUND  ERROR\nREADY."));
        break;
    }
}

void MainWindow::fileLoading(const QString& fileName, qint64 fileSize)
{
    transfer = {Transfer::Loading, fileName, fileSize, 0};
    transferPhaseChanged = true;
    echoOnScreen(QStringLiteral("LOADING"));
}

void MainWindow::loadGivenUp()
{
    transfer.brokenOff = true;
}

void MainWindow::fileSaving(const QString& fileName)
{
    transfer = {Transfer::Saving, fileName, 0, 0};
    transferPhaseChanged = true;
    echoOnScreen(QStringLiteral("SAVE\"%1\",%2\n\nSAVING %1")
                     .arg(fileName, QString::number(settings.deviceNumber)));
}

void MainWindow::fileSaveRefused(const QString& fileName, int code)
{
    const QString status = StatusTable::text(code);
    transfer = {Transfer::Idle, fileName, 0, 0};
    ui->progressInfoText->setText(tr("SAVE REFUSED: %1 (%2)").arg(fileName, status));
    echoOnScreen(QStringLiteral("SAVE\"%1\",%2\n\n?%3")
                     .arg(fileName, QString::number(settings.deviceNumber), status));
}

void MainWindow::bytesRead(int count)
{
    transfer.bytes += count;
    scheduleTransferDisplay();
}

void MainWindow::bytesWritten(int count)
{
    transfer.bytes += count;
    scheduleTransferDisplay();
}

void MainWindow::fileClosed(const QString& /*fileName*/)
{
    transfer.phase = Transfer::Closed;
    transferPhaseChanged = true;
    echoOnScreen(QStringLiteral("READY."));
}

void MainWindow::echoOnScreen(const QString& text)
{
    pendingEcho.append(text);
    scheduleTransferDisplay();
}

void MainWindow::scheduleTransferDisplay()
{
    // Not restarted by later events: the display lags one interval at most.
    if (!transferDisplayTimer->isActive())
        transferDisplayTimer->start();
}

void MainWindow::showTransfer()
{
    transferDisplayTimer->stop();
    showScreenEcho();
    // Phases that began and ended within one interval are not drawn; the latest one is.
    if (transferPhaseChanged) {
        showTransferPhase();
        transferPhaseChanged = false;
    }
    switch (transfer.phase) {
    case Transfer::Loading:
        ui->loadProgress->setValue(static_cast<int>(qMin(transfer.bytes, transfer.size)));
        if (transfer.bytes > 0)
            ui->progressInfoText->setText(
                tr("LOADING: %1 (%2 bytes)")
                    .arg(transfer.fileName, QString::number(transfer.bytes)));
        break;
    case Transfer::Saving:
        if (transfer.bytes > 0)
            ui->progressInfoText->setText(
                tr("SAVING: %1 (%2 bytes)")
                    .arg(transfer.fileName, QString::number(transfer.bytes)));
        break;
    case Transfer::Closed:
        ui->progressInfoText->setText(
            transfer.brokenOff ? tr("BROKEN OFF: %1 (%2 of %3 bytes)")
                                     .arg(transfer.fileName, QString::number(transfer.bytes),
                                          QString::number(transfer.size))
                               : tr("READY. (%1 %2 bytes)")
                                     .arg(transfer.fileName, QString::number(transfer.bytes)));
        break;
    case Transfer::Idle:
        break;
    }
}

void MainWindow::showScreenEcho()
{
    if (pendingEcho.isEmpty())
        return;
    const QStringList texts = std::exchange(pendingEcho, QStringList());
    for (const QString& text : texts)
        printOnScreen(text, true);
    // Hidden while data moves, as the machine's cursor is.
    setScreenCursorVisible(!transferOpen());
}

void MainWindow::showTransferPhase()
{
    switch (transfer.phase) {
    case Transfer::Loading:
        ui->progressInfoText->clear();
        ui->progressInfoText->setEnabled(true);
        ui->loadProgress->setEnabled(true);
        // A size of 0 gives the range 0 .. 0, which the bar draws as busy.
        ui->loadProgress->setRange(0, static_cast<int>(qMin<qint64>(transfer.size, INT_MAX)));
        ui->loadProgress->setValue(0);
        ui->loadProgress->show();
        break;
    case Transfer::Saving:
        // The computer does not say how much it will save: the bar runs as busy.
        ui->progressInfoText->clear();
        ui->progressInfoText->setEnabled(true);
        ui->loadProgress->setEnabled(true);
        ui->loadProgress->setRange(0, 0);
        ui->loadProgress->show();
        break;
    case Transfer::Closed:
        ui->loadProgress->setEnabled(false);
        ui->loadProgress->show();
        // A load the computer gave up stays where it stopped; every other one ends full.
        if (transfer.brokenOff) {
            ui->loadProgress->setRange(0, static_cast<int>(qMin<qint64>(transfer.size, INT_MAX)));
            ui->loadProgress->setValue(static_cast<int>(qMin(transfer.bytes, transfer.size)));
            break;
        }
        ui->loadProgress->setRange(0, 1);
        ui->loadProgress->setValue(1);
        break;
    case Transfer::Idle:
        break;
    }
}
