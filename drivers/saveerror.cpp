// The DOS code the computer reads for a save the host file system could not complete.
#include "drivers/saveerror.h"

#include "drivers/dosstatus.h"
#include "drivers/hostpath.h"

#include <QFileDevice>

int saveErrorCode(const QFileDevice& file)
{
    if (!HostPath::currentFolderExists())
        return DosStatus::driveNotReady;
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return DosStatus::diskFull;
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return DosStatus::writeProtectOn;
    default:
        return DosStatus::writeError;
    }
}
