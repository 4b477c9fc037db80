// One row of the image browser: a name of the browsed folder with what the list shows of it.
#pragma once

#include "drivers/mediaextensions.h"

#include <QString>

struct BrowserEntry
{
    QString name;
    // In bytes; 0 for a folder.
    qint64 size = 0;
    bool folder = false;

    // A folder, or an archive, which the drive enters as one: the list shows both alike.
    bool shownAsFolder() const { return folder || MediaExtensions::isArchive(name); }
    // The way up (".."), which no filter hides and every order keeps on top.
    bool isWayUp() const { return name == QLatin1String(".."); }
    bool operator==(const BrowserEntry& other) const
    {
        return name == other.name && size == other.size && folder == other.folder;
    }
    bool operator!=(const BrowserEntry& other) const { return !(*this == other); }
};
