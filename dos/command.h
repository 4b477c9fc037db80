// The DOS command family of the command channel: keywords, parser and the helpers commands share.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include "dos/drive.h"

namespace CBMDos {

class Command
{
public:
    // The command's keyword and its aliases, separated by '|', in the order they are tried.
    virtual QString keywords() const = 0;
    // ':' for commands whose keyword must stand alone before the separator, else QChar().
    virtual QChar separator() const { return QChar(); }
    // True for a command that changes the medium in the drive or the files on it: a file open
    // for writing could not survive it, so it is refused (60) until that file's close.
    virtual bool changesMedium() const { return false; }
    // Runs the command; the result is the DOS status code.
    virtual int execute(const QByteArray& params, Drive& drive) = 0;

    // Finds the command that owns the line's keyword and cuts out its parameter bytes.
    static Command* parseCommand(const QByteArray& commandLine, QByteArray& params);

    // The bytes up to the first NUL, each taken as a Latin-1 character.
    static QString textOf(const QByteArray& bytes);
    // False for names that hold DOS punctuation: = " * ? , :
    static bool isPlainName(const QString& name);
    // False for names with a path separator: they would reach a file in another folder.
    static bool staysInFolder(const QString& name);

protected:
    ~Command() = default;

    // False (and logged) for names whose host file (the entry they match, or a new file's)
    // lies outside the image folder, also through a symbolic link.
    static bool staysInImageFolder(const Drive& drive, const QString& name)
    {
        return !drive.confinedHostName(name).isNull();
    }
    // False (and logged) for names a command may not act on where the medium's names are host
    // paths: a path separator or a way out of the image folder. Inside an image a '/' is a
    // character of the name like any other.
    static bool staysOnMedium(Drive& drive, const QString& name);
    // Makes the drive answer to the number from now on (logged).
    static void changeDeviceNumber(Drive& drive, int number);
};

} // namespace CBMDos
