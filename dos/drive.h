// What a DOS command may ask of the drive it runs on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class FileDriverBase;

namespace CBMDos {

class Drive
{
public:
    // The medium in the drive: the host folder, or the image or container mounted from it.
    virtual FileDriverBase& medium() = 0;
    // The medium whose extension fileName carries, or null: what a new image of that name is.
    virtual FileDriverBase* driverForName(const QString& fileName) = 0;
    // The host name a name resolves to in the current folder (the entry it matches, or a new
    // file's name); null (and logged) when that leads out of the image folder.
    virtual QString confinedHostName(const QString& name) const = 0;
    // The absolute host path of a name in the drive's current folder.
    virtual QString hostFilePath(const QString& name) const = 0;
    // Enters a folder or mounts an image, as an open of name on the load channel would; the
    // name of any other file opens nothing (62). The result is the DOS status.
    virtual int changeMedium(const QString& name) = 0;
    // Reads the mounted image again in place; false when there is none to read again.
    virtual bool reinitializeMedium() = 0;
    // Memory cleared, the host folder current, images unmounted; the result is the status the
    // drive then reports.
    virtual int reset() = 0;
    virtual void writeDriveMemory(quint16 address, const QByteArray& data) = 0;
    virtual bool isWriteProtected() const = 0;
    virtual int deviceNumber() const = 0;
    // The drive answers to number from now on.
    virtual void setDeviceNumber(int number) = 0;
    // A scratch removed these files: their count goes into the status text.
    virtual void filesScratched(const QStringList& names) = 0;
    // The disk delta places on in the mounted disk set, past the last back to the first; 62
    // when there is no set. While a file is open the swap waits until it is closed.
    virtual int stepDisk(int delta) = 0;
    // Disk number (from 1) of the mounted set; 62 when there is no such disk.
    virtual int chooseDisk(int number) = 0;
    // The swap list of this name in the current folder becomes the set, its first disk goes
    // in; 62 when there is no such list or it names no disk.
    virtual int mountSwapList(const QString& name) = 0;

protected:
    ~Drive() = default;
};

} // namespace CBMDos
