// The status bar: the board's port and connection, the device number, write protection and
// the mounted image.
#include "ui/statusdisplay.h"

#include "drivers/mediaextensions.h"
#include "session/drivesession.h"
#include "ui/elidedlabel.h"

#include <QFileInfo>
#include <QStatusBar>

namespace {

QLabel* addStatusLabel(QStatusBar& bar, const char* name, int stretch)
{
    // Shortened rather than cut on a narrow display.
    auto* label = new ElidedLabel(&bar);
    label->setObjectName(QString::fromLatin1(name));
    bar.addPermanentWidget(label, stretch);
    return label;
}

// An archive, or an image mounted from one (named by the archive's path and the member's):
// nothing of either can be written.
bool fromArchive(const QString& mountedImage)
{
    for (QString path = mountedImage; !path.isEmpty() && path != QLatin1String("/");
         path = QFileInfo(path).path()) {
        if (MediaExtensions::isArchive(path) && QFileInfo(path).isFile())
            return true;
        if (QFileInfo(path).path() == path)
            break;
    }
    return false;
}

} // namespace

StatusDisplay::StatusDisplay(QStatusBar& bar, DriveSession& drive, QObject* parent)
    : QObject(parent), drive(drive), port(addStatusLabel(bar, "statusPort", 2)),
      device(addStatusLabel(bar, "statusDevice", 0)),
      protection(addStatusLabel(bar, "statusProtection", 0)),
      served(addStatusLabel(bar, "statusImage", 1))
{
    // Told by the link when the state changes, not on every request.
    connect(&drive.link(), &BoardLink::connectionChanged, this, &StatusDisplay::showConnection);
    showConnection();
}

void StatusDisplay::showConnection()
{
    QSerialPort& serial = drive.link().port();
    // A configured port that does not exist is never selected; name it as configured.
    const QString name =
        serial.portName().isEmpty() ? drive.settings().portName : serial.portName();
    if (name.isEmpty())
        port->setText(tr("No port chosen: choose the board's port in Settings"));
    else if (!serial.isOpen())
        port->setText(tr("Port %1: error: %2").arg(name, serial.errorString()));
    else if (drive.link().connected())
        port->setText(tr("Port %1: connected").arg(name));
    else
        port->setText(tr("Port %1: waiting for the board").arg(name));
}

void StatusDisplay::showDrive(const QString& mountedImage, const QString& folder)
{
    const AppSettings& settings = drive.settings();
    device->setText(tr("Device %1").arg(settings.deviceNumber));
    protection->setText(fromArchive(mountedImage)     ? tr("Read-only (archive)")
                        : settings.diskWriteProtected ? tr("Write protected")
                                                      : tr("Writable"));
    served->setText(mountedImage.isEmpty()
                        ? tr("Folder: %1").arg(folder)
                        : tr("Image: %1").arg(QFileInfo(mountedImage).fileName()));
}
