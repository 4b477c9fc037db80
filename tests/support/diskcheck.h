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

// An independent consistency walk of a 1541 image of 35 or more tracks: every directory and
// file sector in range and used once, BAM counts matching the bitmaps and every used sector
// marked used. Returns what is wrong, empty when nothing is.
QString d64Fault(const QByteArray& image, int bamTracks);

} // namespace TestSupport
