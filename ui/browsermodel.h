// The image browser's rows: the entries of one folder in the browser's order, changed by the
// difference to a new reading so that a view keeps its place and a file added is one row more.
#pragma once

#include "ui/browserentry.h"
#include "ui/browserorder.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

class BrowserModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows entries of folder (an absolute path) in order; sorted says they are in it already.
    // Within the folder shown already, only what changed is removed, inserted or updated;
    // another folder replaces every row.
    void show(const QString& folder, QVector<BrowserEntry> entries, const BrowserOrder& order,
              bool sorted = false);
    // The same entries in another order.
    void setOrder(const BrowserOrder& order);

    QString folder() const { return shownFolder; }
    const QVector<BrowserEntry>& entries() const { return rows; }
    // The row of the exact name, -1 for none.
    int rowOf(const QString& name) const;
    // The row of the entry at this absolute path: the exact path, or else one that differs
    // only in case; -1 for none.
    int rowOfPath(const QString& path) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void applyDifference(const QVector<BrowserEntry>& next);

    QString shownFolder;
    BrowserOrder rowOrder;
    QVector<BrowserEntry> rows;
};
