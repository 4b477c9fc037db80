// The twenty-three DOS commands of the command channel, each with its keywords and separator.
#pragma once

#include "dos/command.h"
#include "drivers/dosstatus.h"

namespace CBMDos {

// Initializes the drive: a disk image is read again from its host file and stays in the drive;
// on any other medium the drive resets as for UJ.
class InitDrive final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("INITIALIZE|I|I0"); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Resets the drive: memory cleared, native file system current, images unmounted.
class ResetDrive final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("UJ"); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Rebuilds the current medium's allocation from its files.
class ValidateDisk final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("VALIDATE|V|V0"); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Creates a new empty medium, of another type than the current one if its name says so.
class NewDisk final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("NEW|N|N0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Deletes the files that one or more comma-separated names or patterns match: S:A*,B*.
class Scratch final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("SCRATCH|S|S0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Renames a file of the current medium, the new name first as on a 1541: R:NEW=OLD.
class RenameFile final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("RENAME|R|R0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Concatenates files into a new one: C:DEST=SRC1,SRC2,...
class CopyFiles final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("COPY|C|C0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Writes raw bytes into the drive memory image: address low, address high, count, data.
class MemoryWrite final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("M-W"); }
    int execute(const QByteArray& params, Drive& drive) override;
};

// A 1541 command this drive does not carry out: it answers 98 whatever its parameters.
class NotImplemented final : public Command
{
public:
    NotImplemented(const char* keywords, QChar separator)
        : m_keywords(QString::fromLatin1(keywords)), m_separator(separator)
    {
    }
    QString keywords() const override { return m_keywords; }
    QChar separator() const override { return m_separator; }
    int execute(const QByteArray&, Drive&) override { return DosStatus::notImplemented; }

private:
    QString m_keywords;
    QChar m_separator;
};

// Changes the device number the drive answers to: U0> followed by the number as one byte, or
// as decimal text.
class DeviceAddress final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("U0>"); }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Enters a folder or mounts an image, with the name rules of an open.
class ChangeDirectory final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("CHDIR|CD"); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Drive& drive) override;
};

// Changes the disk of the mounted set: XS:+ the next, XS:- the previous, XS:N disk N, XS:NAME
// the swap list NAME (or NAME.LST). A file open on a data channel keeps its disk until closed.
class SwapDisk final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("XS"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray& params, Drive& drive) override;
};

} // namespace CBMDos
