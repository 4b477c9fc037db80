// The image browser: the list of the browsed folder with its name filter, order, notice, folder
// watcher and re-reads, and the highlight of the mounted image.
#pragma once

#include "ui/browserorder.h"

#include <QFileInfoList>
#include <QObject>
#include <QString>

#include <functional>

struct AppSettings;
class BrowserNotice;
class QCheckBox;
class QFileSystemWatcher;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QStackedWidget;
class QStandardItemModel;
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
    // Reads the folder again now.
    void reload();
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
    // A name of the list to mount (or to enter, for a folder or the way up).
    void mountRequested(const QString& name);
    void settingsRequested();

private:
    void build();
    void setColumns();
    int sizeColumnWidth() const;
    void refresh(bool reloadFromDisk);
    void showNotice(int names);
    int rowOfName(const QString& name) const;
    QString topVisibleName() const;
    bool selectName(const QString& name);
    void selectRow(int row);
    void restoreTopRow(const QString& name, int scrolled);
    bool handleKey(const QKeyEvent& event);
    void highlightMountedImage();
    void watch(const QString& folder);
    void scheduleReload(int delayMs);
    void reloadWhenIdle();

    BrowserWidgets widgets;
    const AppSettings& settings;
    std::function<bool()> busy;
    QStandardItemModel* model = nullptr;
    QStackedWidget* pages = nullptr;
    BrowserNotice* notice = nullptr;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* reloadTimer = nullptr;
    BrowserOrder browserOrder;
    bool welcome = false;
    QString browsedFolder;
    QString mountedImage;
    QFileInfoList folderEntries;
    QFileInfoList shownEntries;
    bool folderChangeSeen = false;
    int reloadDeferrals = 0;
};
