// Which entries a host folder shows, for the drive and the window alike.
#include "drivers/folderentries.h"

#include "drivers/hostfilename.h"
#include "drivers/hostfolder.h"

#include <QDir>
#include <QDirIterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

// Sorts the name patterns once into cheap suffix tests and one combined expression, then uses them
// to pick the entries of a host folder. Two scans share nameMatches(): of() goes through Qt and
// shows(), while unreachableFilesOf() reads the raw directory for names Qt would lose. A caller
// that wants every file has to join both results.
FolderEntries::FolderEntries(const QString& nameFilters, bool showDirectories)
    : showDirectories(showDirectories)
{
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[]"));
    QStringList expressions;
    const QStringList patterns = nameFilters.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        // "*.D64" becomes the suffix ".D64", while "A*.D64" and a plain "GAME.PRG" go to the
        // expressions. A lone "*" leaves an empty suffix, which ends every name.
        if (pattern.startsWith(QLatin1Char('*')) && !pattern.mid(1).contains(wildcard))
            suffixes << pattern.mid(1);
        else
            expressions << QRegularExpression::wildcardToRegularExpression(pattern);
    }
    // Taken from the split list, so a filter of nothing but commas also counts as no filter.
    matchAll = patterns.isEmpty();
    if (!expressions.isEmpty())
        others = QRegularExpression(expressions.join(QLatin1Char('|')),
                                    QRegularExpression::CaseInsensitiveOption);
}

QFileInfoList FolderEntries::of(const HostFolder& folder) const
{
    QFileInfoList entries;
    if (folder.current().isEmpty())
        return entries;
    // NoDot drops "." but lets ".." through, which shows() then removes at the top.
    QDir::Filters filters = QDir::Files | QDir::NoDot;
    if (showDirectories)
        filters |= QDir::AllDirs;
    QDirIterator it(folder.current(), filters);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (shows(info, folder))
            entries.append(info);
    }
    return entries;
}

QStringList FolderEntries::unreachableFilesOf(const HostFolder& folder) const
{
    QStringList names;
    if (folder.current().isEmpty())
        return names;
    // The raw directory calls hand over each name's bytes undecoded, and the folder's own path
    // goes through toBytes() for the same reason.
    DIR* dir = ::opendir(HostFileName::toBytes(folder.current()).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Hidden files stay hidden, as QDir leaves them out.
        if (name.startsWith('.') || HostFileName::qtCanReach(name))
            continue;
        // Looked up relative to the open directory by the raw name. An entry that vanished since
        // readdir() fails here and is left out.
        struct stat info
        {
        };
        // Not followed: where a link leads cannot be checked by name.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        const QString text = HostFileName::fromBytes(name);
        if (nameMatches(text))
            names.append(text);
    }
    ::closedir(dir);
    return names;
}

bool FolderEntries::shows(const QFileInfo& entry, const HostFolder& folder) const
{
    // A link that leads out of the served folder is no entry of it: nothing finds it.
    if (entry.isSymLink() && !folder.isInside(entry.absoluteFilePath()))
        return false;
    // Patterns apply to files alone; whether folders come up at all was settled by the filters in
    // of().
    if (!entry.isDir())
        return nameMatches(entry.fileName());
    // The top has no way up.
    return !(folder.atRoot() && entry.fileName() == QLatin1String(".."));
}

bool FolderEntries::nameMatches(const QString& name) const
{
    if (matchAll)
        return true;
    for (const QString& suffix : suffixes) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    // A default expression has an empty pattern, which matches any name. Without the first test a
    // filter of suffixes alone would accept every file.
    return !others.pattern().isEmpty() && others.match(name).hasMatch();
}
