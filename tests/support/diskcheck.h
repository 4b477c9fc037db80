// Checks of a disk image by the third-party tools and by an independent walk of its sectors.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class DiskGeometry;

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

// The BAM layouts the independent checks know, by where their BAM entries lie.
enum class BamLayout
{
    D64,                    // 35 tracks in the BAM
    D64SpeedDos,            // tracks 36 to 40 at 0xC0 of 18/0
    D64DolphinDos,          // tracks 36 to 40 at 0xAC of 18/0
    D71,                    // second side: counts at 0xDD of 18/0, bitmaps in 53/0
    D71CountsBesideBitmaps, // second side: bitmaps in 53/0, counts at 0xDD there (cc1541's)
    D81
};

// An independent consistency walk of an image: every directory and file sector in range and
// used once, BAM counts matching the bitmaps and every used sector marked used. Returns what
// is wrong, empty when nothing is. filesMayShare: two files may use one sector (cross-linked
// chains, which a validate keeps), though none may use a sector twice or the BAM's or
// directory's.
QString diskFault(const QByteArray& image, BamLayout format, bool filesMayShare = false);

// The format whose BAM layout a geometry describes.
BamLayout formatOf(const DiskGeometry& geometry);

// What our BLOCKS FREE adds to cc1541's count: cc1541 leaves out tracks 36 to 40 of a D64
// and counts track 53 of a D71, which a 1571 keeps for itself.
int blocksFreeBeyondCc1541(const QByteArray& image, BamLayout format);

// The names (up to the first shifted space) of the files whose chains reach past track 35,
// which cbmconvert cannot read.
QStringList d64FilesBeyondTrack35(const QByteArray& image);

// SAVE through a driver as the engine does it: the name parsed, open, the bytes, close; the DOS
// code of the outcome.
int saveThroughDriver(FileDriverBase& driver, const QString& name, const QByteArray& data,
                      bool replace = false);

} // namespace TestSupport
