// The twenty-two DOS commands of the command channel, each with its keywords and separator.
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
    QChar separator() const override { return QChar(); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Resets the drive: memory cleared, native file system current, images unmounted.
class ResetDrive final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("UJ"); }
    QChar separator() const override { return QChar(); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Rebuilds the current medium's allocation from its files.
class ValidateDisk final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("VALIDATE|V|V0"); }
    QChar separator() const override { return QChar(); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Creates a new empty medium, of another type than the current one if its name says so.
class NewDisk final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("NEW|N|N0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Deletes the files that one or more comma-separated names or patterns match: S:A*,B*.
class Scratch final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("SCRATCH|S|S0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Renames a file of the current medium, the new name first as on a 1541: R:NEW=OLD.
class RenameFile final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("RENAME|R|R0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Concatenates files into a new one: C:DEST=SRC1,SRC2,...
class CopyFiles final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("COPY|C|C0"); }
    QChar separator() const override { return QLatin1Char(':'); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Not implemented: answers 98 whatever its parameters.
class SetPosition final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("POSITION|P"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class BlockRead final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("B-R|U1"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class BlockWrite final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("B-W|U2"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class MemoryRead final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("M-R"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Writes raw bytes into the drive memory image: address low, address high, count, data.
class MemoryWrite final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("M-W"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Not implemented: answers 98 whatever its parameters.
class BufferPointer final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("BUFFER-POINTER|B-P"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class BlockAllocate final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("BLOCK-ALLOCATE|B-A"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class BlockFree final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("BLOCK-FREE|B-F"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class BlockExecute final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("BLOCK-EXECUTE|B-E"); }
    QChar separator() const override { return QLatin1Char(':'); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class MemoryExecute final : public Command
{
public:
    QString keywords() const override
    {
        return QStringLiteral("M-E|USER3|U3|USER4|U4|USER5|U5|USER6|U6|USER7|U7");
    }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class VC20ModeOnOff final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("USERI|UI"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Changes the device number the drive answers to: U0> followed by the number as one byte, or
// as decimal text.
class DeviceAddress final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("U0>"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Enters a folder or mounts an image, with the name rules of an open.
class ChangeDirectory final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("CHDIR|CD"); }
    QChar separator() const override { return QChar(); }
    bool changesMedium() const override { return true; }
    int execute(const QByteArray& params, Interface& engine) override;
};

// Not implemented: answers 98 whatever its parameters.
class MakeDirectory final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("MAKEDIR|MD"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

// Not implemented: answers 98 whatever its parameters.
class RemoveDirectory final : public Command
{
public:
    QString keywords() const override { return QStringLiteral("RMDIR|RD"); }
    QChar separator() const override { return QChar(); }
    int execute(const QByteArray&, Interface&) override { return DosStatus::notImplemented; }
};

} // namespace CBMDos
