// The confinement of host names the board sends to the image folder and the folders below it.
#include "drivers/hostpath.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The path with its deepest existing part replaced by that part's canonical form, so a link
// on the way is followed; empty for a dangling link, whose target cannot be checked.
QString resolvedThroughLinks(const QString& cleanAbsolute)
{
    QString existing = cleanAbsolute;
    QString rest;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists())
            break;
        if (info.isSymLink())
            return QString();
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return cleanAbsolute;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}
} // namespace

void HostPath::setRoot(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    rootPath = canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

bool HostPath::isInside(const QString& absolutePath) const
{
    if (rootPath.isEmpty())
        return false;
    const QString path = resolvedThroughLinks(QDir::cleanPath(absolutePath));
    if (path.isEmpty())
        return false;
    if (path == rootPath)
        return true;
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + '/';
    return path.startsWith(prefix);
}

QString HostPath::resolve(const QString& name) const
{
    const QDir current = QDir::current();
    const QString absolute = QDir::cleanPath(current.absoluteFilePath(name));
    if (!isInside(absolute))
        return QString();
    return current.relativeFilePath(absolute);
}

bool HostPath::currentFolderExists()
{
    const QString current = QDir::currentPath();
    return !current.isEmpty() && QFileInfo(current).isDir();
}
