// A ZIP, 7z or compressed tar archive served as a read-only folder: its members list as files,
// its folders as DIR, and a member is read into memory only when it is opened.
#pragma once

#include "drivers/filedriverbase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class KArchive;
class KArchiveDirectory;
class KArchiveFile;

class ArchiveFS : public FileDriverBase
{
public:
    // The largest member a LOAD reads: a program of any sane size fits.
    static constexpr qint64 largestProgram = 16 * 1024 * 1024;
    // The largest tar the compressed stream may unpack to, read whole into memory.
    static constexpr qint64 largestTar = 256 * 1024 * 1024;

    ArchiveFS();
    ~ArchiveFS() override;

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool readDirectory(const ListingFilter& filter, Directory& directory) override;
    bool fopen(const QString& name) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    CbmFileType openedFileType() const override;
    bool fileExists(const QString& name) override;
    // Nothing is written into an archive: every change answers 26.
    int renameFile(const QString& oldName, const QString& newName) override;
    int copyFiles(const QStringList& sources, const QString& destination) override;
    int newDisk(const QString& name, const QString& id) override;
    int validateDisk() override;
    bool isReadOnly() const override { return true; }
    char getc() override;
    bool isEOF() const override;
    bool close() override;
    // A folder is entered by its whole name, in any case.
    bool enterFolder(const QString& name) override;
    bool leaveFolder() override;

    // The bytes of the file member the pattern names first in the current folder, checked
    // against its stored size and checksum and bounded by largest; null (and logged) when there
    // is none or it cannot be read whole. name receives the member's name.
    QByteArray readMember(const QString& pattern, qint64 largest, QString& name) const;
    // The archive's host file; empty while none is mounted.
    QString hostPath() const { return m_archive ? m_path : QString(); }
    // The names of the file members of the current folder, in listing order.
    QStringList fileNames() const;
    // The name of the first member the pattern names in the current folder; empty when none.
    QString memberNamed(const QString& pattern) const;

private:
    bool openArchive(const QString& hostPath);
    const KArchiveDirectory* currentDirectory() const;
    // The members of the current folder in listing order: folders first, then by name.
    QStringList listedNames() const;

    // The decompressed tar a compressed tar is read from; it outlives the archive reading it.
    QByteArray m_tarBytes;
    std::unique_ptr<class QBuffer> m_tar;
    std::unique_ptr<KArchive> m_archive;
    QString m_path;
    // The folders entered inside the archive, from its top.
    QStringList m_folders;
    QByteArray m_data;
    qint64 m_pos = 0;
    QString m_name;
};
