// The image browser: the list of the browsed folder with its name filter, order, notice, folder
// watcher and re-reads, and the highlight of the mounted image.
#include "ui/imagebrowser.h"

#include "drivers/folderentries.h"
#include "drivers/hostfolder.h"
#include "logging/logger.h"
#include "session/appsettings.h"
#include "ui/browserfilter.h"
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
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include <utility>

using Logging::Log;

namespace {

const QString facility = QStringLiteral("MAIN");
const QString parentFolder = QStringLiteral("..");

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
    auto* size = new QStandardItem(entry.isDir() ? QStringLiteral("<DIR>")
                                                 : QString::number(entry.size() / 1024.0, 'f', 1));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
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

ImageBrowser::ImageBrowser(const BrowserWidgets& widgets, const AppSettings& settings,
                           QObject* parent)
    : QObject(parent), widgets(widgets), settings(settings),
      model(new QStandardItemModel(0, headerTexts().size(), this)),
      watcher(new QFileSystemWatcher(this)), reloadTimer(new QTimer(this))
{
    reloadTimer->setSingleShot(true);
    connect(reloadTimer, &QTimer::timeout, this, &ImageBrowser::reloadWhenIdle);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &ImageBrowser::folderChanged);
    widgets.list.setModel(model);
    // Row heights are not measured row by row.
    widgets.list.setUniformRowHeights(true);
    build();
    connect(&widgets.filter, &QLineEdit::textChanged, this, [this] { refresh(false); });
    connect(&widgets.expression, &QCheckBox::toggled, this, [this] { refresh(false); });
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
                browserOrder.column = column;
                browserOrder.order = order;
                browserOrder.sort(folderEntries);
                refresh(false);
            });
}

void ImageBrowser::setBusyCheck(std::function<bool()> check)
{
    busy = std::move(check);
}

void ImageBrowser::setWelcome(bool on)
{
    welcome = on;
    refresh(false);
}

void ImageBrowser::setOrder(const BrowserOrder& order)
{
    browserOrder = order;
    browserOrder.sort(folderEntries);
    refresh(false);
}

void ImageBrowser::setColumns()
{
    model->setColumnCount(headerTexts().size());
    for (int column = 0; column < headerTexts().size(); ++column)
        model->setHeaderData(column, Qt::Horizontal, headerTexts().at(column), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                         Qt::TextAlignmentRole);
    // A rebuilt model gives the header new sections: their modes are set again.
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
    const int text = qMax(header.horizontalAdvance(headerTexts().at(1)) + header.height(),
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

void ImageBrowser::refresh(bool reloadFromDisk)
{
    // Nothing is listed before a folder is shown.
    if (browsedFolder.isEmpty())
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
    nameFilter.setPattern(widgets.filter.text(), widgets.expression.isChecked());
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
    widgets.count.setText(nameFilter.isValid()
                              ? tr("%1 of %2 shown").arg(shownNames).arg(names)
                              : tr("Invalid pattern: %1").arg(nameFilter.problem()));

    // The user's place in the list survives the rebuild: the selected name and the name at
    // the top of the view.
    const QString selected = selectedName();
    const QString top = topVisibleName();
    const int scrolled = widgets.list.verticalScrollBar()->value();
    model->clear();
    if (shownEntries.isEmpty() || welcome) {
        showNotice(names);
        return;
    }
    pages->setCurrentWidget(&widgets.list);
    setColumns();
    for (const QFileInfo& entry : qAsConst(shownEntries))
        model->appendRow(browserRow(entry));
    if (!selectName(selected))
        highlightMountedImage();
    restoreTopRow(top, scrolled);
}

int ImageBrowser::rowOfName(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < shownEntries.size(); ++row) {
        if (shownEntries.at(row).fileName() == name)
            return row;
    }
    return -1;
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
    widgets.list.selectionModel()->setCurrentIndex(model->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

void ImageBrowser::restoreTopRow(const QString& name, int scrolled)
{
    const int row = rowOfName(name);
    if (row >= 0)
        widgets.list.scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
    else
        widgets.list.verticalScrollBar()->setValue(scrolled);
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
    widgets.list.scrollTo(model->index(found, 0));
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

void ImageBrowser::reload()
{
    reloadTimer->stop();
    reloadDeferrals = 0;
    refresh(true);
    if (std::exchange(folderChangeSeen, false))
        Log(facility, Logging::debug,
            QStringLiteral(
                "Directory of monitored CBM image list was changed, updated all items in view."));
}
