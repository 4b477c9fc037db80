// The text of one directory entry line as a 1541 prints it, for the disk images' listings.
#pragma once

#include "drivers/cbmfile.h"

#include <QByteArray>
#include <QString>

namespace DirectoryLine {

struct Entry
{
    QString name;       // shown between the quotes
    QString afterName;  // shown after the closing quote (a disk name's bytes after a shifted space)
    QString type;       // "PRG", "SEQ", "DIR", ...
    bool closed = true; // false: the splat mark '*' before the type
    bool locked = false; // the lock mark '<' after the type
    quint16 blocks = 0;
};

// The line text after the line number: blanks that keep the opening quote in one column for
// counts up to 999 (one blank always stays), the quoted name, the padding to 16 characters,
// the splat column, the type and the lock column, then one closing blank.
QString text(const Entry& entry);

// Splits a 16-byte stored name at its first shifted space: the part before it is the name, the
// rest (shifted spaces shown as blanks) what a 1541 prints after the closing quote.
void splitStoredName(const QByteArray& stored, Entry& entry);

} // namespace DirectoryLine
