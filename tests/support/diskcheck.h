// Checks of a disk image by the third-party tools and by an independent walk of its sectors.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class ISendLine;
class FileDriverBase;

namespace TestSupport {

// cc1541's printout of an image: each entry line from its opening quote on, with the block
// count, and the BLOCKS FREE figure.
struct ToolListing
{
    bool ok = false;
    QList<QPair<int, QString>> entries;
    int blocksFree = -1;
};
ToolListing cc1541Listing(const QString& imagePath);

// An entry line of our listing in cc1541's spelling: PETSCII capitals as lower-case letters,
// shifted letters as capitals, from the opening quote on, trailing blanks dropped.
QString asCc1541Prints(const QString& line);

// The files cbmconvert -d extracts from the image, by their extracted name (name.prg, ...).
QMap<QString, QByteArray> cbmconvertExtract(const QString& imagePath);

// An independent consistency walk of a 1541 image: every directory and file sector in range
// and used once, BAM counts matching the bitmaps and every used sector marked used. The BAM
// of tracks 36 to 40 is checked where extendedBam names its offset in 18/0 (0xC0 SpeedDOS,
// 0xAC DolphinDOS; 0: 35 tracks). Returns what is wrong, empty when nothing is.
QString d64Fault(const QByteArray& image, int extendedBam = 0);

// The names (up to the first shifted space) of the files whose chains reach past track 35,
// which cbmconvert cannot read.
QStringList d64FilesBeyondTrack35(const QByteArray& image);

// The free counts of tracks 36 to 40 in the BAM entries at extendedBam of 18/0.
int extendedBlocksFree(const QByteArray& image, int extendedBam);

} // namespace TestSupport
