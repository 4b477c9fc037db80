// What every CBM medium shares: the 16-byte name, its padding, and the file types with the
// text, letter and entry byte each has.
#pragma once

#include <QChar>
#include <QString>

// The CBM file types; None where a medium keeps no type (host folders, folders in a listing).
enum class CbmFileType
{
    None,
    Del,
    Seq,
    Prg,
    Usr,
    Rel
};

namespace CbmFile {

constexpr int nameLength = 16;               // a file or disk name as a 1541 stores it
constexpr unsigned char shiftedSpace = 0xA0; // pads a stored name to its field
constexpr char reverseOn = 0x12;             // the code that starts a listing's header line

// A directory entry's type byte (its low three bits), where it names a type.
constexpr unsigned char typeMask = 0x07;
constexpr unsigned char partitionByte = 5; // a 1581 partition: consecutive sectors, no chain

struct TypeRow
{
    CbmFileType type;
    unsigned char byte; // the entry's type bits
    char letter;        // in a listing's "=T" filter
    const char* text;   // in a directory line
};

// Indexed by the type byte.
constexpr TypeRow typeRows[] = {
    {CbmFileType::Del, 0, 'D', "DEL"}, {CbmFileType::Seq, 1, 'S', "SEQ"},
    {CbmFileType::Prg, 2, 'P', "PRG"}, {CbmFileType::Usr, 3, 'U', "USR"},
    {CbmFileType::Rel, 4, 'R', "REL"}, {CbmFileType::None, partitionByte, '\0', "CBM"},
};

constexpr const TypeRow* rowOf(CbmFileType type)
{
    for (const TypeRow& row : typeRows)
        if (row.type == type && type != CbmFileType::None)
            return &row;
    return nullptr;
}

// The entry byte of a type; a type must be given.
constexpr unsigned char typeByte(CbmFileType type)
{
    return rowOf(type)->byte;
}

// The type an entry byte names; None for a partition and for bytes beyond the table.
CbmFileType typeOfByte(unsigned char byte);
// "PRG" for PRG; empty for None.
QString typeText(CbmFileType type);
// The text a listing shows for an entry byte: "CBM" for a partition, "???" beyond the table.
QString typeTextOfByte(unsigned char byte);
// 'P' for PRG; null for None.
QChar typeLetter(CbmFileType type);

} // namespace CbmFile
