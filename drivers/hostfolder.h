// The host folder a drive serves: the image folder the board may not leave, and the current
// folder below it that every host name from the board is taken against.
#pragma once

#include <QString>

class HostFolder
{
public:
    // Serves folder as the top and makes it the current folder; kept canonical so symbolic
    // links are seen through. False, and nothing changed, when it is no folder to enter.
    bool serve(const QString& folder);
    // Makes folder (relative to the current folder, or absolute) the current one; false, and
    // nothing changed, when it is no folder to enter. The top is not checked here.
    bool enter(const QString& folder);

    // Empty while nothing is served.
    QString root() const { return rootPath; }
    QString current() const { return currentPath; }
    bool atRoot() const { return !rootPath.isEmpty() && currentPath == rootPath; }
    // False once the current folder was removed (or before anything is served).
    bool currentExists() const;

    // The absolute host path of a name taken against the current folder; null while nothing
    // is served, so that no name reaches the process's own folder.
    QString filePath(const QString& name) const;
    // The confinement of a name once it is matched: the name resolved against the current
    // folder, cleaned and relative to it, or a null string when it would reach a place outside
    // the root (also through a symbolic link).
    QString resolve(const QString& name) const;
    // Whether an absolute path lies in the root or below it, seen through symbolic links.
    bool isInside(const QString& absolutePath) const;

private:
    QString rootPath;
    QString currentPath;
};
