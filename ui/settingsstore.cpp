// Reading the settings when the window is built and writing them when it closes.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "logging/logger.h"
#include "session/settingsstore.h"

#include <QSerialPortInfo>
#include <QSettings>

namespace {

// Carries the window's state between runs: loadSettings fills the settings record, the browser's
// filter and order, the window layout and the log filters from a QSettings store, and saveSettings
// writes them back. The record as loaded stays in storedValues, while the start overrides change
// only the copy in settings. Saving reads both, so loading has to come first.
const QString splitterFirstKey = QStringLiteral("splitterpos1_size");
const QString splitterSecondKey = QStringLiteral("splitterpos2_size");
const QString sortColumnKey = QStringLiteral("imageListSortColumn");
const QString sortOrderKey = QStringLiteral("imageListSortOrder");

// The port taken while none is stored: a USB serial device, where boards sit, and never a
// serial port of the machine itself (ttyS0), which may belong to something else.
QString firstUsbSerialPort(const QList<QSerialPortInfo>& ports)
{
    // The first port in list order that has a USB vendor identifier wins; with none, the empty
    // string leaves no port chosen.
    for (const QSerialPortInfo& port : ports) {
        if (port.hasVendorIdentifier())
            return port.portName();
    }
    return QString();
}

} // namespace

void MainWindow::loadSettings()
{
    QSettings store;
    // A start counts as the first only while no image folder is stored and none is given as an
    // override.
    firstRun = !store.contains(QStringLiteral("imageDirectory")) && overrides.folder.isEmpty();
    storedValues = SettingsStore::load(store, firstUsbSerialPort(drive.link().availablePorts()),
                                       overrides.startFolder);
    settings = storedValues;
    StartOptions::apply(overrides, settings);
    ui->imageFilter->setText(store.value(QStringLiteral("imageFilter")).toString());
    // Clamps the stored column to 0 or 1: a stored 7 becomes 1 and a -3 becomes 0.
    browserOrder.column = qBound(0, store.value(sortColumnKey, 0).toInt(), 1);
    browserOrder.order = store.value(sortOrderKey, 0).toInt() == Qt::DescendingOrder
                             ? Qt::DescendingOrder
                             : Qt::AscendingOrder;

    ui->actionDisk_Write_Protected->setChecked(settings.diskWriteProtected);

    restoreGeometry(store.value(QStringLiteral("mainWindowGeometry")).toByteArray());
    restoreState(store.value(QStringLiteral("mainWindowState")).toByteArray(), 0);

    const QList<int> paneSizes{store.value(splitterFirstKey, 0).toInt(),
                               store.value(splitterSecondKey, 0).toInt()};
    // A missing size reads as 0, and then the splitter keeps the layout it already has.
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

    // An overridden folder or port holds for this run only. The loaded value goes back into the
    // copy before it is saved, so the override never replaces it in the store.
    AppSettings kept = settings;
    if (!overrides.folder.isEmpty())
        kept.imageDirectory = storedValues.imageDirectory;
    if (!overrides.port.isEmpty())
        kept.portName = storedValues.portName;
    SettingsStore::save(store, kept);
    store.setValue(QStringLiteral("imageFilter"), ui->imageFilter->text());
    store.setValue(sortColumnKey, browserOrder.column);
    store.setValue(sortOrderKey, int(browserOrder.order));

    Logging::Logger::instance().saveFilters(store);
}
