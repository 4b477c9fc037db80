// Sizes of many host files at once, for listings that show one size per entry.
#include "drivers/hostfilesizes.h"

#include "drivers/hostfilename.h"

#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>
namespace {
// Below this many files handing the look-ups to other threads costs more than it saves.
constexpr int parallelFrom = 64;

// Looked up through the name's bytes: QFileInfo misses a name that is not UTF-8.
qint64 sizeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(HostFileName::toBytes(path).constData(), &info) == 0 ? qint64(info.st_size) : 0;
}
} // namespace

QVector<qint64> hostFileSizes(const QStringList& paths)
{
    if (paths.size() < parallelFrom) {
        QVector<qint64> sizes;
        sizes.reserve(paths.size());
        for (const QString& path : paths)
            sizes.append(sizeOf(path));
        return sizes;
    }
    return QtConcurrent::blockingMapped<QVector<qint64>>(paths, sizeOf);
}
