// The main window: construction and tear-down, menus, the image browser, mounting, dialogs, its
// reactions to the drive session and its own settings.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "drivers/folderentries.h"
#include "drivers/hostfolder.h"
#include "drivers/mediaextensions.h"
#include "logging/logger.h"
#include "session/settingsstore.h"
#include "ui/aboutdialog.h"
#include "ui/browserfilter.h"
#include "ui/browsernotice.h"
#include "ui/logview.h"
#include "ui/screenview.h"
#include "ui/settingsdialog.h"
#include "ui/singlefilemount.h"
#include "ui/statusdisplay.h"
#include "ui/transferdisplay.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <utility>

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");
// Room for five records under the dock's title and buttons, the rest for the screen.
constexpr int defaultLogHeight = 190;
const QString parentFolder = QStringLiteral("..");
const QString localFsText = QStringLiteral("None, Local FS: ");
const QString splitterFirstKey = QStringLiteral("splitterpos1_size");
const QString splitterSecondKey = QStringLiteral("splitterpos2_size");
const QString sortColumnKey = QStringLiteral("imageListSortColumn");
const QString sortOrderKey = QStringLiteral("imageListSortOrder");

const QStringList& headerTexts()
{
    static const QStringList headers{QObject::tr("Name"), QObject::tr("Size (KiB)")};
    return headers;
}

QList<QStandardItem*> browserRow(const QFileInfo& entry)
{
    auto* name = new QStandardItem(entry.fileName());
    // The whole name, where the column has room for its start and end only.
    name->setToolTip(entry.fileName());
    // An archive is entered as a folder is, and shows as one.
    const bool folder = entry.isDir() || MediaExtensions::isArchive(entry.fileName());
    auto* size = new QStandardItem(folder ? QStringLiteral("<DIR>")
                                          : QString::number(entry.size() / 1024.0, 'f', 1));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QList<QStandardItem*> row{name, size};
    for (QStandardItem* item : row) {
        if (folder) {
            QFont font = item->font();
            font.setWeight(75);
            item->setFont(font);
        }
        item->setFlags((item->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsSelectable);
    }
    return row;
}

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
    : QMainWindow(parent), ui(new Ui::MainWindow), overrides(overrides),
      folderWatcher(new QFileSystemWatcher(this))
{
    ui->setupUi(this);
    logView = new LogView(
        {*ui->log, *ui->pauseLog, *ui->clearLog, *ui->filterSetup, *ui->saveLog, *ui->saveHtml},
        this);
    screen = new ScreenView(*ui->imageDirList, settings, this);
    transferDisplay = new TransferDisplay(*ui->progressInfoText, *ui->loadProgress,
                                          *ui->horizontalLayout_2, *screen, settings, this);
    imageListReloadTimer = new QTimer(this);
    imageListReloadTimer->setSingleShot(true);
    connect(imageListReloadTimer, &QTimer::timeout, this, &MainWindow::reloadImageListWhenIdle);
    imageListModel = new QStandardItemModel(0, headerTexts().size(), this);
    ui->dirList->setModel(imageListModel);
    // Row heights are not measured row by row.
    ui->dirList->setUniformRowHeights(true);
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
    initialized = true;

    hostDirectoryChanged(settings.imageDirectory);
    // The first list is there when the window first shows.
    reloadImageList();
    observeSession();
    screen->applyStyle();
    ui->dirList->installEventFilter(this);
    ui->imageFilter->installEventFilter(this);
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

    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, this,
            &MainWindow::on_directoryChanged);
    watchDirectory(settings.imageDirectory);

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
    // The list and, in its place when it is empty, what it would say.
    browserPages = new QStackedWidget(this);
    browserPages->setObjectName(QStringLiteral("browserPages"));
    browserNotice = new BrowserNotice(browserPages);
    // The layout hands back the item that held the list; it is no longer the layout's.
    const std::unique_ptr<QLayoutItem> listItem(
        ui->verticalLayout->replaceWidget(ui->dirList, browserPages));
    browserPages->addWidget(ui->dirList);
    browserPages->addWidget(browserNotice);
    connect(browserNotice, &BrowserNotice::settingsRequested, this,
            &MainWindow::on_actionSettings_triggered);

    // The name takes the room and is shortened in the middle; the size always stays in view.
    ui->dirList->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = ui->dirList->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                browserOrder.column = column;
                browserOrder.order = order;
                browserOrder.sort(folderEntries);
                refreshImageList(false);
            });
}

void MainWindow::setBrowserColumns()
{
    imageListModel->setColumnCount(headerTexts().size());
    for (int column = 0; column < headerTexts().size(); ++column)
        imageListModel->setHeaderData(column, Qt::Horizontal, headerTexts().at(column),
                                      Qt::EditRole);
    imageListModel->setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                                  Qt::TextAlignmentRole);
    // A rebuilt model gives the header new sections: their modes are set again.
    QHeaderView* header = ui->dirList->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, sizeColumnWidth());
    const QSignalBlocker quiet(header);
    header->setSortIndicator(browserOrder.column, browserOrder.order);
}

int MainWindow::sizeColumnWidth() const
{
    const QFontMetrics header = ui->dirList->header()->fontMetrics();
    const QFontMetrics rows = ui->dirList->fontMetrics();
    // The header text with its sort arrow, or the widest size the list shows.
    const int text = qMax(header.horizontalAdvance(headerTexts().at(1)) + header.height(),
                          rows.horizontalAdvance(QStringLiteral("99999.9")));
    return text + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, ui->dirList) + 8;
}

bool MainWindow::browsingSubfolder() const
{
    return QDir(browsedFolder) != QDir(settings.imageDirectory);
}

// What the list says instead of rows: a first start's welcome, or why it is empty.
void MainWindow::showBrowserNotice(int names)
{
    if (firstRun) {
        browserNotice->showWelcome();
    } else if (names > 0) {
        browserNotice->showReason(names == 1 ? tr("The filter hides the only file.")
                                             : tr("The filter hides all %1 files.").arg(names),
                                  false);
    } else if (!QFileInfo(browsedFolder).isDir()) {
        browserNotice->showReason(
            tr("The image folder %1 cannot be read. Choose another one in Settings.")
                .arg(QDir::toNativeSeparators(browsedFolder)),
            true);
    } else if (!settings.showDirectories &&
               !QDir(browsedFolder).entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty()) {
        browserNotice->showReason(tr("No images here. Folders are hidden: show them in Settings."),
                                  true);
    } else {
        browserNotice->showReason(tr("No images here. Copy disk images or programs into %1, or "
                                     "choose another folder in Settings.")
                                      .arg(QDir::toNativeSeparators(browsedFolder)),
                                  true);
    }
    browserPages->setCurrentWidget(browserNotice);
}

void MainWindow::showWelcome()
{
    showBrowserNotice(0);
    screen->print(QStringLiteral("WELCOME TO KORVENT.\nCHOOSE THE IMAGE FOLDER AND THE\n"
                                 "PORT OF THE BOARD IN SETTINGS.\nREADY."),
                  true);
}

void MainWindow::refreshImageList(bool reloadFromDisk)
{
    if (!initialized)
        return;

    if (reloadFromDisk) {
        // The entries the drive shows of the folder, below the image folder as the top.
        HostFolder shown;
        if (shown.serve(settings.imageDirectory) && shown.enter(browsedFolder))
            folderEntries =
                FolderEntries(settings.imageFilters, settings.showDirectories).of(shown);
        else
            folderEntries.clear();
        // Without folders in the list a subfolder still needs its way back up.
        if (!settings.showDirectories && browsingSubfolder())
            folderEntries.prepend(QFileInfo(QDir(browsedFolder), parentFolder));
        browserOrder.sort(folderEntries);
    }

    BrowserFilter nameFilter;
    nameFilter.setPattern(ui->imageFilter->text(), ui->imageFilterRegex->isChecked());
    shownEntries.clear();
    int names = 0;
    int shownNames = 0;
    for (const QFileInfo& entry : qAsConst(folderEntries)) {
        // The way up is no name to find; it stays whatever the filter says.
        if (entry.fileName() == parentFolder) {
            shownEntries.append(entry);
            continue;
        }
        ++names;
        if (nameFilter.matches(entry.fileName())) {
            shownEntries.append(entry);
            ++shownNames;
        }
    }
    ui->imageFilterCount->setText(nameFilter.isValid()
                                      ? tr("%1 of %2 shown").arg(shownNames).arg(names)
                                      : tr("Invalid pattern: %1").arg(nameFilter.problem()));

    // The user's place in the list survives the rebuild: the selected name and the name at
    // the top of the view.
    const QString selected = selectedName();
    const QString top = topVisibleName();
    const int scrolled = ui->dirList->verticalScrollBar()->value();
    imageListModel->clear();
    if (shownEntries.isEmpty() || firstRun) {
        showBrowserNotice(names);
        return;
    }
    browserPages->setCurrentWidget(ui->dirList);
    setBrowserColumns();
    for (const QFileInfo& entry : qAsConst(shownEntries))
        imageListModel->appendRow(browserRow(entry));
    if (!selectName(selected))
        highlightMountedImage();
    restoreTopRow(top, scrolled);
}

int MainWindow::rowOfName(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < shownEntries.size(); ++row) {
        if (shownEntries.at(row).fileName() == name)
            return row;
    }
    return -1;
}

QString MainWindow::selectedName() const
{
    const QModelIndexList rows = ui->dirList->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

QString MainWindow::topVisibleName() const
{
    return ui->dirList->indexAt(QPoint(1, 1)).siblingAtColumn(0).data().toString();
}

bool MainWindow::selectName(const QString& name)
{
    const int row = rowOfName(name);
    if (row < 0)
        return false;
    selectRow(row);
    return true;
}

void MainWindow::selectRow(int row)
{
    ui->dirList->selectionModel()->setCurrentIndex(imageListModel->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

void MainWindow::restoreTopRow(const QString& name, int scrolled)
{
    const int row = rowOfName(name);
    if (row >= 0)
        ui->dirList->scrollTo(imageListModel->index(row, 0), QAbstractItemView::PositionAtTop);
    else
        ui->dirList->verticalScrollBar()->setValue(scrolled);
}

void MainWindow::watchDirectory(const QString& folder)
{
    const QStringList watched = folderWatcher->directories();
    if (watched.contains(folder, Qt::CaseInsensitive))
        return;
    if (!watched.isEmpty())
        folderWatcher->removePaths(watched);
    folderWatcher->addPath(folder);
}

void MainWindow::on_imageFilter_textChanged(const QString& /*filter*/)
{
    refreshImageList(false);
}

void MainWindow::on_imageFilterRegex_toggled(bool /*checked*/)
{
    refreshImageList(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->dirList && event->type() == QEvent::KeyPress &&
        handleBrowserKey(static_cast<const QKeyEvent&>(*event)))
        return true;
    // Esc backs out of the filter; it never quits.
    if (watched == ui->imageFilter && event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ui->imageFilter->clear();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::handleBrowserKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        on_mountSelected_clicked();
        return true;
    case Qt::Key_Backspace:
        // Up to the image folder, never above it.
        if (browsingSubfolder())
            mountPath(parentFolder);
        return true;
    default:
        return false;
    }
}

void MainWindow::highlightMountedImage()
{
    ui->dirList->clearSelection();
    if (mountedImage.isEmpty())
        return;
    // The exact name first: names that differ only in case are different disks. The board's
    // own names need not match the host file's case, so a name in another case comes next.
    int found = -1;
    for (int row = 0; row < shownEntries.size(); ++row) {
        const QString path = shownEntries.at(row).absoluteFilePath();
        if (path == mountedImage) {
            found = row;
            break;
        }
        if (found < 0 && path.compare(mountedImage, Qt::CaseInsensitive) == 0)
            found = row;
    }
    if (found < 0)
        return;
    selectRow(found);
    ui->dirList->scrollTo(imageListModel->index(found, 0));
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
    refreshImageList(true);
    Log(facility, Logging::info, QStringLiteral("Program / Image directory reloaded."));
}

void MainWindow::on_directoryChanged(const QString& path)
{
    if (path.compare(browsedFolder, Qt::CaseInsensitive) != 0)
        return;
    // A burst of changes (images copied in) gives one re-read after it, not one per change.
    folderChangeSeen = true;
    scheduleImageListReload(folderReloadDelayMs);
}

void MainWindow::scheduleImageListReload(int delayMs)
{
    if (!imageListReloadTimer->isActive() || imageListReloadTimer->remainingTime() > delayMs)
        imageListReloadTimer->start(delayMs);
}

void MainWindow::reloadImageListWhenIdle()
{
    // A request that has begun to arrive is answered first; the re-read waits for its reply,
    // but not for ever behind bytes that never become a whole request.
    if (drive.link().pendingBytes() > 0 && ++reloadDeferrals < maxReloadDeferrals) {
        imageListReloadTimer->start(TransferDisplay::displayIntervalMs);
        return;
    }
    reloadImageList();
}

void MainWindow::reloadImageList()
{
    imageListReloadTimer->stop();
    reloadDeferrals = 0;
    refreshImageList(true);
    if (std::exchange(folderChangeSeen, false))
        Log(facility, Logging::debug,
            QStringLiteral(
                "Directory of monitored CBM image list was changed, updated all items in view."));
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
    const QModelIndexList rows = ui->dirList->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    mountPath(rows.first().data(Qt::DisplayRole).toString());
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
        reloadImageList();
    } else if (welcomed) {
        refreshImageList(false);
    }
    drive.applyLinkChange();
    statusDisplay->showConnection();
    showDriveState();
}

void MainWindow::hostDirectoryChanged(const QString& path)
{
    // Only the browsed folder moves; the image folder setting stays the user's choice.
    browsedFolder = path;
    if (mountedImage.isEmpty()) {
        ui->nowMounted->setElidedText(localFsText + path);
        showDriveState();
    }
    // The watcher follows the folder so that changes in the new folder refresh the list too.
    watchDirectory(path);
    // Called while a request is served: the list is re-read after the reply.
    scheduleImageListReload(0);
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
    highlightMountedImage();
}

void MainWindow::imageUnmounted()
{
    screen->leaveListing();
    showLocalFolder();
}

void MainWindow::showLocalFolder()
{
    mountedImage.clear();
    ui->nowMounted->setElidedText(localFsText + browsedFolder);
    ui->unmountCurrent->setEnabled(false);
    highlightMountedImage();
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
    statusDisplay->showDrive(mountedImage, browsedFolder);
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
    browserOrder.column = qBound(0, store.value(sortColumnKey, 0).toInt(), 1);
    browserOrder.order = store.value(sortOrderKey, 0).toInt() == Qt::DescendingOrder
                             ? Qt::DescendingOrder
                             : Qt::AscendingOrder;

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
    store.setValue(sortColumnKey, browserOrder.column);
    store.setValue(sortOrderKey, int(browserOrder.order));

    Logging::Logger::instance().saveFilters(store);
}
