// What the drive engine tells its session: transfers, media changes, and the replies to the
// board. Every notification does nothing unless its implementer wants it; only the replies
// must go somewhere.
#pragma once

#include "drivers/devicenumber.h"
#include "drivers/listingwriter.h"
#include "engine/openoutcome.h"

#include <QtGlobal>

class FileDriverBase;
class QByteArray;
class QString;
class QStringList;

class IFileOpsNotify
{
public:
    virtual void writeResponse(const QByteArray& bytes) = 0;

    // What the session's settings say of the drive.
    virtual bool isWriteProtected() const { return false; }
    virtual int deviceNumber() const { return DeviceNumber::standard; }
    virtual void setDeviceNumber(int number) { Q_UNUSED(number) }

    virtual void hostDirectoryChanged(const QString& path) { Q_UNUSED(path) }
    // listing: the image's directory as the mount read it, none when it could not be read.
    virtual void imageMounted(const QString& imageName, FileDriverBase* driver,
                              const DirectoryLines& listing)
    {
        Q_UNUSED(imageName)
        Q_UNUSED(driver)
        Q_UNUSED(listing)
    }
    virtual void imageUnmounted() {}
    // The mounted image's directory changed (a SAVE into it, a DOS command on it); listing as
    // for imageMounted.
    virtual void imageChanged(FileDriverBase* driver, const DirectoryLines& listing)
    {
        Q_UNUSED(driver)
        Q_UNUSED(listing)
    }
    virtual void deviceReset() {}
    // The computer's LOAD was answered: the name as the computer sent it, the open's
    // outcome and the drive status it left.
    virtual void loadAnswered(const QString& name, OpenOutcome outcome, int status)
    {
        Q_UNUSED(name)
        Q_UNUSED(outcome)
        Q_UNUSED(status)
    }
    virtual void fileLoading(const QString& fileName, qint64 fileSize)
    {
        Q_UNUSED(fileName)
        Q_UNUSED(fileSize)
    }
    virtual void fileSaving(const QString& fileName) { Q_UNUSED(fileName) }
    // A SAVE the medium or the host refused, with the DOS code the computer reads.
    virtual void fileSaveRefused(const QString& fileName, int code)
    {
        Q_UNUSED(fileName)
        Q_UNUSED(code)
    }
    virtual void bytesRead(int count) { Q_UNUSED(count) }
    virtual void bytesWritten(int count) { Q_UNUSED(count) }
    // The computer closed a LOAD before its last byte; fileClosed follows.
    virtual void loadBrokenOff() {}
    virtual void fileClosed(const QString& fileName) { Q_UNUSED(fileName) }
    // A scratch the medium carried out, with the names of the files it removed (none when
    // nothing matched).
    virtual void filesScratched(const QStringList& names) { Q_UNUSED(names) }
    // The disk set the mounted image belongs to changed, or its disk did: disk counts from
    // 1; count is 0 while no set is mounted.
    virtual void diskSetChanged(int disk, int count)
    {
        Q_UNUSED(disk)
        Q_UNUSED(count)
    }

protected:
    ~IFileOpsNotify() = default;
};
