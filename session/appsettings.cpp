// The defaults of the settings record that are made from other parts of the program.
#include "session/appsettings.h"

#include "drivers/mediaextensions.h"

QString AppSettings::defaultImageFilters()
{
    // Beside the media, the plain files of each type a save writes, and SID tunes.
    const QStringList extensions =
        MediaExtensions::mountable() + QStringList{QStringLiteral("PRG"), QStringLiteral("SEQ"),
                                                   QStringLiteral("USR"), QStringLiteral("REL"),
                                                   QStringLiteral("SID")};
    return QStringLiteral("*.") + extensions.join(QStringLiteral(",*."));
}
