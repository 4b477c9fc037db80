// The host folder driver: the engine's current host folder served as a disk.
#pragma once

#include "drivers/filedriverbase.h"

#include "drivers/foldernameindex.h"
#include "drivers/hostload.h"
#include "drivers/hostnamemap.h"
#include "drivers/hostsave.h"

class HostFolder;

class NativeFS : public FileDriverBase
{
public:
    // Names are taken against the folder's current folder, and may not lead out of its top: a
    // symbolic link that does is neither listed nor found by a name or a pattern. The top's
    // listing has no way up ("..") in it.
    explicit NativeFS(const HostFolder& folder) : m_folder(folder) {}

    void setListingOptions(const QString& nameFilters, bool showDirectories);
    // Whether host names list as a 1541 owner expects them: types from extensions, saved files
    // with their type's extension, sizes in blocks (default); else full names and kilobytes.
    void setHostNamesAsOn1541(bool asOn1541);
    // A scratch moves files to the desktop's trash unless this is set (or there is no trash).
    void setScratchDeletesForGood(bool forGood);

    // What a DOS name leads to in the current folder.
    struct HostName
    {
        // The entry the name matches (the exact host name, else the first entry in listing
        // order whose listed name it is, else the first whose host name equals it regardless of
        // case; a pattern: the first listed file it matches) or, where none does, the name as
        // written, as a new file's; cleaned, and relative to the current folder when confined.
        // Null when a confined name leads out of the top, also through a symbolic link (logged).
        QString name;
        // Whether name is an entry of the folder rather than a new file's name.
        bool exists = false;

        bool refused() const { return name.isNull(); }
    };
    // Whose name it is: the computer's stay inside the top; the PC user's own may lead anywhere.
    enum class Reach
    {
        InsideTop,
        Anywhere
    };
    // The one road from a name to a host file: the match first, then the confinement to the top
    // of what it matched. Every name for the host folder takes it.
    HostName resolveName(const QString& dosName, Reach reach = Reach::InsideTop) const;

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool readDirectory(const ListingFilter& filter, Directory& directory) override;
    bool supportsMediaInfo() const override;
    bool sendMediaInfo(ISendLine& out) override;
    bool fopen(const QString& name) override;
    int fopenWrite(const QString& name, bool replace, CbmFileType type) override;
    // fopenWrite for a name resolveName has already resolved: target is what it gave for name.
    int fopenWriteResolved(HostName target, const QString& name, bool replace, CbmFileType type);
    int fopenAppend(const QString& name, CbmFileType type) override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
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
    bool namesAreHostPaths() const override { return true; }

protected:
    // The host name a new file saved as name gets.
    virtual QString newFileName(const QString& name, CbmFileType type) const
    {
        return m_names.newHostName(name, type);
    }
    // Bytes for the file being saved; false when they could not be stored.
    bool writeSaved(const QByteArray& bytes);
    // The host path of a name in the current folder.
    QString hostFile(const QString& name) const;

    const HostFolder& m_folder;
    HostLoad m_load{QStringLiteral("NATIVEFS")};
    // The open file's name as it was asked for, relative to the current folder.
    QString m_openedName;

private:
    // The entry a name matches, as resolveName describes it; empty when there is none.
    QString matchingEntry(const QString& dosName) const;
    // The entry of the folder that a plain DOS name (no path, no pattern) refers to.
    QString entryNamed(const HostFolder& folder, const QString& dosName) const;
    // The listed files a pattern matches, in listing order.
    QStringList filesMatching(const QString& pattern) const;
    bool removeScratched(const QString& name);
    static bool copyInto(HostSave& target, QFile& input);

    // A save goes to a temporary file beside its target and replaces it only when complete.
    HostSave m_save{QStringLiteral("NATIVEFS")};
    HostNameMap m_names;
    // The current folder's names, kept between lookups; the drive's own changes drop them.
    mutable FolderNameIndex m_index;
    QString m_nameFilters;
    bool m_showDirectories = false;
    bool m_scratchDeletesForGood = false;
};
