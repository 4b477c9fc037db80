// Writes T64 tape archives from the format's layout, for fixtures no packaged tool can make.
#include "t64builder.h"

namespace TestSupport {

namespace {

// Lays out a tape archive in memory. build() creates a zeroed header and directory, fills them
// through the put helpers, and appends each file's data behind them. The helpers overwrite bytes
// in place, low byte first for numbers, so their target range must already exist.
void putWord(QByteArray& bytes, int at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void putLong(QByteArray& bytes, int at, quint32 value)
{
    putWord(bytes, at, quint16(value & 0xFFFF));
    putWord(bytes, at + 2, quint16(value >> 16));
}

void putPadded(QByteArray& bytes, int at, const QByteArray& text, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[at + i] = i < text.size() ? text[i] : ' ';
}

} // namespace

QByteArray T64Builder::build() const
{
    // slotCount must cover all files, or the slots written below would run past the directory.
    QByteArray archive(headerSize + slotCount * slotSize, '\0');
    putPadded(archive, 0, "C64 tape image file", 32);
    putWord(archive, 0x20, 0x0101); // format version
    putWord(archive, 0x22, quint16(slotCount));
    putWord(archive, 0x24, quint16(files.size()));
    putPadded(archive, 0x28, tapeName, 24);

    for (int i = 0; i < files.size(); ++i) {
        const T64File& file = files.at(i);
        const int slot = headerSize + i * slotSize;
        archive[slot] = 1; // normal tape file
        archive[slot + 1] = char(file.fileType);
        putWord(archive, slot + 2, file.loadAddress);
        // The end address is exclusive: 3 bytes loaded at 0x0801 give 0x0804.
        putWord(archive, slot + 4, quint16(file.loadAddress + file.data.size()));
        // Must be read before the data is appended: with 30 slots the first file starts at 64 + 30
        // * 32 = 1024.
        putLong(archive, slot + 8, quint32(archive.size()));
        putPadded(archive, slot + 16, file.name, 16);
        archive += file.data;
    }
    return archive;
}

} // namespace TestSupport
