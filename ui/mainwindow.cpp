// The main window: construction and tear-down, menus, the image browser, mounting, dialogs, its
// reactions to the drive session and its own settings.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "logging/logger.h"
#include "session/settingsstore.h"
#include "ui/aboutdialog.h"
#include "ui/imagebrowser.h"
#include "ui/logview.h"
#include "ui/screenview.h"
#include "ui/settingsdialog.h"
#include "ui/singlefilemount.h"
#include "ui/statusdisplay.h"
#include "ui/transferdisplay.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSerialPortInfo>
#include <QSettings>
#include <QStatusBar>

#include <memory>
#include <utility>

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");
// Room for five records under the dock's title and buttons, the rest for the screen.
constexpr int defaultLogHeight = 190;
const QString localFsText = QStringLiteral("None, Local FS: ");
const QString splitterFirstKey = QStringLiteral("splitterpos1_size");
const QString splitterSecondKey = QStringLiteral("splitterpos2_size");
const QString sortColumnKey = QStringLiteral("imageListSortColumn");
const QString sortOrderKey = QStringLiteral("imageListSortOrder");

// The platform's keys for a standard action, or the usual one where the platform has none.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const char* fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys.append(QKeySequence(QString::fromLatin1(fallback)));
    return keys;
}

// The port taken while none is stored: a USB serial device, where boards sit, and never a
// serial port of the machine itself (ttyS0), which may belong to something else.
QString firstUsbSerialPort(const QList<QSerialPortInfo>& ports)
{
    for (const QSerialPortInfo& port : ports) {
        if (port.hasVendorIdentifier())
            return port.portName();
    }
    return QString();
}

} // namespace

MainWindow::MainWindow(QWidget* parent, const StartOverrides& overrides)
    : QMainWindow(parent), ui(new Ui::MainWindow), overrides(overrides)
{
    ui->setupUi(this);
    logView = new LogView(
        {*ui->log, *ui->pauseLog, *ui->clearLog, *ui->filterSetup, *ui->saveLog, *ui->saveHtml},
        this);
    screen = new ScreenView(*ui->imageDirList, settings, this);
    transferDisplay = new TransferDisplay(*ui->progressInfoText, *ui->loadProgress,
                                          *ui->horizontalLayout_2, *screen, settings, this);
    buildBrowser();

    Logging::Logger::instance().addTransport(logView);

    // Most of the height goes to the screen; a stored layout replaces this one.
    resizeDocks({ui->dockWidget}, {defaultLogHeight}, Qt::Vertical);

    drive.refreshPorts();
    loadSettings();
    drive.serveConfiguredFolder();

    // The link listens to its port's readyRead() itself.
    connect(ui->imageDirList, &QCmdTextEdit::commandIssued, &simulation,
            &CommandLineSimulation::issue);
    connect(&simulation, &CommandLineSimulation::screenText, this,
            [this](const QString& text) { screen->print(text, true); });
    connect(ui->actionDisk_Write_Protected, &QAction::toggled, this, [this](bool on) {
        settings.diskWriteProtected = on;
        showDriveState();
    });

    QAction* logToggle = ui->dockWidget->toggleViewAction();
    logToggle->setText(tr("Event &Log"));
    logToggle->setShortcut(QKeySequence(QStringLiteral("CTRL+L")));
    ui->menuView->insertAction(ui->menuView->actions().value(0), logToggle);
    buildShortcuts();
    ui->diskSetControls->follow(drive);
    ui->menuDrive->insertActions(
        ui->actionDisk_Write_Protected,
        {ui->diskSetControls->previousAction(), ui->diskSetControls->nextAction()});

    screen->offerLooks(ui->menuMachine, ui->menuEmulator_Palette);
    statusDisplay = new StatusDisplay(*statusBar(), drive, this);
    showDriveState();

    hostDirectoryChanged(settings.imageDirectory);
    // The first list is there when the window first shows.
    browser->reload();
    browser->waitForRead();
    observeSession();
    screen->applyStyle();
    setAcceptDrops(true);
    // The list has the keys at start; nothing later moves them without the user.
    ui->dirList->setFocus();

    // Opened once the screen shows its power-on text, so that a port problem stays in view.
    connect(&drive.link(), &BoardLink::portUnavailable, this,
            [this](const QString& port, const QString& reason, const QString& advice) {
                screen->print(QStringLiteral("?PORT %1: %2\n%3\nREADY.").arg(port, reason, advice),
                              false);
            });
    // No port is opened that the user has not chosen (or that is not a USB serial device,
    // which the first start takes as its default).
    if (!settings.portName.isEmpty())
        drive.openConfiguredPort();
    statusDisplay->showConnection();
    if (firstRun)
        showWelcome();

    Log(facility, Logging::success, QStringLiteral("Application Initialized."));
}

MainWindow::~MainWindow()
{
    // Whatever the engine and the drivers log or report while they close must not reach a dead
    // window, nor the parts it holds: as its children, they go after the session.
    Logging::Logger::instance().removeTransport(logView);
    const std::initializer_list<const QObject*> observers{this, screen, transferDisplay,
                                                          statusDisplay};
    for (const QObject* observer : observers) {
        drive.disconnect(observer);
        drive.link().disconnect(observer);
    }
    simulation.disconnect(this);
    delete ui;
}

void MainWindow::observeSession()
{
    connect(&drive, &DriveSession::folderChanged, this, &MainWindow::hostDirectoryChanged);
    connect(&drive, &DriveSession::mounted, this, &MainWindow::imageMounted);
    connect(&drive, &DriveSession::unmounted, this, &MainWindow::imageUnmounted);
    // The screen shows the mounted image's directory as it is after the change.
    connect(&drive, &DriveSession::mountedImageChanged, screen, &ScreenView::showListing);
    connect(&drive, &DriveSession::loadRequested, this, &MainWindow::loadAnswered);
    connect(&drive, &DriveSession::loadStarted, transferDisplay, &TransferDisplay::loadStarted);
    connect(&drive, &DriveSession::loadGivenUp, transferDisplay, &TransferDisplay::loadGivenUp);
    connect(&drive, &DriveSession::saveStarted, transferDisplay, &TransferDisplay::saveStarted);
    connect(&drive, &DriveSession::saveRefused, transferDisplay, &TransferDisplay::saveRefused);
    connect(&drive, &DriveSession::loadProgress, transferDisplay, &TransferDisplay::bytesMoved);
    connect(&drive, &DriveSession::saveProgress, transferDisplay, &TransferDisplay::bytesMoved);
    connect(&drive, &DriveSession::transferClosed, transferDisplay, &TransferDisplay::closed);
    connect(&drive, &DriveSession::driveReset, this, &MainWindow::deviceReset);
    connect(&drive, &DriveSession::deviceNumberChanged, this, &MainWindow::showDriveState);
}

void MainWindow::buildShortcuts()
{
    ui->actionQuit->setShortcuts(standardKeys(QKeySequence::Quit, "Ctrl+Q"));
    ui->actionSettings->setShortcuts(standardKeys(QKeySequence::Preferences, "Ctrl+,"));
    ui->actionSingle_file_mount->setShortcuts(standardKeys(QKeySequence::Open, "Ctrl+O"));
    ui->actionFindImage->setShortcuts(standardKeys(QKeySequence::Find, "Ctrl+F"));
    ui->actionReloadImages->setShortcuts(standardKeys(QKeySequence::Refresh, "F5"));
    connect(ui->actionFindImage, &QAction::triggered, this, [this] {
        ui->imageFilter->setFocus(Qt::ShortcutFocusReason);
        ui->imageFilter->selectAll();
    });
    connect(ui->actionReloadImages, &QAction::triggered, this,
            &MainWindow::on_reloadImageDir_clicked);
    connect(ui->actionUnmount, &QAction::triggered, ui->unmountCurrent, &QPushButton::click);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const QString warning = transferDisplay->quitWarning();
    if (!warning.isEmpty() && !confirmQuit(warning)) {
        event->ignore();
        return;
    }
    saveSettings();
    QMainWindow::closeEvent(event);
}

bool MainWindow::confirmQuit(const QString& warning)
{
    QMessageBox box(QMessageBox::Warning, tr("Quit KORVENT?"), warning, QMessageBox::NoButton,
                    this);
    QPushButton* quit = box.addButton(tr("&Quit"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(tr("&Keep Running"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == quit;
}

void MainWindow::checkVersion()
{
    if (settings.lastProgramVersion == AboutDialog::currentVersion())
        return;
    // A first start shows its welcome in the window instead; a new version tells its number.
    const bool upgraded = !firstRun;
    settings.lastProgramVersion = AboutDialog::currentVersion();
    if (upgraded)
        on_actionAbout_triggered();
}

void MainWindow::on_actionAbout_triggered()
{
    AboutDialog dialog(AboutDialog::aboutText(), this);
    dialog.exec();
}

void MainWindow::on_resetArduino_clicked()
{
    drive.resetBoard();
    statusDisplay->showConnection();
}

void MainWindow::buildBrowser()
{
    browser = new ImageBrowser({*ui->dirList, *ui->imageFilter, *ui->imageFilterRegex,
                                *ui->imageFilterCount, *ui->verticalLayout},
                               settings, this);
    // A re-read of a changed folder waits while a request is arriving.
    browser->setBusyCheck([this] { return drive.link().pendingBytes() > 0; });
    connect(browser, &ImageBrowser::mountRequested, this, &MainWindow::mountPath);
    connect(browser, &ImageBrowser::settingsRequested, this,
            &MainWindow::on_actionSettings_triggered);
}

void MainWindow::showWelcome()
{
    browser->setWelcome(true);
    screen->print(QStringLiteral("WELCOME TO KORVENT.\nCHOOSE THE IMAGE FOLDER AND THE\n"
                                 "PORT OF THE BOARD IN SETTINGS.\nREADY."),
                  true);
}

// The first dropped local file that some driver mounts, or an empty string.
QString MainWindow::droppedImage(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && drive.mounts(path) && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Why nothing of a drop can be mounted, for the status bar.
QString MainWindow::refusedDrop(const QMimeData* data) const
{
    const QList<QUrl> urls = data->urls();
    const QFileInfo first(urls.isEmpty() ? QString() : urls.first().toLocalFile());
    if (first.isDir())
        return tr("%1 is a folder: the folder that is served is chosen in Settings.")
            .arg(first.fileName());
    return tr("%1 is not a disk or tape image (%2): copy it into the image folder to load it "
              "from there.")
        .arg(first.fileName(), drive.imageExtensions().join(QStringLiteral(", ")));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any local file or folder is taken, so that a drop that cannot mount can say why.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedImage(event->mimeData());
    if (path.isEmpty()) {
        statusBar()->showMessage(refusedDrop(event->mimeData()), dropMessageMs);
        return;
    }
    event->acceptProposedAction();
    mountPath(path);
}

void MainWindow::on_reloadImageDir_clicked()
{
    browser->reload();
    Log(facility, Logging::info, QStringLiteral("Program / Image directory reloaded."));
}

void MainWindow::mountPath(const QString& path)
{
    // A mount from the window leaves the engine's image first, whatever the new name turns
    // out to be (a program file, a folder or nothing at all).
    if (!mountedImage.isEmpty())
        imageUnmounted();
    drive.mount(path);
    // No LOAD of the computer follows this mount.
    listingJustShown = false;
}

void MainWindow::on_mountSelected_clicked()
{
    const QString name = browser->selectedName();
    if (!name.isEmpty())
        mountPath(name);
}

void MainWindow::on_dirList_doubleClicked(const QModelIndex& /*index*/)
{
    ui->mountSelected->animateClick(250);
}

void MainWindow::on_unmountCurrent_clicked()
{
    // The engine takes this name as "back to the host folder".
    mountPath(QStringLiteral("__"));
}

void MainWindow::on_actionSingle_file_mount_triggered()
{
    MountSpecificFile dialog(settings.singleImageName, drive.imageExtensions(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings.singleImageName = dialog.filePath();
    mountPath(settings.singleImageName);
}

void MainWindow::on_actionSettings_triggered()
{
    const AppSettings before = settings;
    SettingsDialog dialog(drive.refreshPorts(), settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const bool welcomed = std::exchange(firstRun, false);
    if (settings.cbmBorderWidth != before.cbmBorderWidth)
        screen->applyStyle();
    if (settings.imageFilters != before.imageFilters ||
        settings.showDirectories != before.showDirectories ||
        settings.imageDirectory != before.imageDirectory) {
        drive.serveConfiguredFolder();
        hostDirectoryChanged(drive.currentFolder());
        // The user's own change: the list follows at once.
        browser->reload();
    } else if (welcomed) {
        browser->setWelcome(false);
    }
    drive.applyLinkChange();
    statusDisplay->showConnection();
    showDriveState();
}

void MainWindow::hostDirectoryChanged(const QString& path)
{
    // Only the browsed folder moves; the image folder setting stays the user's choice.
    browser->showFolder(path);
    if (mountedImage.isEmpty()) {
        ui->nowMounted->setElidedText(localFsText + path);
        showDriveState();
    }
}

void MainWindow::imageMounted(const QString& imageName, const DirectoryLines& listing)
{
    listingJustShown = true;
    mountedImage = QFileInfo(imageName).absoluteFilePath();
    // One form however the image was mounted: its name, and the whole path as the tool tip.
    ui->nowMounted->setElidedText(QFileInfo(imageName).fileName(), mountedImage);
    showDriveState();
    screen->showListing(listing);
    screen->print(QStringLiteral("READY."), false);
    ui->unmountCurrent->setEnabled(true);
    browser->showMounted(mountedImage);
}

void MainWindow::imageUnmounted()
{
    screen->leaveListing();
    showLocalFolder();
}

void MainWindow::showLocalFolder()
{
    mountedImage.clear();
    ui->nowMounted->setElidedText(localFsText + browser->folder());
    ui->unmountCurrent->setEnabled(false);
    browser->showMounted(mountedImage);
    showDriveState();
}

void MainWindow::loadAnswered(const QString& name, OpenOutcome outcome)
{
    // A mount's listing has replaced the screen already, READY. under it.
    if (std::exchange(listingJustShown, false))
        return;
    // A simulated listing or failure prints its own texts; a simulated load is echoed.
    if (simulation.isRunning() && outcome != OpenOutcome::File)
        return;
    transferDisplay->loadAnswered(name, outcome);
}

void MainWindow::deviceReset()
{
    // The engine's reset leaves every image.
    screen->showEcho();
    screen->showPowerOnText();
    showLocalFolder();
}

void MainWindow::showDriveState()
{
    statusDisplay->showDrive(mountedImage, browser->folder());
}

void MainWindow::loadSettings()
{
    QSettings store;
    firstRun = !store.contains(SettingsStore::keyOf(&AppSettings::imageDirectory)) &&
               overrides.folder.isEmpty();
    storedValues = SettingsStore::load(store, firstUsbSerialPort(drive.link().availablePorts()),
                                       overrides.startFolder);
    settings = storedValues;
    StartOptions::apply(overrides, settings);
    ui->imageFilter->setText(store.value(QStringLiteral("imageFilter")).toString());
    BrowserOrder order;
    order.column = qBound(0, store.value(sortColumnKey, 0).toInt(), 1);
    order.order = store.value(sortOrderKey, 0).toInt() == Qt::DescendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    browser->setOrder(order);

    ui->actionDisk_Write_Protected->setChecked(settings.diskWriteProtected);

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

    AppSettings kept = settings;
    if (!overrides.folder.isEmpty())
        kept.imageDirectory = storedValues.imageDirectory;
    if (!overrides.port.isEmpty())
        kept.portName = storedValues.portName;
    SettingsStore::save(store, kept);
    store.setValue(QStringLiteral("imageFilter"), ui->imageFilter->text());
    store.setValue(sortColumnKey, browser->order().column);
    store.setValue(sortOrderKey, int(browser->order().order));

    Logging::Logger::instance().saveFilters(store);
}
