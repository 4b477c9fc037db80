// The confinement of host names the board sends to the image folder and the folders below it.
#pragma once

#include <QString>

class HostPath
{
public:
    // The folder the board may not leave; kept canonical so symbolic links are seen through.
    void setRoot(const QString& folder);
    QString root() const { return rootPath; }

    // The name resolved against the current folder, cleaned and relative to it, or a null
    // string when the name would reach a place outside the root (also through a symbolic link).
    QString resolve(const QString& name) const;
    // Whether an absolute path lies in the root or below it, seen through symbolic links.
    bool isInside(const QString& absolutePath) const;

    // False once the process's current folder was removed: it has no path any more (or one
    // that no longer exists).
    static bool currentFolderExists();

private:
    QString rootPath;
};
