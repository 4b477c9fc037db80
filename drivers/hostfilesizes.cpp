// Sizes of many host files at once, for listings that show one size per entry.
#include "drivers/hostfilesizes.h"

#include "drivers/hostfilename.h"

#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

#include <vector>

namespace {
// Below this many files handing the look-ups to other threads costs more than it saves.
constexpr int parallelFrom = 64;

struct SizeQuery
{
    const char* path = nullptr;
    qint64 size = 0;
};

// A system call and nothing else: memory a pool thread allocates comes from a malloc arena of
// that thread's own, and glibc keeps the pages of every such arena, so each listing of a large
// folder left the process a little bigger than the one before.
void lookUp(SizeQuery& query)
{
    struct stat status = {};
    query.size = query.path && ::stat(query.path, &status) == 0 ? qint64(status.st_size) : 0;
}
} // namespace

QVector<qint64> hostFileSizes(const QStringList& paths)
{
    // The names as the file system holds them (also those that are not UTF-8, which QFileInfo
    // would miss), held here while the look-ups read them.
    QVector<QByteArray> names;
    names.reserve(paths.size());
    std::vector<SizeQuery> queries(static_cast<size_t>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        names.append(HostFileName::toBytes(paths.at(i)));
        // A name with a NUL in it names no file; the system call would see only its start.
        if (!names.constLast().contains('\0'))
            queries[static_cast<size_t>(i)].path = names.constLast().constData();
    }
    if (paths.size() < parallelFrom) {
        for (SizeQuery& query : queries)
            lookUp(query);
    } else {
        QtConcurrent::blockingMap(queries, lookUp);
    }
    QVector<qint64> sizes;
    sizes.reserve(paths.size());
    for (const SizeQuery& query : queries)
        sizes.append(query.size);
    return sizes;
}
