// Sizes of many host files at once, for listings that show one size per entry.
#include "drivers/hostfilesizes.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

namespace {
// Below this many files handing the look-ups to other threads costs more than it saves.
constexpr int parallelFrom = 64;

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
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
