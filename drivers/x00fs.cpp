// Placeholder of the P00/R00/S00 container driver until it lands.
#include "drivers/x00fs.h"

const QStringList& x00FS::extensions() const
{
    static const QStringList list{QStringLiteral("P00"), QStringLiteral("R00"),
                                  QStringLiteral("S00")};
    return list;
}
