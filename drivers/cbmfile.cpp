// The CBM file type table read by type, by entry byte and for a listing.
#include "drivers/cbmfile.h"

namespace CbmFile {

namespace {
// Looks file types up in typeRows, by row index from an entry byte's low three bits or by
// searching for the type with rowOf.
constexpr int rowCount = int(sizeof(typeRows) / sizeof(typeRows[0]));

constexpr bool indexedByByte()
{
    for (int i = 0; i < rowCount; ++i)
        if (typeRows[i].byte != i)
            return false;
    return true;
}
static_assert(indexedByByte(), "the type table is looked up by entry byte");
} // namespace

CbmFileType typeOfByte(unsigned char byte)
{
    const int bits = byte & typeMask;
    // The mask drops the upper bits: 0x82 gives row 2, PRG. Values 6 and 7 lie beyond the six
    // rows, so 0x87 gives None.
    return bits < rowCount ? typeRows[bits].type : CbmFileType::None;
}

QString typeText(CbmFileType type)
{
    const TypeRow* row = rowOf(type);
    return row ? QString::fromLatin1(row->text) : QString();
}

QString typeTextOfByte(unsigned char byte)
{
    const int bits = byte & typeMask;
    return bits < rowCount ? QString::fromLatin1(typeRows[bits].text) : QStringLiteral("???");
}

QChar typeLetter(CbmFileType type)
{
    const TypeRow* row = rowOf(type);
    return row ? QChar(QLatin1Char(row->letter)) : QChar();
}

} // namespace CbmFile
