// Read-only driver for T64 tape archives: listing, media information, PRG delivery.
#pragma once

#include "drivers/filedriverbase.h"

#include <QByteArray>
#include <QString>

class QIODevice;

#include <array>

class T64 : public FileDriverBase
{
public:
    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    bool mountMemoryImage(const QByteArray& bytes, const QString& label) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool readDirectory(const ListingFilter& filter, Directory& directory) override;
    bool supportsMediaInfo() const override;
    bool sendMediaInfo(ISendLine& out) override;
    bool fopen(const QString& name) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    CbmFileType openedFileType() const override;
    char getc() override;
    int getBytes(char* into, int maxBytes) override;
    bool isEOF() const override;
    bool close() override;
    // A tape from an archive: not even a new image goes into the folder it seems to be in.
    bool isReadOnly() const override { return m_inMemory; }

private:
    using DirSlot = std::array<uchar, 32>;

    bool mountFrom(QIODevice& device, const QString& name);
    bool readArchive(QIODevice& device, const QString& name);
    void seek(qint64 offset);
    uchar readByte();
    qint64 read(uchar* into, qint64 count);
    quint16 slotsToWalk() const;
    void startDirectory();
    bool nextDirEntry(DirSlot& slot);
    void readHeader(Directory& directory);

    // The archive as the mount read it, served from memory: a seek in a buffered file drops
    // the buffer, and each size asked of an open file costs a system call.
    QString m_path;
    bool m_inMemory = false;
    QByteArray m_bytes;
    qint64 m_archiveSize = 0; // the host file's size; m_bytes ends after the last slot's data
    qint64 m_offset = 0;
    bool m_open = false;
    quint16 m_dirSize = 0;
    quint16 m_dirIndex = 0;
    // Slots of the current walk, taken once: asking the file's size per slot costs a system call.
    quint16 m_walkSlots = 0;
    uchar m_loadLow = 0;
    uchar m_loadHigh = 0;
    // -2: load address low byte next, -1: high byte next, from 0: data bytes delivered. Wider
    // than 16 bits, since a file holds up to 65535 data bytes.
    int m_pos = 0;
    quint16 m_fileSize = 0;
    QString m_name;
};
