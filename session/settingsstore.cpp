// Reading and writing the settings record in a QSettings store.
#include "session/settingsstore.h"

#include <QSettings>

namespace SettingsStore {

namespace {

// Numbers of the link are stored as decimal text; text that does not convert reads as 0.
uint storedNumber(const QSettings& store, const QString& key, uint fallback)
{
    return store.value(key, QString::number(fallback)).toString().toUInt();
}

int storedPin(const QSettings& store, const QString& key, int fallback)
{
    return static_cast<int>(storedNumber(store, key, static_cast<uint>(fallback)));
}

} // namespace

AppSettings load(const QSettings& store, const QString& defaultPort, const QString& defaultFolder)
{
    const AppSettings defaults;
    AppSettings settings;
    settings.imageDirectory =
        store.value(QStringLiteral("imageDirectory"), defaultFolder).toString();
    settings.singleImageName = store.value(QStringLiteral("singleImageName")).toString();
    settings.portName = store.value(QStringLiteral("portName"), defaultPort).toString();
    settings.baudRate = storedNumber(store, QStringLiteral("baudRate"), defaults.baudRate);
    settings.deviceNumber = static_cast<quint16>(
        storedNumber(store, QStringLiteral("deviceNumber"), defaults.deviceNumber));
    settings.atnPin = storedPin(store, QStringLiteral("atnPin"), defaults.atnPin);
    settings.clockPin = storedPin(store, QStringLiteral("clockPin"), defaults.clockPin);
    settings.dataPin = storedPin(store, QStringLiteral("dataPin"), defaults.dataPin);
    settings.resetPin = storedPin(store, QStringLiteral("resetPin"), defaults.resetPin);
    settings.srqInPin = storedPin(store, QStringLiteral("srqInPin"), defaults.srqInPin);
    settings.imageFilters =
        store.value(QStringLiteral("imageFilters"), defaults.imageFilters).toString();
    settings.showDirectories =
        store.value(QStringLiteral("showDirectories"), defaults.showDirectories).toBool();
    settings.diskWriteProtected =
        store.value(QStringLiteral("diskWriteProtected"), defaults.diskWriteProtected).toBool();
    settings.scratchDeletesForGood =
        store.value(QStringLiteral("scratchDeletesForGood"), defaults.scratchDeletesForGood)
            .toBool();
    settings.lastProgramVersion =
        store.value(QStringLiteral("lastProgramVersion"), defaults.lastProgramVersion).toString();
    settings.emulatorPalette =
        store.value(QStringLiteral("emulatorPalette"), defaults.emulatorPalette).toString();
    settings.cbmMachine = store.value(QStringLiteral("cbmMachine"), defaults.cbmMachine).toString();
    settings.cbmBorderWidth = static_cast<quint16>(
        store.value(QStringLiteral("cbmBorderWidth"), defaults.cbmBorderWidth).toUInt());
    return settings;
}

void save(QSettings& store, const AppSettings& settings)
{
    store.setValue(QStringLiteral("lastProgramVersion"), settings.lastProgramVersion);
    store.setValue(QStringLiteral("imageDirectory"), settings.imageDirectory);
    store.setValue(QStringLiteral("singleImageName"), settings.singleImageName);
    store.setValue(QStringLiteral("portName"), settings.portName);
    store.setValue(QStringLiteral("baudRate"), QString::number(settings.baudRate));
    store.setValue(QStringLiteral("deviceNumber"), QString::number(settings.deviceNumber));
    store.setValue(QStringLiteral("atnPin"), QString::number(settings.atnPin));
    store.setValue(QStringLiteral("clockPin"), QString::number(settings.clockPin));
    store.setValue(QStringLiteral("dataPin"), QString::number(settings.dataPin));
    store.setValue(QStringLiteral("resetPin"), QString::number(settings.resetPin));
    store.setValue(QStringLiteral("srqInPin"), QString::number(settings.srqInPin));
    store.setValue(QStringLiteral("imageFilters"), settings.imageFilters);
    store.setValue(QStringLiteral("showDirectories"), settings.showDirectories);
    store.setValue(QStringLiteral("diskWriteProtected"), settings.diskWriteProtected);
    store.setValue(QStringLiteral("scratchDeletesForGood"), settings.scratchDeletesForGood);
    store.setValue(QStringLiteral("emulatorPalette"), settings.emulatorPalette);
    store.setValue(QStringLiteral("cbmMachine"), settings.cbmMachine);
    store.setValue(QStringLiteral("cbmBorderWidth"), settings.cbmBorderWidth);
}

} // namespace SettingsStore
