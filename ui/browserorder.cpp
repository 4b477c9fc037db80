// The image browser's row order: folders first, then by name or by size, in either direction.
#include "ui/browserorder.h"

#include <algorithm>

namespace {

// The way up is tested first because its entry is flagged as a folder too.
int group(const BrowserEntry& entry)
{
    return entry.isWayUp() ? 0 : entry.folder ? 1 : 2;
}

int nameOrder(const BrowserEntry& a, const BrowserEntry& b)
{
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded : a.name.compare(b.name);
}

} // namespace

bool BrowserOrder::less(const BrowserEntry& a, const BrowserEntry& b) const
{
    const int groupA = group(a);
    const int groupB = group(b);
    if (groupA != groupB)
        return groupA < groupB;
    // The groups are equal by here, so testing one covers both entries. Files of equal size fall
    // through to their names.
    const bool bySize = column == BySize && groupA == 2 && a.size != b.size;
    int difference = bySize ? (a.size < b.size ? -1 : 1) : nameOrder(a, b);
    // Only the order within a group is reversed, since differing groups have returned already. The
    // same name gives 0 either way, so an entry never precedes itself, as std::sort requires.
    if (order == Qt::DescendingOrder)
        difference = -difference;
    return difference < 0;
}

void BrowserOrder::sort(QVector<BrowserEntry>& entries) const
{
    std::sort(entries.begin(), entries.end(),
              [this](const BrowserEntry& a, const BrowserEntry& b) { return less(a, b); });
}
