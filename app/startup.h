// Start-up choices made before the main window exists: widget style and embedded fonts.
#pragma once

#include <QString>
#include <QStringList>

namespace Startup {

// The first of the preferred styles that the platform offers (exact spelling), or empty.
QString preferredStyle(const QStringList& availableStyles);

// Registers the three Commodore fonts found in the folder; returns the bare file name of the
// first font that failed, or an empty string when all were registered.
QString registerFonts(const QString& folder = QStringLiteral(":/fonts/fonts/"));

} // namespace Startup
