// The fuzz harness's work folder: a fixture tree kept in memory and put back on disk before
// every run, rewriting only what the previous run changed.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <ctime>
#include <vector>

#include <sys/stat.h>

namespace FuzzHarness {

// The names in a folder but "." and ".."; false when it cannot be read. Reads the entries
// straight from the kernel: under ASan, opendir's large buffer costs more than a short run.
bool folderNames(const QByteArray& path, std::vector<QByteArray>& names);

// The whole file into bytes, reusing their storage: a fresh buffer the size of a disk image
// costs the sanitizer's allocator page faults every time. False (and empty) when it cannot be
// read.
bool readWhole(const QByteArray& path, std::vector<char>& bytes);

class WorkArea
{
public:
    // A fresh folder in memory-backed /dev/shm where it exists (unless TMPDIR names another
    // place), else in the temporary folder.
    WorkArea();
    ~WorkArea();
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    // Free of symbolic links, as the current folder reads when it lies inside.
    const QString& path() const { return m_path; }

    // The fixture tree, by paths relative to path(); a folder comes before what it holds.
    void addFolder(const QString& relative);
    void addFile(const QString& relative, const QByteArray& content);

    // Writes a file that is no fixture but each run's own (the input, say) over what the last
    // run left there: a restore keeps it, as long as it is still a file, for the next overwrite,
    // which then writes through the descriptor it kept open when the file is still that one.
    bool overwrite(const QString& relative, const QByteArray& content);

    // Makes the folder hold exactly the fixture tree again: removes whatever is not part of
    // it and rewrites what is missing or changed. False when something cannot be removed or
    // written; failure() names it.
    bool restore();
    const QString& failure() const { return m_failure; }

    // True when the times of a fixture (relative to path(), empty for the work folder itself)
    // prove that nothing changed it since the last restore: a file keeps its content and mode,
    // a folder its entries' names. False when they cannot tell (or it changed).
    bool provenUnchanged(const QString& relative) const;

private:
    struct Entry
    {
        QByteArray path; // absolute, encoded
        bool folder = false;
        bool runFile = false;
        // A run file: the descriptor the last overwrite wrote through, and its file.
        int fd = -1;
        ino_t fdInode = 0;
        // Found in place by the last restore, with its inode in written (a run file).
        bool kept = false;
        QByteArray content;
        std::vector<size_t> children;
        size_t parent = 0;
        struct stat written
        {
        };
        bool present = false;
        // A folder the restore listed or changed: its times are recorded anew.
        bool restamp = false;
    };

    Entry& add(const QString& relative, bool folder, const QByteArray& content);
    bool sweep(Entry& folder, const struct stat& now);
    bool sweepListing(Entry& folder);
    bool keepOrRemove(Entry* expected, const QByteArray& path, const struct stat& now);
    bool untouched(const Entry& entry, const struct stat& now) const;
    bool provenByTime(const struct stat& recorded) const;
    bool sameContent(const Entry& entry) const;
    bool remove(const QByteArray& path, const struct stat& now);
    bool create(Entry& entry);
    bool writeAll(int fd, const QByteArray& content);
    bool fail(const QByteArray& path, const char* what);

    QTemporaryDir m_folder;
    QString m_path;
    // The work folder itself first, then the fixtures in the order they were added.
    std::vector<Entry> m_entries;
    QHash<QByteArray, size_t> m_index;
    // When the last run began: whatever it changed carries a time at least this late.
    timespec m_runStart{};
    QString m_failure;
};

} // namespace FuzzHarness
