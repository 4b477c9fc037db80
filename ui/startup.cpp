// Start-up choices made before the main window exists: widget style and embedded fonts.
#include "ui/startup.h"

#include <QFile>
#include <QFontDatabase>

namespace Startup {

// Picks a widget style and loads the fonts, in functions that share no state. preferredStyle names
// Fusion only when the user chose no style, the platform's is "Windows" in any letter case and
// Fusion is available; an empty result means no preference.
QString preferredStyle(bool userChoseStyle, const QString& platformStyle,
                       const QStringList& availableStyles)
{
    const QString fusion = QStringLiteral("Fusion");
    if (userChoseStyle ||
        platformStyle.compare(QLatin1String("Windows"), Qt::CaseInsensitive) != 0 ||
        !availableStyles.contains(fusion, Qt::CaseInsensitive))
        return QString();
    return fusion;
}

bool userChoseStyle(const QStringList& arguments, const QByteArray& styleOverride)
{
    if (!styleOverride.isEmpty())
        return true;
    // Skips the program name. "-style" must match whole or be followed by '=', so "-stylesheet"
    // does not count.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("-style") || argument == QLatin1String("--style") ||
            argument.startsWith(QLatin1String("-style=")) ||
            argument.startsWith(QLatin1String("--style=")))
            return true;
    }
    return false;
}

QString registerFonts(const QString& folder)
{
    const QStringList fonts{QStringLiteral("PetMe64.ttf"), QStringLiteral("PetMe2X.ttf"),
                            QStringLiteral("PetMe1282Y.ttf")};
    QString firstFailure;
    for (const QString& font : fonts) {
        QFile file(folder + font);
        // The folder must end with a separator, since the name is simply appended. A failure does
        // not stop the later fonts.
        const bool loaded = file.open(QIODevice::ReadOnly) &&
                            QFontDatabase::addApplicationFontFromData(file.readAll()) != -1;
        if (!loaded && firstFailure.isEmpty())
            firstFailure = font;
    }
    return firstFailure;
}

} // namespace Startup
