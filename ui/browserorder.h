// The image browser's row order: folders first, then by name or by size, in either direction.
#pragma once

#include <QFileInfoList>
#include <Qt>

struct BrowserOrder
{
    enum Column
    {
        ByName = 0,
        BySize = 1
    };
    int column = ByName;
    Qt::SortOrder order = Qt::AscendingOrder;

    // The way up ("..") stays on top and folders before files whatever the direction. Names
    // compare ignoring case and then by their exact text, so that names differing only in case
    // keep one order from one reading of the folder to the next.
    void sort(QFileInfoList& entries) const;
};
