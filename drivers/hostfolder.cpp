// The host folder a drive serves: its top, its current folder and the confinement to the top.
#include "drivers/hostfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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

// The canonical path of a folder that can be entered (searched), else empty.
QString enterableFolder(const QString& absolute)
{
    const QFileInfo info(absolute);
    if (!info.isDir() || ::access(QFile::encodeName(absolute).constData(), X_OK) != 0)
        return QString();
    return info.canonicalFilePath();
}
} // namespace

bool HostFolder::serve(const QString& folder)
{
    const QString canonical = enterableFolder(QDir(folder).absolutePath());
    if (canonical.isEmpty())
        return false;
    rootPath = canonical;
    currentPath = canonical;
    return true;
}

bool HostFolder::enter(const QString& folder)
{
    const QString absolute = filePath(folder);
    if (absolute.isNull())
        return false;
    const QString canonical = enterableFolder(absolute);
    if (canonical.isEmpty())
        return false;
    currentPath = canonical;
    return true;
}

bool HostFolder::currentExists() const
{
    return !currentPath.isEmpty() && QFileInfo(currentPath).isDir();
}

QString HostFolder::filePath(const QString& name) const
{
    if (currentPath.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(currentPath).absoluteFilePath(name));
}

bool HostFolder::isInside(const QString& absolutePath) const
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

QString HostFolder::resolve(const QString& name) const
{
    const QString absolute = filePath(name);
    if (absolute.isNull() || !isInside(absolute))
        return QString();
    return QDir(currentPath).relativeFilePath(absolute);
}
