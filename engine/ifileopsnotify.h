// What the drive engine tells its session: transfers, media changes, and the replies to the board.
#pragma once

#include "engine/openoutcome.h"

#include <QtGlobal>

class FileDriverBase;
class QByteArray;
class QString;
class QStringList;

class IFileOpsNotify
{
public:
    virtual void hostDirectoryChanged(const QString& path) = 0;
    virtual void imageMounted(const QString& imageName, FileDriverBase* driver) = 0;
    virtual void imageUnmounted() = 0;
    virtual void fileLoading(const QString& fileName, qint64 fileSize) = 0;
    virtual void fileSaving(const QString& fileName) = 0;
    virtual void bytesRead(int count) = 0;
    virtual void bytesWritten(int count) = 0;
    virtual void fileClosed(const QString& fileName) = 0;
    virtual bool isWriteProtected() const = 0;
    virtual int deviceNumber() const = 0;
    virtual void setDeviceNumber(int number) = 0;
    virtual void deviceReset() = 0;
    virtual void writeResponse(const QByteArray& bytes) = 0;
    // A SAVE the medium or the host refused, with the DOS code the computer reads.
    virtual void fileSaveRefused(const QString& fileName, int code)
    {
        Q_UNUSED(fileName)
        Q_UNUSED(code)
    }
    // The mounted image's directory changed (a SAVE into it, a DOS command on it).
    virtual void imageChanged(FileDriverBase* driver) { Q_UNUSED(driver) }
    // The computer's LOAD was answered: the name as the computer sent it, the open's
    // outcome and the drive status it left.
    virtual void loadAnswered(const QString& name, OpenOutcome outcome, int status)
    {
        Q_UNUSED(name)
        Q_UNUSED(outcome)
        Q_UNUSED(status)
    }
    // The computer closed a LOAD before its last byte; fileClosed follows.
    virtual void loadBrokenOff() {}
    // A scratch the medium carried out, with the names of the files it removed (none when
    // nothing matched).
    virtual void filesScratched(const QStringList& names) { Q_UNUSED(names) }

protected:
    ~IFileOpsNotify() = default;
};
