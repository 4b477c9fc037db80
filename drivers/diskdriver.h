// The driver of every disk image format: listing, delivery and writing on the disk layer.
#pragma once

#include "drivers/diskformat.h"
#include "drivers/diskimage.h"
#include "drivers/filedriverbase.h"

#include <QDateTime>

class DiskDriver : public FileDriverBase
{
public:
    // The format outlives the driver (the descriptions are static).
    explicit DiskDriver(const DiskFormat& format);

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    // Through the same size bounds and checks as a host file's image.
    bool mountMemoryImage(const QByteArray& bytes, const QString& label) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool readDirectory(const ListingFilter& filter, Directory& directory) override;
    bool supportsMediaInfo() const override;
    bool sendMediaInfo(ISendLine& out) override;
    bool fopen(const QString& name) override;
    int fopenWrite(const QString& name, bool replace, CbmFileType type) override;
    int fopenAppend(const QString& name, CbmFileType type) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    CbmFileType openedFileType() const override;
    bool fileExists(const QString& name) override;
    int renameFile(const QString& oldName, const QString& newName) override;
    int copyFiles(const QStringList& sources, const QString& destination) override;
    int scratchFiles(const ListingFilter& selection, QStringList& removed) override;
    char getc() override;
    int getBytes(char* into, int maxBytes) override;
    bool isEOF() const override;
    bool putc(char c) override;
    bool close() override;
    int saveStatus() const override;
    void cancelSave() override;
    int newDisk(const QString& name, const QString& id) override;
    int createImage(const QString& hostName, const QString& id) override;
    int validateDisk() override;
    bool reinitialize() override;
    bool isReadOnly() const override { return m_inMemory; }
    // 0 when the image may be changed now (allocates: the change takes free blocks), else the
    // DOS code that refuses it; reads the image again first when another program changed it.
    int writeRefusal(bool allocates);

    // The sector image as the driver holds it (of a plain format, the host file's content after
    // every change).
    const DiskImage& image() const { return m_image; }

private:
    struct PendingWrite
    {
        DiskImage::Entry entry; // the slot the file gets
        bool replace = false;   // the SAVE asked to replace a file of its name (@), or appends
        int keptBytes = -1;     // an append: the bytes of the old file that data begins with
        bool replacing = false; // the slot holds the old file until the new one is written
        DiskImage::Entry old;
        QByteArray data;
        int capacity = 0;
    };

    // Which file a path names (device and inode), so that a file put in its place is told
    // apart from the one read.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity& other) const
        {
            return device == other.device && inode == other.inode;
        }
    };
    static FileIdentity identityOf(const QString& path);

    bool load();
    bool loadBytes(const QByteArray& bytes);
    void refreshIfChanged();
    void rememberFileState();
    bool hostFileIsTheOneRead() const;
    bool readAgain();
    bool readAgainIfChanged();
    int placeWrite(const QByteArray& storedName, unsigned char type);
    int commitWrite();
    bool commit(const QString& what);
    void revert();
    void discardPendingWrite();
    // 0 when the image may be changed now, else the DOS code that refuses it.
    int changeRefusal(bool allocates);
    // 26, and the log says why: the format is read-only.
    int readOnlyRefusal(const QString& path) const;
    // As writeRefusal, and also the code that refuses a new entry of this name.
    int newNameRefusal(const QString& name, bool allocates);
    bool hostFileWritable() const;
    bool findEntry(const QString& pattern, DiskImage::Entry& found, bool filesOnly) const;
    int createFile(const QByteArray& name, unsigned char type, const QByteArray& data);

    const DiskFormat& m_format;
    const QString& m_facility = m_format.name; // the log's facility
    QString m_path;
    // Mounted from memory: m_path only labels it, and nothing is written.
    bool m_inMemory = false;
    qint64 m_fileSize = -1;
    QDateTime m_fileTime;
    FileIdentity m_fileIdentity;
    DiskImage m_image;
    QByteArray m_saved; // the host file's content, to go back to when a change fails
    QString m_name;
    DiskImage::Entry m_entry;
    QByteArray m_data;
    int m_pos = 0;
    bool m_writing = false;
    PendingWrite m_write;
    int m_saveStatus = 0;
    int m_commitFailure = 0; // the DOS code of the last change that could not be written
};
