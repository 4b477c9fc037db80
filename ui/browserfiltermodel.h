// The image browser's rows the name filter lets through, over its BrowserModel: a keystroke
// filters the rows already read, without reading the folder again.
#pragma once

#include "ui/browserfilter.h"

#include <QSortFilterProxyModel>

class BrowserModel;

class BrowserFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit BrowserFilterModel(BrowserModel& entries, QObject* parent = nullptr);

    void setFilter(const BrowserFilter& filter);
    const BrowserFilter& filter() const { return nameFilter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const BrowserModel& entries;
    BrowserFilter nameFilter;
};
