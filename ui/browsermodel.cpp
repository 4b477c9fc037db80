// The image browser's rows: the entries of one folder in the browser's order, changed by the
// difference to a new reading so that a view keeps its place and a file added is one row more.
#include "ui/browsermodel.h"

#include <QFont>

namespace {

// Holds the sorted entries of one folder and serves them to views as a two-column table. show() is
// the way in for new readings: another folder or order resets the model, while the same folder in
// the same order goes through applyDifference(), which reports only the rows that differ. That
// walk relies on rows being sorted by rowOrder at all times. The lookups and data() read the same
// rows.
enum Column
{
    NameColumn,
    SizeColumn,
    ColumnCount
};

const QString& headerText(int section)
{
    // Translated once, on the first call, so the translator must be installed before a header is
    // first shown.
    static const QString name = QObject::tr("Name");
    static const QString size = QObject::tr("Size (KiB)");
    return section == NameColumn ? name : size;
}

} // namespace

void BrowserModel::show(const QString& folder, QVector<BrowserEntry> entries,
                        const BrowserOrder& order, bool sorted)
{
    // A caller passing sorted as true vouches for the order; the merge below gives wrong runs on
    // an unsorted list.
    if (!sorted)
        order.sort(entries);
    // Rows in another order cannot be merged with the new list, so a reset replaces them.
    if (folder != shownFolder || !(order == rowOrder)) {
        beginResetModel();
        shownFolder = folder;
        rowOrder = order;
        rows = std::move(entries);
        endResetModel();
        return;
    }
    applyDifference(entries);
}

void BrowserModel::setOrder(const BrowserOrder& order)
{
    // A copy, because show() may sort the entries while it still needs the current rows. A changed
    // order ends in a reset there.
    QVector<BrowserEntry> entries = rows;
    show(shownFolder, std::move(entries), order);
}

// Both lists are in rowOrder, which is total: one walk through both finds the runs of rows
// to remove and to insert, and the entries whose size changed.
void BrowserModel::applyDifference(const QVector<BrowserEntry>& next)
{
    // row is the position in the shown rows, taken the number of entries of next already dealt
    // with. Everything before the two is settled.
    int row = 0;
    int taken = 0;
    // True when the row at this position sorts before the next entry still to be placed, or when
    // none is left: it can then no longer turn up in next.
    const auto goneBefore = [&](int at) {
        return at < rows.size() &&
               (taken == next.size() || rowOrder.less(rows.at(at), next.at(taken)));
    };
    const auto newBefore = [&](int at) {
        return at < next.size() && (row == rows.size() || rowOrder.less(next.at(at), rows.at(row)));
    };
    // With rows A, B, D and next A, C, D: A matches, B sorts before C and is removed, C sorts
    // before D and is inserted at row 1, and D matches.
    while (row < rows.size() || taken < next.size()) {
        // Most of a folder is as it was: the same entry needs no comparison of order.
        if (row < rows.size() && taken < next.size() && rows.at(row) == next.at(taken)) {
            ++row;
            ++taken;
        } else if (goneBefore(row)) {
            int end = row;
            while (goneBefore(end))
                ++end;
            // The last row is inclusive here, hence end - 1. row stays put afterwards, since the
            // rows behind the gap move up to it.
            beginRemoveRows(QModelIndex(), row, end - 1);
            rows.remove(row, end - row);
            endRemoveRows();
        } else if (newBefore(taken)) {
            int end = taken;
            while (newBefore(end))
                ++end;
            // Inserting entries 1 and 2 of next at row 4 has taken 1 and end 3, which announces
            // rows 4 to 5.
            beginInsertRows(QModelIndex(), row, row + end - taken - 1);
            // Opens the gap in one step with blank entries, so the rows behind it shift once and
            // not for each entry.
            rows.insert(row, end - taken, BrowserEntry());
            for (int at = taken; at < end; ++at)
                rows[row++] = next.at(at);
            taken = end;
            endInsertRows();
        } else {
            // Neither entry sorts before the other, so they share a place and differ in content,
            // such as the size. Updating the row in place keeps a view's selection on it.
            if (rows.at(row) != next.at(taken)) {
                rows[row] = next.at(taken);
                emit dataChanged(index(row, NameColumn), index(row, SizeColumn));
            }
            ++row;
            ++taken;
        }
    }
}

int BrowserModel::rowOf(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).name == name)
            return row;
    }
    return -1;
}

int BrowserModel::rowOfPath(const QString& path) const
{
    // Splits the path at its last slash; the folder part has to be the shown folder, at least when
    // case is ignored.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.leftRef(slash).compare(shownFolder, Qt::CaseInsensitive) != 0)
        return -1;
    const bool sameFolder = path.leftRef(slash) == shownFolder;
    const QStringRef name = path.midRef(slash + 1);
    int found = -1;
    for (int row = 0; row < rows.size(); ++row) {
        const QString& entry = rows.at(row).name;
        // An exact name counts as the exact path only if the folder is spelled the same too; it
        // ends the search even after a looser match.
        if (sameFolder && entry == name)
            return row;
        // Keeps the first row that differs only in case, while the loop goes on looking for an
        // exact one.
        if (found < 0 && name.compare(entry, Qt::CaseInsensitive) == 0)
            found = row;
    }
    return found;
}

int BrowserModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children: a table model reports zero rows below a valid index.
    return parent.isValid() ? 0 : rows.size();
}

int BrowserModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const BrowserEntry& entry = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == NameColumn)
            return entry.name;
        // Archives show <DIR> as folders do. Other sizes are in KiB with one decimal: 1536 bytes
        // give "1.5".
        return entry.shownAsFolder() ? QStringLiteral("<DIR>")
                                     : QString::number(entry.size / 1024.0, 'f', 1);
    case Qt::ToolTipRole:
        // The whole name, where the column has room for its start and end only.
        return index.column() == NameColumn ? QVariant(entry.name) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                            : QVariant();
    case Qt::FontRole:
        if (entry.shownAsFolder()) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return headerText(section);
    if (role == Qt::TextAlignmentRole && section == SizeColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex& index) const
{
    // Rows can be selected but not edited, as the editable flag is left out.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
