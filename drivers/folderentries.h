// Which entries a host folder shows: one rule for the drive's listing, its name lookups and
// patterns, and the window's browser.
#pragma once

#include <QFileInfoList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class HostFolder;

class FolderEntries
{
public:
    // nameFilters: comma-separated host name patterns ("*.D64,*.PRG"), matched in any case;
    // none: every file. Folders are shown only with showDirectories, whatever the patterns say.
    FolderEntries(const QString& nameFilters, bool showDirectories);

    // The entries of the folder's current folder, in no particular order: the files the
    // patterns match, the folders when they are shown and with them the way up ("..") except
    // at the top; never a symbolic link that leads out of the top.
    QFileInfoList of(const HostFolder& folder) const;
    // The files of the current folder whose names QDir cannot reach (not UTF-8), which of()
    // leaves out, as HostFileName text: regular files the patterns match, never a link.
    QStringList unreachableFilesOf(const HostFolder& folder) const;
    // Whether an entry that of() gives with no patterns and folders shown is one it gives here.
    bool lists(const QString& name, bool isDir) const
    {
        return isDir ? showDirectories : nameMatches(name);
    }

private:
    bool shows(const QFileInfo& entry, const HostFolder& folder) const;
    bool nameMatches(const QString& name) const;

    bool showDirectories;
    bool matchAll = false;
    // The common form "*.EXT" is a plain suffix test; the others are one wildcard expression.
    QStringList suffixes;
    QRegularExpression others;
};
