// The main window: construction and tear-down, menus, the image browser, mounting and dialogs.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/aboutdialog.h"
#include "app/settingsdialog.h"
#include "app/singlefilemount.h"
#include "logging/logger.h"
#include "ui/browserfilter.h"
#include "ui/logviewwriter.h"
#include "ui/screenlooks.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");
// Room for six records or more under the dock's title and buttons.
constexpr int defaultLogHeight = 220;
const QString parentFolder = QStringLiteral("..");

const QStringList& headerTexts()
{
    static const QStringList headers{QObject::tr("Name"), QObject::tr("Size (KiB)")};
    return headers;
}

QList<QStandardItem*> browserRow(const QFileInfo& entry)
{
    auto* name = new QStandardItem(entry.fileName());
    auto* size = new QStandardItem(entry.isDir() ? QStringLiteral("<DIR>")
                                                 : QString::number(entry.size() / 1024.0, 'f', 1));
    const QList<QStandardItem*> row{name, size};
    for (QStandardItem* item : row) {
        if (entry.isDir()) {
            QFont font = item->font();
            font.setWeight(75);
            item->setFont(font);
        }
        item->setFlags((item->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsSelectable);
    }
    return row;
}

} // namespace

MainWindow::MainWindow(QWidget* parent, const StartOverrides& overrides)
    : QMainWindow(parent), ui(new Ui::MainWindow), overrides(overrides),
      folderWatcher(new QFileSystemWatcher(this))
{
    ui->setupUi(this);
    logWriter = new LogViewWriter(*ui->log, this);
    connect(logWriter, &LogViewWriter::recordsWritten, this, &MainWindow::onLogRecordsWritten);
    transferDisplayTimer = new QTimer(this);
    transferDisplayTimer->setSingleShot(true);
    transferDisplayTimer->setInterval(displayIntervalMs);
    connect(transferDisplayTimer, &QTimer::timeout, this, &MainWindow::showTransfer);
    imageListReloadTimer = new QTimer(this);
    imageListReloadTimer->setSingleShot(true);
    connect(imageListReloadTimer, &QTimer::timeout, this, &MainWindow::reloadImageListWhenIdle);
    imageListModel = new QStandardItemModel(0, headerTexts().size(), this);
    ui->dirList->setModel(imageListModel);
    // Row heights are not measured row by row.
    ui->dirList->setUniformRowHeights(true);

    Logging::Logger::instance().addTransport(this);

    // Most of the height goes to the screen; a stored layout replaces this one.
    resizeDocks({ui->dockWidget}, {defaultLogHeight}, Qt::Vertical);

    drive.refreshPorts();
    loadSettings();
    drive.serveConfiguredFolder();

    // The link listens to its port's readyRead() itself.
    connect(ui->imageDirList, &QCmdTextEdit::commandIssued, &simulation,
            &CommandLineSimulation::issue);
    connect(&simulation, &CommandLineSimulation::screenText, this,
            [this](const QString& text) { printOnScreen(text, true); });
    connect(ui->actionDisk_Write_Protected, &QAction::toggled, this, [this](bool on) {
        settings.diskWriteProtected = on;
        showDriveState();
    });

    QAction* logToggle = ui->dockWidget->toggleViewAction();
    logToggle->setShortcut(QKeySequence(QStringLiteral("CTRL+L")));
    ui->menuMain->insertAction(ui->menuMain->actions().value(0), logToggle);

    buildLookMenus();
    buildStatusBar();
    setUpTransferDisplay();
    setUpScreen();
    initialized = true;

    hostDirectoryChanged(settings.imageDirectory);
    // The first list is there when the window first shows.
    reloadImageList();
    observeSession();
    applyScreenStyle();
    ui->imageDirList->installEventFilter(this);
    ui->dirList->installEventFilter(this);
    setAcceptDrops(true);

    // Opened once the screen shows its power-on text, so that a port problem stays in view.
    connect(&drive.link(), &BoardLink::portUnavailable, this,
            [this](const QString& port, const QString& reason, const QString& advice) {
                printOnScreen(QStringLiteral("?PORT %1: %2\n%3\nREADY.").arg(port, reason, advice),
                              false);
            });
    drive.openConfiguredPort();
    showConnectionState();

    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, this,
            &MainWindow::on_directoryChanged);
    watchDirectory(settings.imageDirectory);

    Log(facility, Logging::success, QStringLiteral("Application Initialized."));
}

MainWindow::~MainWindow()
{
    // Whatever the engine and the drivers log or report while they close must not reach a dead
    // window.
    Logging::Logger::instance().removeTransport(this);
    drive.disconnect(this);
    simulation.disconnect(this);
    delete ui;
}

void MainWindow::observeSession()
{
    connect(&drive, &DriveSession::folderChanged, this, &MainWindow::hostDirectoryChanged);
    connect(&drive, &DriveSession::mounted, this, &MainWindow::imageMounted);
    connect(&drive, &DriveSession::unmounted, this, &MainWindow::imageUnmounted);
    connect(&drive, &DriveSession::mountedImageChanged, this, &MainWindow::imageChanged);
    connect(&drive, &DriveSession::loadRequested, this, &MainWindow::loadRequested);
    connect(&drive, &DriveSession::loadStarted, this, &MainWindow::fileLoading);
    connect(&drive, &DriveSession::loadGivenUp, this, &MainWindow::loadGivenUp);
    connect(&drive, &DriveSession::saveStarted, this, &MainWindow::fileSaving);
    connect(&drive, &DriveSession::saveRefused, this, &MainWindow::fileSaveRefused);
    connect(&drive, &DriveSession::loadProgress, this, &MainWindow::bytesRead);
    connect(&drive, &DriveSession::saveProgress, this, &MainWindow::bytesWritten);
    connect(&drive, &DriveSession::transferClosed, this, &MainWindow::fileClosed);
    connect(&drive, &DriveSession::driveReset, this, &MainWindow::deviceReset);
    connect(&drive, &DriveSession::deviceNumberChanged, this, &MainWindow::showDriveState);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
}

void MainWindow::checkVersion()
{
    if (settings.lastProgramVersion == AboutDialog::currentVersion())
        return;
    settings.lastProgramVersion = AboutDialog::currentVersion();
    on_actionAbout_triggered();
}

void MainWindow::on_actionAbout_triggered()
{
    AboutDialog dialog(AboutDialog::aboutText(settings.lastProgramVersion), this);
    dialog.exec();
}

void MainWindow::on_resetArduino_clicked()
{
    drive.resetBoard();
    showConnectionState();
}

void MainWindow::on_filterSetup_clicked()
{
    Logging::Logger::instance().configureFilters(this);
}

bool MainWindow::browsingSubfolder() const
{
    return QDir(browsedFolder) != QDir(settings.imageDirectory);
}

void MainWindow::refreshImageList(bool reloadFromDisk)
{
    if (!initialized)
        return;

    if (reloadFromDisk) {
        const QStringList patterns =
            settings.imageFilters.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QDir::Filters filters = settings.showDirectories
                                          ? QDir::Files | QDir::AllDirs | QDir::NoDot
                                          : QDir::Files | QDir::NoDot;
        const QDir folder(browsedFolder);
        folderEntries = folder.entryInfoList(patterns, filters,
                                             QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
        // Without folders in the list a subfolder still needs its way back up.
        if (!settings.showDirectories && browsingSubfolder())
            folderEntries.prepend(QFileInfo(folder, parentFolder));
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

    imageListModel->clear();
    if (shownEntries.isEmpty())
        return;
    imageListModel->setColumnCount(headerTexts().size());
    for (int column = 0; column < headerTexts().size(); ++column)
        imageListModel->setHeaderData(column, Qt::Horizontal, headerTexts().at(column),
                                      Qt::EditRole);
    for (const QFileInfo& entry : qAsConst(shownEntries))
        imageListModel->appendRow(browserRow(entry));
    // The widths follow the rows the user can see rather than a thousand of them.
    const int visibleRows =
        ui->dirList->viewport()->height() / qMax(1, ui->dirList->fontMetrics().height()) + 1;
    ui->dirList->header()->setResizeContentsPrecision(visibleRows);
    for (int column = 0; column < imageListModel->columnCount(); ++column)
        ui->dirList->resizeColumnToContents(column);
    highlightMountedImage();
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
    if (watched == ui->imageDirList && event->type() == QEvent::Resize)
        fitScreen();
    // What the user types on the screen comes after the echo that is still waiting.
    if (watched == ui->imageDirList && event->type() == QEvent::KeyPress)
        showScreenEcho();
    if (watched == ui->dirList && event->type() == QEvent::KeyPress &&
        handleBrowserKey(static_cast<const QKeyEvent&>(*event)))
        return true;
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
        // The way up, when there is one, is the first row.
        if (!shownEntries.isEmpty() && shownEntries.first().fileName() == parentFolder)
            mountPath(parentFolder);
        return true;
    default:
        return false;
    }
}

void MainWindow::highlightMountedImage()
{
    ui->dirList->clearSelection();
    for (int row = 0; row < shownEntries.size() && !mountedImage.isEmpty(); ++row) {
        // The board's names need not match the host file's case.
        if (shownEntries.at(row).absoluteFilePath().compare(mountedImage, Qt::CaseInsensitive))
            continue;
        const QModelIndex index = imageListModel->index(row, 0);
        ui->dirList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
        ui->dirList->scrollTo(index);
        return;
    }
}

// The first dropped local file that some driver mounts, or an empty string.
QString MainWindow::droppedImage(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && drive.hasDriverFor(path) && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedImage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedImage(event->mimeData());
    if (path.isEmpty())
        return;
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
        imageListReloadTimer->start(displayIntervalMs);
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

    if (settings.cbmBorderWidth != before.cbmBorderWidth)
        applyScreenStyle();
    if (settings.imageFilters != before.imageFilters ||
        settings.showDirectories != before.showDirectories ||
        settings.imageDirectory != before.imageDirectory) {
        drive.serveConfiguredFolder();
        hostDirectoryChanged(QDir::currentPath());
        // The user's own change: the list follows at once.
        reloadImageList();
    }
    drive.applyLinkChange(before);
    showConnectionState();
    showDriveState();
}
