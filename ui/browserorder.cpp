// The image browser's row order: folders first, then by name or by size, in either direction.
#include "ui/browserorder.h"

#include <algorithm>
#include <vector>

namespace {

struct SortKey
{
    int group; // 0 the way up, 1 folders, 2 files
    QString folded;
    QString name;
    qint64 size;
    int index;
};

int nameOrder(const SortKey& a, const SortKey& b)
{
    const int folded = a.folded.compare(b.folded);
    return folded != 0 ? folded : a.name.compare(b.name);
}

} // namespace

void BrowserOrder::sort(QFileInfoList& entries) const
{
    std::vector<SortKey> keys;
    keys.reserve(static_cast<size_t>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const QFileInfo& entry = entries.at(i);
        const QString name = entry.fileName();
        const int group = name == QLatin1String("..") ? 0 : entry.isDir() ? 1 : 2;
        keys.push_back({group, name.toCaseFolded(), name, group == 2 ? entry.size() : 0, i});
    }
    const bool descending = order == Qt::DescendingOrder;
    const bool bySize = column == BySize;
    std::sort(keys.begin(), keys.end(), [descending, bySize](const SortKey& a, const SortKey& b) {
        if (a.group != b.group)
            return a.group < b.group;
        int difference = bySize && a.size != b.size ? (a.size < b.size ? -1 : 1) : nameOrder(a, b);
        if (descending)
            difference = -difference;
        return difference != 0 ? difference < 0 : a.index < b.index;
    });
    QFileInfoList sorted;
    sorted.reserve(entries.size());
    for (const SortKey& key : keys)
        sorted.append(entries.at(key.index));
    entries = sorted;
}
