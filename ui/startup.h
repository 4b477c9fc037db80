// Start-up choices made before the main window exists: widget style and embedded fonts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Startup {

// The style to install over the platform's, or empty to keep it: the user's own choice
// (-style, QT_STYLE_OVERRIDE) and a desktop's style are kept; only Qt's bare "Windows"
// fallback is replaced, by Fusion where it exists.
QString preferredStyle(bool userChoseStyle, const QString& platformStyle,
                       const QStringList& availableStyles);

// Whether the command line or the environment names a widget style.
bool userChoseStyle(const QStringList& arguments, const QByteArray& styleOverride);

// Registers the three Commodore fonts found in the folder; returns the bare file name of the
// first font that failed, or an empty string when all were registered.
QString registerFonts(const QString& folder = QStringLiteral(":/fonts/fonts/"));

} // namespace Startup
