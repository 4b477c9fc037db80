// The host file extensions of the media.
#include "drivers/mediaextensions.h"

#include "drivers/diskformat.h"

namespace MediaExtensions {

const QStringList& tape()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid; the lists below work the same way.
    static const QStringList list{QStringLiteral("T64")};
    return list;
}

const QStringList& index()
{
    static const QStringList list{QStringLiteral("M2I")};
    return list;
}

const QStringList& container()
{
    static const QStringList list{QStringLiteral("P00"), QStringLiteral("R00"),
                                  QStringLiteral("S00")};
    return list;
}

const QStringList& swapList()
{
    static const QStringList list{QStringLiteral("LST")};
    return list;
}

const QStringList& archive()
{
    static const QStringList list{QStringLiteral("ZIP"),    QStringLiteral("7Z"),
                                  QStringLiteral("TAR.GZ"), QStringLiteral("TGZ"),
                                  QStringLiteral("TAR.XZ"), QStringLiteral("TXZ")};
    return list;
}

bool isArchive(const QString& fileName)
{
    for (const QString& extension : archive()) {
        // Where the dot must stand: "game.tar.gz" has 11 characters and "TAR.GZ" 6, which gives
        // index 4. A name shorter than the extension gives a negative index.
        const int dot = fileName.size() - extension.size() - 1;
        // Testing above zero first keeps at() in range and turns down a bare ".zip", which has
        // nothing before its dot.
        if (dot > 0 && fileName.at(dot) == QLatin1Char('.') &&
            fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList mountable()
{
    QStringList all;
    for (const DiskFormat* format : DiskFormat::registered())
        all += format->extensions;
    // Plain joining keeps the order and any duplicates.
    return all + tape() + index() + container() + swapList() + archive();
}

} // namespace MediaExtensions
