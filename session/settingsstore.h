// Reading and writing the settings record in a QSettings store (the window's and the server's).
#pragma once

#include "session/appsettings.h"

class QSettings;

namespace SettingsStore {

// Keys that are missing take the record's defaults; the port and the folder, which have no fixed
// default, take the ones given.
AppSettings load(const QSettings& store, const QString& defaultPort, const QString& defaultFolder);
void save(QSettings& store, const AppSettings& settings);

} // namespace SettingsStore
