// Reading the settings when the window is built and writing them when it closes.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "logging/logger.h"

#include <QDir>
#include <QSettings>

namespace {

// Numbers of the link are stored as decimal text; text that does not convert reads as 0.
uint storedNumber(const QSettings& store, const QString& key, uint fallback)
{
    return store.value(key, QString::number(fallback)).toString().toUInt();
}

const QString splitterFirstKey = QStringLiteral("splitterpos1_size");
const QString splitterSecondKey = QStringLiteral("splitterpos2_size");

} // namespace

void MainWindow::loadSettings()
{
    QSettings store;
    settings.imageDirectory =
        store.value(QStringLiteral("imageDirectory"), QDir::currentPath()).toString();
    settings.singleImageName = store.value(QStringLiteral("singleImageName")).toString();
    QDir::setCurrent(settings.imageDirectory);
    ui->imageFilter->setText(store.value(QStringLiteral("imageFilter")).toString());

    const QList<QSerialPortInfo>& ports = link.availablePorts();
    const QString firstPort = ports.isEmpty() ? QStringLiteral("COM1") : ports.first().portName();
    settings.portName = store.value(QStringLiteral("portName"), firstPort).toString();

    settings.baudRate = storedNumber(store, QStringLiteral("baudRate"), 115200);
    settings.deviceNumber =
        static_cast<quint16>(storedNumber(store, QStringLiteral("deviceNumber"), 8));
    settings.atnPin = static_cast<int>(storedNumber(store, QStringLiteral("atnPin"), 5));
    settings.clockPin = static_cast<int>(storedNumber(store, QStringLiteral("clockPin"), 4));
    settings.dataPin = static_cast<int>(storedNumber(store, QStringLiteral("dataPin"), 3));
    settings.resetPin = static_cast<int>(storedNumber(store, QStringLiteral("resetPin"), 7));
    settings.srqInPin = static_cast<int>(storedNumber(store, QStringLiteral("srqInPin"), 2));

    settings.imageFilters =
        store
            .value(QStringLiteral("imageFilters"),
                   QStringLiteral("*.D64,*.T64,*.M2I,*.PRG,*.P00,*.S00,*.R00,*.SEQ,*.SID"))
            .toString();
    settings.showDirectories = store.value(QStringLiteral("showDirectories"), false).toBool();
    settings.lastProgramVersion =
        store.value(QStringLiteral("lastProgramVersion"), QStringLiteral("unset")).toString();
    settings.emulatorPalette =
        store.value(QStringLiteral("emulatorPalette"), QStringLiteral("ccs64")).toString();
    settings.cbmMachine =
        store.value(QStringLiteral("cbmMachine"), QStringLiteral("C 64")).toString();
    settings.cbmBorderWidth =
        static_cast<quint16>(store.value(QStringLiteral("cbmBorderWidth"), 60).toUInt());

    ui->actionDisk_Write_Protected->setChecked(
        store.value(QStringLiteral("diskWriteProtected"), false).toBool());

    restoreGeometry(store.value(QStringLiteral("mainWindowGeometry")).toByteArray());
    restoreState(store.value(QStringLiteral("mainWindowState")).toByteArray(), 0);

    const QList<int> paneSizes{store.value(splitterFirstKey, 0).toInt(),
                               store.value(splitterSecondKey, 0).toInt()};
    if (paneSizes.at(0) != 0 && paneSizes.at(1) != 0)
        ui->splitter->setSizes(paneSizes);

    Logging::Logger::instance().loadFilters(store);
}

void MainWindow::saveSettings()
{
    QSettings store;
    store.setValue(QStringLiteral("mainWindowGeometry"), saveGeometry());
    store.setValue(QStringLiteral("mainWindowState"), saveState(0));

    const QList<int> paneSizes = ui->splitter->sizes();
    if (paneSizes.size() > 1) {
        store.setValue(splitterFirstKey, paneSizes.at(0));
        store.setValue(splitterSecondKey, paneSizes.at(1));
    }

    store.setValue(QStringLiteral("lastProgramVersion"), settings.lastProgramVersion);
    store.setValue(QStringLiteral("imageDirectory"), settings.imageDirectory);
    store.setValue(QStringLiteral("singleImageName"), settings.singleImageName);
    store.setValue(QStringLiteral("imageFilter"), ui->imageFilter->text());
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
    store.setValue(QStringLiteral("emulatorPalette"), settings.emulatorPalette);
    store.setValue(QStringLiteral("cbmMachine"), settings.cbmMachine);
    store.setValue(QStringLiteral("cbmBorderWidth"), settings.cbmBorderWidth);
    store.setValue(QStringLiteral("diskWriteProtected"),
                   ui->actionDisk_Write_Protected->isChecked());

    Logging::Logger::instance().saveFilters(store);
}
