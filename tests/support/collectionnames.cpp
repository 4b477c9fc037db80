// Host names as a collection of downloaded programs has them.
#include "collectionnames.h"

namespace TestSupport {

QStringList collectionNames(int count)
{
    const QStringList titles{"The Great Giana Sisters",
                             "Last Ninja 2 - Back with a Vengeance",
                             "Impossible Mission",
                             "Maniac Mansion",
                             "Boulder Dash",
                             "Wizball",
                             "Turrican II - The Final Fight",
                             "Elite"};
    QStringList names;
    // Bounded by the list size, not by i, because some rounds add two names. A count of zero or
    // less gives an empty list.
    for (int i = 0; names.size() < count; ++i) {
        const QString name = QStringLiteral("%1 (%2)(Side %3)[cr Group %4].prg")
                                 .arg(titles.at(i % titles.size()))
                                 .arg(1982 + i % 11)
                                 .arg(i % 2 + 1)
                                 .arg(i);
        names << name;
        // Rounds 0, 10, 20 and so on add a twin differing only in case. The size check keeps the
        // total exact: with count 12, round 10 fills the list and its twin is dropped.
        if (i % 10 == 0 && names.size() < count)
            names << name.toUpper();
    }
    return names;
}

} // namespace TestSupport
