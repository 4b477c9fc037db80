// The image browser: the list of the browsed folder with its name filter, order, notice, folder
// watcher and re-reads, and the highlight of the mounted image.
#include "ui/imagebrowser.h"

#include "drivers/folderentries.h"
#include "drivers/hostfilesizes.h"
#include "drivers/hostfolder.h"
#include "logging/logger.h"
#include "session/appsettings.h"
#include "ui/browserfilter.h"
#include "ui/browserfiltermodel.h"
#include "ui/browsermodel.h"
#include "ui/browsernotice.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");
const QString parentFolder = QStringLiteral("..");

// A reading builds a file information record per entry in a worker thread and lets it go at
// once; the C library keeps such memory in that thread's arena unless asked to give it back.
void trimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ImageBrowser::ImageBrowser(const BrowserWidgets& widgets, const AppSettings& settings,
                           QObject* parent)
    : QObject(parent), widgets(widgets), settings(settings), model(new BrowserModel(this)),
      filtered(new BrowserFilterModel(*model, this)), watcher(new QFileSystemWatcher(this)),
      reloadTimer(new QTimer(this))
{
    reloadTimer->setSingleShot(true);
    connect(reloadTimer, &QTimer::timeout, this, &ImageBrowser::reloadWhenIdle);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &ImageBrowser::folderChanged);
    connect(&reading, &QFutureWatcher<Reading>::finished, this, &ImageBrowser::readingDone);
    widgets.list.setModel(filtered);
    // Row heights are not measured row by row.
    widgets.list.setUniformRowHeights(true);
    build();
    connect(&widgets.filter, &QLineEdit::textChanged, this, &ImageBrowser::refilter);
    connect(&widgets.expression, &QCheckBox::toggled, this, &ImageBrowser::refilter);
    widgets.list.installEventFilter(this);
    widgets.filter.installEventFilter(this);
}

void ImageBrowser::build()
{
    // The list and, in its place when it is empty, what it would say.
    pages = new QStackedWidget(widgets.list.parentWidget());
    pages->setObjectName(QStringLiteral("browserPages"));
    notice = new BrowserNotice(pages);
    // The layout hands back the item that held the list; it is no longer the layout's.
    const std::unique_ptr<QLayoutItem> listItem(widgets.layout.replaceWidget(&widgets.list, pages));
    pages->addWidget(&widgets.list);
    pages->addWidget(notice);
    connect(notice, &BrowserNotice::settingsRequested, this, &ImageBrowser::settingsRequested);

    // The name takes the room and is shortened in the middle; the size always stays in view.
    widgets.list.setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = widgets.list.header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                BrowserOrder chosen;
                chosen.column = column;
                chosen.order = order;
                setOrder(chosen);
            });
}

void ImageBrowser::setBusyCheck(std::function<bool()> check)
{
    busy = std::move(check);
}

void ImageBrowser::setWelcome(bool on)
{
    welcome = on;
    showRows();
}

void ImageBrowser::setOrder(const BrowserOrder& order)
{
    browserOrder = order;
    const Place kept = place();
    model->setOrder(order);
    showRows();
    restore(kept);
}

void ImageBrowser::setColumns()
{
    // A reset model gives the header new sections: their modes are set again.
    QHeaderView* header = widgets.list.header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, sizeColumnWidth());
    const QSignalBlocker quiet(header);
    header->setSortIndicator(browserOrder.column, browserOrder.order);
}

int ImageBrowser::sizeColumnWidth() const
{
    const QFontMetrics header = widgets.list.header()->fontMetrics();
    const QFontMetrics rows = widgets.list.fontMetrics();
    // The header text with its sort arrow, or the widest size the list shows.
    const QString sizeHeader = model->headerData(1, Qt::Horizontal).toString();
    const int text = qMax(header.horizontalAdvance(sizeHeader) + header.height(),
                          rows.horizontalAdvance(QStringLiteral("99999.9")));
    return text +
           2 * widgets.list.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &widgets.list) +
           8;
}

bool ImageBrowser::browsingSubfolder() const
{
    return QDir(browsedFolder) != QDir(settings.imageDirectory);
}

// What the list says instead of rows: a first start's welcome, or why it is empty.
void ImageBrowser::showNotice(int names)
{
    if (welcome) {
        notice->showWelcome();
    } else if (names > 0) {
        notice->showReason(names == 1 ? tr("The filter hides the only file.")
                                      : tr("The filter hides all %1 files.").arg(names),
                           false);
    } else if (!QFileInfo(browsedFolder).isDir()) {
        notice->showReason(tr("The image folder %1 cannot be read. Choose another one in Settings.")
                               .arg(QDir::toNativeSeparators(browsedFolder)),
                           true);
    } else if (!settings.showDirectories &&
               !QDir(browsedFolder).entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty()) {
        notice->showReason(tr("No images here. Folders are hidden: show them in Settings."), true);
    } else {
        notice->showReason(tr("No images here. Copy disk images or programs into %1, or "
                              "choose another folder in Settings.")
                               .arg(QDir::toNativeSeparators(browsedFolder)),
                           true);
    }
    pages->setCurrentWidget(notice);
}

ImageBrowser::Reading ImageBrowser::read(const QString& root, const QString& browsed,
                                         const QString& patterns, bool showDirectories, bool wayUp,
                                         const BrowserOrder& order)
{
    Reading found;
    found.folder = browsed;
    // The entries the drive shows of the folder, below the image folder as the top.
    HostFolder shown;
    if (shown.serve(root) && shown.enter(browsed)) {
        found.folder = shown.current();
        const QFileInfoList infos = FolderEntries(patterns, showDirectories).of(shown);
        QStringList files;
        found.entries.reserve(infos.size() + 1);
        for (const QFileInfo& info : infos) {
            found.entries.append({info.fileName(), 0, info.isDir()});
            if (!info.isDir())
                files.append(info.absoluteFilePath());
        }
        // Each size is a look-up of its own: all of them at once.
        const QVector<qint64> sizes = hostFileSizes(files);
        int file = 0;
        for (BrowserEntry& entry : found.entries) {
            if (!entry.folder)
                entry.size = sizes.at(file++);
        }
    }
    // Without folders in the list a subfolder still needs its way back up.
    if (!showDirectories && wayUp)
        found.entries.prepend({parentFolder, 0, true});
    // Sorted here too, so that the GUI thread only applies the difference.
    order.sort(found.entries);
    found.order = order;
    return found;
}

void ImageBrowser::reload()
{
    reloadTimer->stop();
    reloadDeferrals = 0;
    if (reading.isRunning()) {
        readAgain = true;
        return;
    }
    startReading();
}

void ImageBrowser::startReading()
{
    readPending = true;
    // The worker gets copies: nothing it touches is shared with the GUI thread.
    reading.setFuture(QtConcurrent::run(
        [root = settings.imageDirectory, browsed = browsedFolder, patterns = settings.imageFilters,
         folders = settings.showDirectories, wayUp = browsingSubfolder(),
         order = browserOrder] { return read(root, browsed, patterns, folders, wayUp, order); }));
}

void ImageBrowser::waitForRead()
{
    if (!readPending)
        return;
    reading.waitForFinished();
    readAgain = false;
    readingDone();
}

void ImageBrowser::readingDone()
{
    // A reading shown already (waited for), or the report of one replaced since.
    if (!readPending || !reading.future().isFinished())
        return;
    // What changed while the folder was read is read again before anything is shown.
    if (std::exchange(readAgain, false)) {
        startReading();
        return;
    }
    readPending = false;
    show(reading.result());
    trimHeap();
    if (std::exchange(folderChangeSeen, false))
        Log(facility, Logging::debug,
            QStringLiteral(
                "Directory of monitored CBM image list was changed, updated all items in view."));
    emit folderRead();
}

void ImageBrowser::show(const Reading& found)
{
    const Place kept = place();
    // The order may have changed while the folder was read.
    model->show(found.folder, found.entries, browserOrder, found.order == browserOrder);
    showRows();
    restore(kept);
}

void ImageBrowser::refilter()
{
    BrowserFilter nameFilter;
    nameFilter.setPattern(widgets.filter.text(), widgets.expression.isChecked());
    const Place kept = place();
    filtered->setFilter(nameFilter);
    showRows();
    restore(kept);
}

// The count beside the filter, and the rows or, when none is left, why.
void ImageBrowser::showRows()
{
    const bool wayUp = model->rowCount() > 0 && model->entries().first().isWayUp();
    const int names = model->rowCount() - (wayUp ? 1 : 0);
    const int shownNames = filtered->rowCount() - (wayUp ? 1 : 0);
    const BrowserFilter& nameFilter = filtered->filter();
    widgets.count.setText(nameFilter.isValid()
                              ? tr("%1 of %2 shown").arg(shownNames).arg(names)
                              : tr("Invalid pattern: %1").arg(nameFilter.problem()));
    if (filtered->rowCount() == 0 || welcome) {
        showNotice(names);
        return;
    }
    pages->setCurrentWidget(&widgets.list);
    setColumns();
}

// The user's place in the list: the selected name and the name at the top of the view.
ImageBrowser::Place ImageBrowser::place() const
{
    return {selectedName(), topVisibleName(), widgets.list.verticalScrollBar()->value()};
}

void ImageBrowser::restore(const Place& kept)
{
    if (!selectName(kept.selected))
        highlightMountedImage();
    const int row = rowOfName(kept.top);
    if (row >= 0)
        widgets.list.scrollTo(filtered->index(row, 0), QAbstractItemView::PositionAtTop);
    else
        widgets.list.verticalScrollBar()->setValue(kept.scrolled);
}

int ImageBrowser::rowOfName(const QString& name) const
{
    return shownIndex(model->rowOf(name)).row();
}

// A row of the folder's model as the filtered list shows it; invalid for -1 or a hidden row.
QModelIndex ImageBrowser::shownIndex(int modelRow) const
{
    return filtered->mapFromSource(model->index(modelRow, 0));
}

QString ImageBrowser::selectedName() const
{
    const QModelIndexList rows = widgets.list.selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

QString ImageBrowser::topVisibleName() const
{
    return widgets.list.indexAt(QPoint(1, 1)).siblingAtColumn(0).data().toString();
}

bool ImageBrowser::selectName(const QString& name)
{
    const int row = rowOfName(name);
    if (row < 0)
        return false;
    selectRow(row);
    return true;
}

void ImageBrowser::selectRow(int row)
{
    widgets.list.selectionModel()->setCurrentIndex(
        filtered->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ImageBrowser::watch(const QString& folder)
{
    const QStringList watched = watcher->directories();
    if (watched.contains(folder, Qt::CaseInsensitive))
        return;
    if (!watched.isEmpty())
        watcher->removePaths(watched);
    watcher->addPath(folder);
}

bool ImageBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &widgets.list && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<const QKeyEvent&>(*event)))
        return true;
    // Esc backs out of the filter; it never quits.
    if (watched == &widgets.filter && event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        widgets.filter.clear();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ImageBrowser::handleKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString name = selectedName();
        if (!name.isEmpty())
            emit mountRequested(name);
        return true;
    }
    case Qt::Key_Backspace:
        // Up to the image folder, never above it.
        if (browsingSubfolder())
            emit mountRequested(parentFolder);
        return true;
    default:
        return false;
    }
}

void ImageBrowser::showMounted(const QString& absolutePath)
{
    mountedImage = absolutePath;
    highlightMountedImage();
}

void ImageBrowser::highlightMountedImage()
{
    widgets.list.clearSelection();
    if (mountedImage.isEmpty())
        return;
    // The exact name first: names that differ only in case are different disks. The board's
    // own names need not match the host file's case, so a name in another case comes next.
    const QModelIndex found = shownIndex(model->rowOfPath(mountedImage));
    if (!found.isValid())
        return;
    selectRow(found.row());
    widgets.list.scrollTo(found);
}

void ImageBrowser::showFolder(const QString& path)
{
    browsedFolder = path;
    // The watcher follows the folder so that changes in the new folder refresh the list too.
    watch(path);
    // Called while a request is served: the list is re-read after the reply.
    scheduleReload(0);
}

void ImageBrowser::folderChanged(const QString& path)
{
    if (path.compare(browsedFolder, Qt::CaseInsensitive) != 0)
        return;
    // A burst of changes (images copied in) gives one re-read after it, not one per change.
    folderChangeSeen = true;
    scheduleReload(folderReloadDelayMs);
}

void ImageBrowser::scheduleReload(int delayMs)
{
    if (!reloadTimer->isActive() || reloadTimer->remainingTime() > delayMs)
        reloadTimer->start(delayMs);
}

void ImageBrowser::reloadWhenIdle()
{
    // A request that has begun to arrive is answered first; the re-read waits for its reply,
    // but not for ever behind bytes that never become a whole request.
    if (busy && busy() && ++reloadDeferrals < maxReloadDeferrals) {
        reloadTimer->start(deferralMs);
        return;
    }
    reload();
}
