// A medium's directory as the medium describes it: what the listing writer prints as 1541 lines.
#pragma once

#include "drivers/cbmfile.h"

#include <QByteArray>
#include <QVector>

// A block of a 1541 file holds 254 data bytes; a listing's line number holds up to 65535.
constexpr qint64 blockDataBytes = 254;
constexpr qint64 mostListedBlocks = 65535;

// A file's size as a 1541 counts it: a part block counted whole.
constexpr quint16 blocksOfSize(qint64 bytes)
{
    return quint16(
        qBound<qint64>(0, (bytes + blockDataBytes - 1) / blockDataBytes, mostListedBlocks));
}

// The whole blocks that free space holds.
constexpr quint16 wholeBlocksIn(qint64 bytes)
{
    return quint16(qBound<qint64>(0, bytes / blockDataBytes, mostListedBlocks));
}

struct DirectoryEntry
{
    // The name's bytes as the medium stores them: a shifted space ends the part shown between
    // the quotes, and the rest follows the closing quote.
    QByteArray name;
    CbmFileType type = CbmFileType::Prg;
    // The type shown where no CBM type names it (type None): a host folder, a 1581 partition.
    QByteArray otherType;
    bool closed = true;  // false: the splat mark before the type
    bool locked = false; // the lock mark after the type
    quint16 blocks = 0;
};

Q_DECLARE_TYPEINFO(DirectoryEntry, Q_MOVABLE_TYPE);

struct Directory
{
    // The header's name between the quotes, and what follows its closing quote (a disk's ID
    // and DOS type), as the medium stores them; shifted spaces show as blanks.
    QByteArray name;
    QByteArray id;
    QVector<DirectoryEntry> entries;
    // The closing line: its number and its text; no closing line without a text.
    quint16 blocksFree = 0;
    QByteArray endText;
    // A medium that cannot be read lists this one line instead of everything above.
    QByteArray failure;
};
