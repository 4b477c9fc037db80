// The fuzz harness's work folder: restores the fixture tree by touching only what changed.
#include "fuzzharnessworkarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FuzzHarness {

namespace {

// Keeps a fixture tree in m_entries and puts it back on disk between runs with few file
// operations. restore() sweeps down from the root, keeping untouched entries and removing the
// others, then creates missing fixtures with parents before children, and last records folder
// times and the moment the next run starts. The next sweep compares against those records to
// decide whether a file must be read or a folder listed. Files written by overwrite() belong to
// the run, so a restore neither compares nor recreates them.
QString workAreaParent()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && memory.isDir() && memory.isWritable())
        return memory.filePath();
    return QDir::tempPath();
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time counts too: a program can set a modification time back, but doing so stamps the
// change time.
bool sameTimes(const struct stat& a, const struct stat& b)
{
    return sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

// Appends to names without clearing it first.
bool folderNames(const QByteArray& path, std::vector<QByteArray>& names)
{
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(dirent64) char buffer[8192];
    ssize_t filled = 0;
    // Each call fills the buffer with several records of varying length, so d_reclen leads to the
    // next one. Zero marks the end of the folder and a negative count an error, which is why only
    // zero is a success below.
    while ((filled = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < filled;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer + offset);
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                names.emplace_back(item->d_name);
            offset += item->d_reclen;
        }
    }
    ::close(fd);
    return filled == 0;
}

bool readWhole(const QByteArray& path, std::vector<char>& bytes)
{
    bytes.clear();
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool ok = fstat(fd, &info) == 0;
    if (ok) {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        ssize_t count = 0;
        // A read may return less than asked, so it goes on from done. A file that shrank since
        // fstat ends the loop with 0, and bytes is cut to what arrived. An empty file never enters
        // the loop and succeeds.
        while (done < bytes.size() &&
               (count = read(fd, bytes.data() + done, bytes.size() - done)) > 0)
            done += size_t(count);
        ok = count >= 0;
        bytes.resize(ok ? done : 0);
    }
    ::close(fd);
    return ok;
}

// m_path is computed from m_folder, so m_folder must stay declared before it. The root becomes
// entry 0, which add() and the lookups rely on when they build absolute paths.
WorkArea::WorkArea()
    : m_folder(workAreaParent() + QStringLiteral("/korvent-fuzz-XXXXXX")),
      m_path(QFileInfo(m_folder.path()).canonicalFilePath())
{
    Entry root;
    root.path = QFile::encodeName(m_path);
    root.folder = true;
    if (m_folder.isValid())
        lstat(root.path.constData(), &root.written);
    m_index.insert(root.path, 0);
    m_entries.push_back(root);
}

// Runs before m_folder is destroyed, so the descriptors are closed before the folder is deleted.
WorkArea::~WorkArea()
{
    for (const Entry& entry : m_entries) {
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
}

void WorkArea::addFolder(const QString& relative)
{
    add(relative, true, QByteArray());
}

void WorkArea::addFile(const QString& relative, const QByteArray& content)
{
    add(relative, false, content);
}

// The parent must have been added already: "a/b" needs "a". This keeps parents ahead of their
// children in m_entries, the order restore() creates them in. Adding may move the vector's
// storage, so a returned reference holds only until the next add.
WorkArea::Entry& WorkArea::add(const QString& relative, bool folder, const QByteArray& content)
{
    Entry entry;
    entry.path = m_entries.front().path + '/' + QFile::encodeName(relative);
    entry.folder = folder;
    entry.content = content;
    const QByteArray parent = entry.path.left(entry.path.lastIndexOf('/'));
    Q_ASSERT(m_index.contains(parent));
    entry.parent = m_index.value(parent);
    m_entries[entry.parent].children.push_back(m_entries.size());
    m_index.insert(entry.path, m_entries.size());
    m_entries.push_back(entry);
    return m_entries.back();
}

// Turns the entry into a run file for good, even if it was added as a fixture. The descriptor
// stays open for the next call.
bool WorkArea::overwrite(const QString& relative, const QByteArray& content)
{
    const auto known =
        m_index.constFind(m_entries.front().path + '/' + QFile::encodeName(relative));
    Entry& entry =
        known == m_index.constEnd() ? add(relative, false, QByteArray()) : m_entries[known.value()];
    entry.runFile = true;
    // Only a file the restore just found in place is surely the one the descriptor holds.
    const bool same = entry.fd >= 0 && entry.kept && entry.written.st_ino == entry.fdInode;
    // Cleared until a restore finds the file again, so a second overwrite without a restore
    // between them opens the path anew.
    entry.kept = false;
    if (!same) {
        if (entry.fd >= 0)
            ::close(entry.fd);
        // Writing over the pages of the last input instead of freeing and allocating them anew.
        entry.fd = open(entry.path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        struct stat info
        {
        };
        if (entry.fd < 0 || fstat(entry.fd, &info) != 0)
            return fail(entry.path, "cannot open");
        entry.fdInode = info.st_ino;
    }
    // The file is not truncated on opening, so the tail is cut afterwards: 4 bytes over an old
    // input of 10 replace the first 4, and ftruncate drops the other 6.
    const bool ok = writeAll(entry.fd, content) && ftruncate(entry.fd, content.size()) == 0;
    return ok || fail(entry.path, "cannot write");
}

bool WorkArea::restore()
{
    for (Entry& entry : m_entries) {
        entry.present = false;
        entry.restamp = false;
        entry.kept = false;
    }
    Entry& root = m_entries.front();
    root.present = true;
    struct stat now
    {
    };
    if (lstat(root.path.constData(), &now) != 0)
        return fail(root.path, "cannot inspect");
    if (!sweep(root, now))
        return false;
    // Children of a removed folder were not reached by the sweep, so they are still not present
    // and are created here after their folder.
    for (Entry& entry : m_entries) {
        if (entry.present || entry.runFile)
            continue;
        if (!create(entry))
            return false;
        entry.restamp = entry.folder;
        // A new entry changes its parent's times, so the parent must be recorded again.
        m_entries[entry.parent].restamp = true;
    }
    // What was removed or created stamped its folder anew; a folder a run changed was listed.
    for (Entry& entry : m_entries) {
        if (entry.restamp && lstat(entry.path.constData(), &entry.written) != 0)
            return fail(entry.path, "cannot inspect");
    }
    // Taken last and from the coarse clock, so that it compares with file times. Before the first
    // restore it is zero, which proves nothing, so the root is listed.
    clock_gettime(CLOCK_REALTIME_COARSE, &m_runStart);
    return true;
}

// Keeps what is untouched in a folder, descending into kept folders, and removes the rest. A
// folder whose times prove that nothing was added, removed or renamed in it is not listed.
bool WorkArea::sweep(Entry& folder, const struct stat& now)
{
    if (!sameTimes(now, folder.written) || !provenByTime(folder.written))
        return sweepListing(folder);
    for (const size_t index : folder.children) {
        Entry& child = m_entries[index];
        struct stat current
        {
        };
        // A missing child is left for restore() to create; a missing run file stays missing until
        // the next overwrite.
        if (lstat(child.path.constData(), &current) != 0) {
            if (errno == ENOENT)
                continue;
            return fail(child.path, "cannot inspect");
        }
        if (!keepOrRemove(&child, child.path, current))
            return false;
        // Removed, it leaves its folder with new times.
        folder.restamp = folder.restamp || !child.present;
    }
    return true;
}

bool WorkArea::sweepListing(Entry& folder)
{
    // The old times no longer prove anything, so they are recorded anew once the folder is
    // complete.
    folder.restamp = true;
    std::vector<QByteArray> names;
    if (!folderNames(folder.path, names))
        return fail(folder.path, "cannot list");

    for (const QByteArray& name : names) {
        const QByteArray path = folder.path + '/' + name;
        struct stat now
        {
        };
        if (lstat(path.constData(), &now) != 0)
            return fail(path, "cannot inspect");
        // A name without an entry is passed on as null and removed.
        const auto expected = m_index.constFind(path);
        if (!keepOrRemove(expected == m_index.constEnd() ? nullptr : &m_entries[expected.value()],
                          path, now))
            return false;
    }
    return true;
}

// Marks the entry present before descending, so restore() creates only what is missing inside it.
bool WorkArea::keepOrRemove(Entry* expected, const QByteArray& path, const struct stat& now)
{
    if (!expected || !untouched(*expected, now))
        return remove(path, now);
    expected->present = true;
    if (expected->runFile) {
        // Gives overwrite() the inode to compare with that of its open descriptor.
        expected->written = now;
        expected->kept = true;
    }
    return !expected->folder || sweep(*expected, now);
}

// Stricter than untouched(): contents are not read, and a run file is never proven.
bool WorkArea::provenUnchanged(const QString& relative) const
{
    const QByteArray root = m_entries.front().path;
    const auto known =
        m_index.constFind(relative.isEmpty() ? root : root + '/' + QFile::encodeName(relative));
    if (known == m_index.constEnd())
        return false;
    const Entry& entry = m_entries[known.value()];
    struct stat now
    {
    };
    return !entry.runFile && lstat(entry.path.constData(), &now) == 0 &&
           (entry.folder ? S_ISDIR(now.st_mode) : S_ISREG(now.st_mode)) &&
           now.st_ino == entry.written.st_ino && now.st_mode == entry.written.st_mode &&
           now.st_size == entry.written.st_size && sameTimes(now, entry.written) &&
           provenByTime(entry.written);
}

bool WorkArea::untouched(const Entry& entry, const struct stat& now) const
{
    if (entry.runFile)
        return S_ISREG(now.st_mode);
    const struct stat& then = entry.written;
    if ((entry.folder ? !S_ISDIR(now.st_mode) : !S_ISREG(now.st_mode)) ||
        now.st_ino != then.st_ino || now.st_mode != then.st_mode)
        return false;
    // A folder with other times is still the same folder; sweep() then decides whether to list it.
    if (entry.folder)
        return true;
    if (now.st_size != then.st_size || !sameTimes(now, then))
        return false;
    // Reads the file only when equal times fall in or after the tick of the run's start. Its
    // record is left alone, so a later run start can prove it without reading.
    return provenByTime(then) || sameContent(entry);
}

// File times come from a coarse clock, so a change made within the tick in which an entry was
// recorded can leave its times as they were: only times older than the last run's start prove
// that the run left the entry alone.
bool WorkArea::provenByTime(const struct stat& recorded) const
{
    return earlier(recorded.st_mtim, m_runStart) && earlier(recorded.st_ctim, m_runStart);
}

bool WorkArea::sameContent(const Entry& entry) const
{
    // Static, so the storage is reused from one comparison to the next.
    static std::vector<char> bytes;
    return readWhole(entry.path, bytes) && bytes.size() == size_t(entry.content.size()) &&
           std::equal(bytes.begin(), bytes.end(), entry.content.constBegin());
}

bool WorkArea::remove(const QByteArray& path, const struct stat& now)
{
    // The mode comes from lstat, so a symbolic link to a folder is unlinked and its target left
    // alone.
    const bool removed = S_ISDIR(now.st_mode) ? QDir(QFile::decodeName(path)).removeRecursively()
                                              : unlink(path.constData()) == 0;
    return removed || fail(path, "cannot remove");
}

bool WorkArea::create(Entry& entry)
{
    const char* path = entry.path.constData();
    if (entry.folder)
        return mkdir(path, 0777) == 0 || fail(entry.path, "cannot create");
    // O_EXCL makes this fail if anything still stands at the path, rather than write into it.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(entry.path, "cannot create");
    const bool ok = writeAll(fd, entry.content) && fstat(fd, &entry.written) == 0;
    ::close(fd);
    return ok || fail(entry.path, "cannot write");
}

// From the file's start, wherever the descriptor stands.
bool WorkArea::writeAll(int fd, const QByteArray& content)
{
    // Continues after a short write: if 6 of 10 bytes went out, the next call writes 4 at offset
    // 6. Empty content succeeds without a write.
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t count =
            pwrite(fd, content.constData() + done, size_t(content.size() - done), off_t(done));
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// Returns false so that callers can record the failure and return in one expression.
bool WorkArea::fail(const QByteArray& path, const char* what)
{
    m_failure = QStringLiteral("%1 %2").arg(QLatin1String(what), QFile::decodeName(path));
    return false;
}

} // namespace FuzzHarness
