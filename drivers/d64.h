// Read-only driver for 1541 disk images: directory listing, media information, file delivery.
#pragma once

#include "drivers/filedriverbase.h"

#include <QFile>
#include <array>
#include <bitset>

class D64 : public FileDriverBase
{
public:
    explicit D64(const QString& hostPath = QString());

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool sendListing(ISendLine& out, const ListingFilter& filter) override;
    bool supportsMediaInfo() const override;
    bool sendMediaInfo(ISendLine& out) override;
    bool fopen(const QString& name) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    CbmFileType openedFileType() const override;
    char getc() override;
    bool isEOF() const override;
    bool close() override;

private:
    // Bytes 2 to 31 of a directory entry.
    using DirEntry = std::array<uchar, 30>;
    // Every sector index a link can form: tracks 1 to 40, sector numbers up to 255.
    static constexpr int addressableSectors = 1024;

    uchar readByte();
    void startChain(uchar track, uchar sector);
    void seekToSector(uchar track, uchar sector);
    void followLink();
    uchar lastByteOfSector() const;
    void startDirectory();
    bool nextDirEntry(DirEntry& entry);
    void sendHeader(ISendLine& out);
    static QString entryText(const DirEntry& entry);

    QFile m_file;
    uchar m_pos = 0;
    uchar m_nextTrack = 0;
    uchar m_nextSector = 0;
    DirEntry m_entry{};
    QString m_name;
    // Sectors the current chain has passed: a chain that comes back to one of them loops.
    std::bitset<addressableSectors> m_visited;
};
