// The image browser's rows the name filter lets through, over its BrowserModel: a keystroke
// filters the rows already read, without reading the folder again.
#include "ui/browserfiltermodel.h"

#include "ui/browsermodel.h"

BrowserFilterModel::BrowserFilterModel(BrowserModel& entries, QObject* parent)
    : QSortFilterProxyModel(parent), entries(entries)
{
    setSourceModel(&entries);
}

void BrowserFilterModel::setFilter(const BrowserFilter& filter)
{
    nameFilter = filter;
    invalidateFilter();
}

bool BrowserFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const
{
    const BrowserEntry& entry = entries.entries().at(sourceRow);
    // The way up is no name to find; it stays whatever the filter says.
    return entry.isWayUp() || nameFilter.matches(entry.name);
}
