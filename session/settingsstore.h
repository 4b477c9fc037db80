// Reading and writing the settings record in a QSettings store (the window's and the server's).
#pragma once

#include "session/appsettings.h"

#include <QStringList>

class QSettings;

namespace SettingsStore {

// Keys that are missing take the record's defaults; the port and the folder, which have no fixed
// default, take the ones given.
AppSettings load(const QSettings& store, const QString& defaultPort, const QString& defaultFolder);
void save(QSettings& store, const AppSettings& settings);

// The key a field of the record is stored under (SettingsStore::keyOf(&AppSettings::portName)),
// for callers that check or name what the store holds.
QString keyOf(QString AppSettings::*member);
QString keyOf(quint32 AppSettings::*member);
QString keyOf(quint16 AppSettings::*member);
QString keyOf(int AppSettings::*member);
QString keyOf(bool AppSettings::*member);
// The keys of the fields kept as true or false.
QStringList switchKeys();

} // namespace SettingsStore
