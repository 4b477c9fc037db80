// The image browser's row order: folders first, then by name or by size, in either direction.
#pragma once

#include "ui/browserentry.h"

#include <QVector>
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
    // keep one order from one reading of the folder to the next. Names in a folder are unique,
    // so the order is total: two entries that neither precedes are the same name.
    bool less(const BrowserEntry& a, const BrowserEntry& b) const;
    void sort(QVector<BrowserEntry>& entries) const;

    bool operator==(const BrowserOrder& other) const
    {
        return column == other.column && order == other.order;
    }
};
