// Writes T64 tape archives from the format's layout, for fixtures no packaged tool can make.
#pragma once

#include <QByteArray>
#include <QList>

namespace TestSupport {

struct T64File
{
    QByteArray name; // up to 16 bytes, padded with blanks
    quint16 loadAddress = 0x0801;
    QByteArray data;
    unsigned char fileType = 0x82; // PRG, closed
};

class T64Builder
{
public:
    QByteArray tapeName = "TEST TAPE";
    // Directory slots written; at least the number of files.
    int slotCount = 30;
    QList<T64File> files;

    // The archive: 64-byte header, slotCount 32-byte slots (files first), then the data.
    QByteArray build() const;

    static constexpr int headerSize = 64;
    static constexpr int slotSize = 32;
};

} // namespace TestSupport
