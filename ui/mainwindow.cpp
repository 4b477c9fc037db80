// The main window: construction and tear-down, menus, the image browser, mounting and dialogs.
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/aboutdialog.h"
#include "app/settingsdialog.h"
#include "app/singlefilemount.h"
#include "logging/logger.h"
#include "ui/logviewwriter.h"
#include "ui/screenlooks.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");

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

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), link(engine, settings, this),
      folderWatcher(new QFileSystemWatcher(this))
{
    ui->setupUi(this);
    logWriter = new LogViewWriter(*ui->log, this);
    connect(logWriter, &LogViewWriter::recordsWritten, this, &MainWindow::onLogRecordsWritten);
    transferDisplayTimer = new QTimer(this);
    transferDisplayTimer->setSingleShot(true);
    transferDisplayTimer->setInterval(displayIntervalMs);
    connect(transferDisplayTimer, &QTimer::timeout, this, &MainWindow::showTransfer);
    ui->imageDirList->installEventFilter(this);
    imageListReloadTimer = new QTimer(this);
    imageListReloadTimer->setSingleShot(true);
    connect(imageListReloadTimer, &QTimer::timeout, this, &MainWindow::reloadImageListWhenIdle);
    imageListModel = new QStandardItemModel(0, headerTexts().size(), this);
    ui->dirList->setModel(imageListModel);
    // Row heights are not measured row by row.
    ui->dirList->setUniformRowHeights(true);

    Logging::Logger::instance().addTransport(this);

    link.setLineFormat();
    link.refreshPorts();
    loadSettings();
    link.openConfiguredPort();

    // The link listens to its port's readyRead() itself.
    connect(ui->imageDirList, &QCmdTextEdit::commandIssued, this, &MainWindow::onCommandIssued);

    QAction* logToggle = ui->dockWidget->toggleViewAction();
    logToggle->setShortcut(QKeySequence(QStringLiteral("CTRL+L")));
    ui->menuMain->insertAction(ui->menuMain->actions().value(0), logToggle);

    buildLookMenus();
    initialized = true;

    hostDirectoryChanged(settings.imageDirectory);
    // The first list is there when the window first shows.
    reloadImageList();
    engine.setFileOpsNotify(this);
    engine.setImageFilters(settings.imageFilters, settings.showDirectories);
    applyScreenStyle();

    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, this,
            &MainWindow::on_directoryChanged);
    watchDirectory(settings.imageDirectory);

    Log(facility, Logging::success, QStringLiteral("Application Initialized."));
}

MainWindow::~MainWindow()
{
    // Whatever the engine and the drivers log while they close must not reach a dead window.
    Logging::Logger::instance().removeTransport(this);
    engine.setFileOpsNotify(nullptr);
    if (link.port().isOpen())
        link.port().close();
    delete ui;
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
    link.resetBoard();
}

void MainWindow::on_filterSetup_clicked()
{
    Logging::Logger::instance().configureFilters(this);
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
        folderEntries = QDir(settings.imageDirectory)
                            .entryInfoList(patterns, filters, QDir::Name | QDir::DirsFirst);
    }

    // An expression still being typed may be invalid; it then shows nothing rather than all.
    const QRegularExpression nameFilter(ui->imageFilter->text(),
                                        QRegularExpression::CaseInsensitiveOption);
    shownEntries.clear();
    if (nameFilter.isValid()) {
        for (const QFileInfo& entry : qAsConst(folderEntries)) {
            if (nameFilter.match(entry.fileName()).hasMatch())
                shownEntries.append(entry);
        }
    }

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

void MainWindow::on_reloadImageDir_clicked()
{
    refreshImageList(true);
    Log(facility, Logging::info, QStringLiteral("Program / Image directory reloaded."));
}

void MainWindow::on_directoryChanged(const QString& path)
{
    if (path.compare(settings.imageDirectory, Qt::CaseInsensitive) != 0)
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
    if (link.pendingBytes() > 0 && ++reloadDeferrals < maxReloadDeferrals) {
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
    // An image mounted before its folder was re-read is found in the new list.
    if (!mountedImageName.isEmpty())
        selectMountedImage();
    if (std::exchange(folderChangeSeen, false))
        Log(facility, Logging::info,
            QStringLiteral(
                "Directory of monitored CBM image list was changed, updated all items in view."));
}

void MainWindow::mountPath(const QString& path)
{
    engine.processOpenCommand(0, path.toLocal8Bit(), true);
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
    MountSpecificFile dialog(settings.singleImageName, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings.singleImageName = dialog.filePath();
    mountPath(settings.singleImageName);
}

void MainWindow::on_actionSettings_triggered()
{
    link.refreshPorts();
    const AppSettings before = settings;
    SettingsDialog dialog(link.availablePorts(), settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    if (settings.cbmBorderWidth != before.cbmBorderWidth)
        applyScreenStyle();
    if (settings.imageFilters != before.imageFilters ||
        settings.showDirectories != before.showDirectories ||
        settings.imageDirectory != before.imageDirectory) {
        engine.setImageFilters(settings.imageFilters, settings.showDirectories);
        engine.setImageDirectory(settings.imageDirectory);
        watchDirectory(settings.imageDirectory);
        refreshImageList(true);
    }
    link.applySettingsChange(before);
}
