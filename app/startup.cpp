// Start-up choices made before the main window exists: widget style and embedded fonts.
#include "app/startup.h"

#include <QFile>
#include <QFontDatabase>

namespace Startup {

// Picks a widget style and registers the fonts, in two independent functions that share no state.
// The order of the preference list decides, not that of the offered styles: with Windows and
// Fusion on offer, Fusion is chosen.
QString preferredStyle(const QStringList& availableStyles)
{
    const QStringList preferred{QStringLiteral("WindowsXP"), QStringLiteral("Fusion"),
                                QStringLiteral("CleanLooks"), QStringLiteral("Windows")};
    for (const QString& style : preferred) {
        if (availableStyles.contains(style, Qt::CaseSensitive))
            return style;
    }
    return QString();
}

QString registerFonts(const QString& folder)
{
    const QStringList fonts{QStringLiteral("PetMe64.ttf"), QStringLiteral("PetMe2X.ttf"),
                            QStringLiteral("PetMe1282Y.ttf")};
    QString firstFailure;
    for (const QString& font : fonts) {
        QFile file(folder + font);
        const bool loaded = file.open(QIODevice::ReadOnly) &&
                            QFontDatabase::addApplicationFontFromData(file.readAll()) != -1;
        // Only the first failure is kept, but the loop goes on, so the remaining fonts are still
        // registered.
        if (!loaded && firstFailure.isEmpty())
            firstFailure = font;
    }
    return firstFailure;
}

} // namespace Startup
