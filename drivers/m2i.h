// The M2I driver: a text index that presents a set of host files as one CBM disk.
#pragma once

#include "drivers/filedriverbase.h"

#include "drivers/hostload.h"
#include "drivers/hostsave.h"
#include <QFile>
#include <QList>
#include <optional>

class HostFolder;

class M2I : public FileDriverBase
{
public:
    M2I() = default;

    // The folder the host files an index names must stay in (through symbolic links too).
    void setConfinement(const HostFolder* confinement);

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool readDirectory(const ListingFilter& filter, Directory& directory) override;
    bool fopen(const QString& name) override;
    int fopenWrite(const QString& name, bool replace, CbmFileType type) override;
    int fopenAppend(const QString& name, CbmFileType type) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    CbmFileType openedFileType() const override;
    bool fileExists(const QString& name) override;
    int renameFile(const QString& oldName, const QString& newName) override;
    int scratchFiles(const ListingFilter& selection, QStringList& removed) override;
    char getc() override;
    int getBytes(char* into, int maxBytes) override;
    bool isEOF() const override;
    bool putc(char c) override;
    bool close() override;
    int saveStatus() const override;
    void cancelSave() override;
    // A new, empty index beside the mounted one (which stays mounted).
    int newDisk(const QString& name, const QString& id) override;
    int createImage(const QString& hostPath, const QString& id) override;

private:
    enum EntryType
    {
        programEntry = 0,
        delEntry = 1,
        hiddenEntry = 2
    };

    struct Entry
    {
        int type = programEntry;
        QString dosName;
        QString cbmName;

        // A hidden entry is listed by no one; the others list as a program or a deleted file.
        CbmFileType cbmType() const
        {
            return type == programEntry ? CbmFileType::Prg : CbmFileType::Del;
        }
        bool operator==(const Entry& other) const
        {
            return type == other.type && dosName == other.dosName && cbmName == other.cbmName;
        }
    };

    bool readIndex();
    // True when the index is mounted, read again first if its file changed.
    bool refreshIfChanged();
    bool parseIndex(const QByteArray& text, const QString& path);
    std::optional<Entry> findEntry(const QString& name, bool wildcards) const;
    std::optional<Entry> findProgram(const QString& pattern) const;
    std::optional<Entry> findFirst(const QString& name, bool wildcards, bool programsOnly) const;
    QString indexFolder() const;
    // The host file of an entry, or a null string (logged) when it leads out of the confinement.
    QString hostPath(const QString& dosName) const;
    QString uniqueDosName(const QString& name) const;
    QByteArray indexText() const;
    // 0, or the DOS code of an index that could not be written (it then stays as it was).
    int writeIndex();
    void closeDataFile();
    int deleteEntry(const Entry& entry);

    QString m_title;
    QList<Entry> m_entries;
    QFile m_indexFile;
    QByteArray m_indexText; // the index file's bytes as last read or written
    HostLoad m_dataFile{QStringLiteral("M2I")};
    // A save goes to a temporary file beside its target; a new entry joins the index only once
    // its file is complete.
    HostSave m_save{QStringLiteral("M2I")};
    std::optional<Entry> m_newEntry;
    QString m_openCbmName;
    const HostFolder* m_confinement = nullptr;
};
