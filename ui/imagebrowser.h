// The image browser: the list of the browsed folder with its name filter, order, notice, folder
// watcher and re-reads, and the highlight of the mounted image.
#pragma once

#include "ui/browserentry.h"
#include "ui/browserorder.h"

#include <QFutureWatcher>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

struct AppSettings;
class BrowserFilterModel;
class BrowserModel;
class BrowserNotice;
class QCheckBox;
class QFileSystemWatcher;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QTreeView;

// The widgets of the window's browser pane the browser fills and listens to.
struct BrowserWidgets
{
    QTreeView& list;
    QLineEdit& filter;
    QCheckBox& expression;
    QLabel& count;
    // The layout that holds the list; the list's notice takes turns with it there.
    QLayout& layout;
};

class ImageBrowser : public QObject
{
    Q_OBJECT

public:
    // The folder is re-read this long after the first change of a burst.
    static constexpr int folderReloadDelayMs = 300;
    // ... and held back at most this many times behind a request still arriving.
    static constexpr int maxReloadDeferrals = 25;
    // How long one hold-back lasts.
    static constexpr int deferralMs = 40;

    // Lists nothing until a folder is shown; the settings give the image folder (the top),
    // the name patterns and whether folders are listed.
    ImageBrowser(const BrowserWidgets& widgets, const AppSettings& settings,
                 QObject* parent = nullptr);

    // While this answers true a re-read of a changed folder waits (a request is arriving).
    void setBusyCheck(std::function<bool()> busy);
    // A first start: the list welcomes instead of listing.
    void setWelcome(bool on);
    // The folder browsed now, at or below the image folder: watched, and re-read soon.
    void showFolder(const QString& path);
    QString folder() const { return browsedFolder; }
    // The image the drive has mounted (a full path), highlighted in the list; empty for none.
    void showMounted(const QString& absolutePath);
    // Reads the folder again now, off the GUI thread; the list changes when the reading is
    // done (folderRead).
    void reload();
    // A reading is under way or not yet shown.
    bool isReading() const { return readPending; }
    // Waits for the reading under way and shows it.
    void waitForRead();
    bool browsingSubfolder() const;
    // The name of the selected row, empty when none is.
    QString selectedName() const;

    BrowserOrder order() const { return browserOrder; }
    void setOrder(const BrowserOrder& order);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // The watcher's report; a path other than the browsed folder is ignored.
    void folderChanged(const QString& path);

signals:
    // A reading of the folder is shown.
    void folderRead();
    // A name of the list to mount (or to enter, for a folder or the way up).
    void mountRequested(const QString& name);
    void settingsRequested();

private:
    // What a reading of the browsed folder found.
    struct Reading
    {
        // The folder read, as the drive names it.
        QString folder;
        QVector<BrowserEntry> entries;
        // The order the entries are in.
        BrowserOrder order;
    };
    // Where the user is in the list, kept across a change of its rows.
    struct Place
    {
        QString selected;
        QString top;
        int scrolled = 0;
    };
    static Reading read(const QString& root, const QString& browsed, const QString& patterns,
                        bool showDirectories, bool wayUp, const BrowserOrder& order);

    void build();
    void startReading();
    void readingDone();
    void show(const Reading& reading);
    void refilter();
    void showRows();
    void setColumns();
    int sizeColumnWidth() const;
    void showNotice(int names);
    Place place() const;
    void restore(const Place& place);
    QString topVisibleName() const;
    // The row of the list that shows the name, -1 when none does.
    int rowOfName(const QString& name) const;
    QModelIndex shownIndex(int modelRow) const;
    bool selectName(const QString& name);
    void selectRow(int row);
    bool handleKey(const QKeyEvent& event);
    void highlightMountedImage();
    void watch(const QString& folder);
    void scheduleReload(int delayMs);
    void reloadWhenIdle();

    BrowserWidgets widgets;
    const AppSettings& settings;
    std::function<bool()> busy;
    BrowserModel* model = nullptr;
    BrowserFilterModel* filtered = nullptr;
    QStackedWidget* pages = nullptr;
    BrowserNotice* notice = nullptr;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* reloadTimer = nullptr;
    QFutureWatcher<Reading> reading;
    bool readPending = false;
    // The folder changed while it was read: that reading is stale.
    bool readAgain = false;
    BrowserOrder browserOrder;
    bool welcome = false;
    QString browsedFolder;
    QString mountedImage;
    bool folderChangeSeen = false;
    int reloadDeferrals = 0;
};
