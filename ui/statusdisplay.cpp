// The status bar: the board's port and connection, the device number, write protection and
// the mounted image.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "ui/elidedlabel.h"

#include <QFileInfo>
#include <QStatusBar>

namespace {

QLabel* addStatusLabel(QStatusBar* bar, const char* name, int stretch)
{
    // Shortened rather than cut on a narrow display.
    auto* label = new ElidedLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    bar->addPermanentWidget(label, stretch);
    return label;
}

} // namespace

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    statusPort = addStatusLabel(bar, "statusPort", 2);
    statusDevice = addStatusLabel(bar, "statusDevice", 0);
    statusProtection = addStatusLabel(bar, "statusProtection", 0);
    statusImage = addStatusLabel(bar, "statusImage", 1);
    // Told by the link when the state changes, not on every request.
    connect(&drive.link(), &BoardLink::connectionChanged, this, &MainWindow::showConnectionState);
    showConnectionState();
    showDriveState();
}

void MainWindow::showConnectionState()
{
    QSerialPort& port = drive.link().port();
    // A configured port that does not exist is never selected; name it as configured.
    QString name = port.portName().isEmpty() ? settings.portName : port.portName();
    if (name.isEmpty())
        statusPort->setText(tr("No port chosen: choose the board's port in Settings"));
    else if (!port.isOpen())
        statusPort->setText(tr("Port %1: error: %2").arg(name, port.errorString()));
    else if (drive.link().connected())
        statusPort->setText(tr("Port %1: connected").arg(name));
    else
        statusPort->setText(tr("Port %1: waiting for the board").arg(name));
}

void MainWindow::showDriveState()
{
    statusDevice->setText(tr("Device %1").arg(settings.deviceNumber));
    statusProtection->setText(settings.diskWriteProtected ? tr("Write protected") : tr("Writable"));
    statusImage->setText(mountedImage.isEmpty()
                             ? tr("Folder: %1").arg(browsedFolder)
                             : tr("Image: %1").arg(QFileInfo(mountedImage).fileName()));
}
