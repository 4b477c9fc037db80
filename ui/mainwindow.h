// The main window: image browser, Commodore screen, transfer display and event log dock.
#pragma once

#include "drivers/listingwriter.h"
#include "engine/openoutcome.h"
#include "logging/ilogtransport.h"
#include "session/drivesession.h"
#include "session/startoptions.h"
#include "ui/browserorder.h"
#include "ui/simulation.h"

#include <QFileInfoList>
#include <QMainWindow>
#include <QStringList>

class BrowserNotice;
class LogViewWriter;
class QAction;
class QActionGroup;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileSystemWatcher;
class QKeyEvent;
class QLabel;
class QMimeData;
class QModelIndex;
class QStackedWidget;
class QStandardItemModel;
class QTimer;
class ScreenGrid;
struct ScreenColors;
struct MachineLook;

namespace Ui {
class MainWindow;
}

// Observes the drive session it holds; its own work never sits between a request and its reply.
class MainWindow : public QMainWindow, public Logging::ILogTransport
{
    Q_OBJECT

public:
    // Rows the Commodore screen keeps, those scrolled off its top included.
    static constexpr int scrollbackRows = 2000;
    // The transfer display redraws at most this often.
    static constexpr int displayIntervalMs = 40;
    // The image folder is re-read this long after the first change of a burst.
    static constexpr int folderReloadDelayMs = 300;
    // ... and held back at most this many display intervals behind a request still arriving.
    static constexpr int maxReloadDeferrals = 25;
    // How long the status bar says why a drop was refused.
    static constexpr int dropMessageMs = 10000;

    // A folder or port given here is served without being written to the settings store.
    explicit MainWindow(QWidget* parent = nullptr, const StartOverrides& overrides = {});
    ~MainWindow() override;

    // Opens the About dialog once when a new version runs for the first time (a first start
    // shows its welcome instead).
    void checkVersion();

    DriveSession& session() { return drive; }

    // Logging::ILogTransport: one coloured line per record in the log dock.
    void appendTime(const QString& timeText) override;
    void appendLevel(Logging::LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Refits the Commodore screen when it is resized; Enter and Backspace in the image list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Image files dropped on the window are mounted.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onDirListColorSelected(QAction* pAction);
    void onCbmMachineSelected(QAction* pAction);
    void on_clearLog_clicked();
    void on_pauseLog_toggled(bool checked);
    void on_saveLog_clicked();
    void on_saveHtml_clicked();
    void on_resetArduino_clicked();
    void on_imageFilter_textChanged(const QString& filter);
    void on_imageFilterRegex_toggled(bool checked);
    void on_mountSelected_clicked();
    void on_actionAbout_triggered();
    void on_unmountCurrent_clicked();
    void on_actionSettings_triggered();
    void on_reloadImageDir_clicked();
    void on_dirList_doubleClicked(const QModelIndex& index);
    void on_directoryChanged(const QString& path);
    void on_filterSetup_clicked();
    void on_actionSingle_file_mount_triggered();

private:
    // Reactions to the drive session (transferdisplay.cpp, screenview.cpp).
    void hostDirectoryChanged(const QString& path);
    void imageMounted(const QString& imageName, const DirectoryLines& listing);
    void imageUnmounted();
    void imageChanged(const DirectoryLines& listing);
    void loadRequested(const QString& name, OpenOutcome outcome);
    void fileLoading(const QString& fileName, qint64 fileSize);
    void loadGivenUp();
    void fileSaving(const QString& fileName);
    void fileSaveRefused(const QString& fileName, int code);
    void bytesRead(int count);
    void bytesWritten(int count);
    void fileClosed(const QString& fileName);
    void deviceReset();
    void observeSession();
    void buildShortcuts();
    bool transferOpen() const;
    // Asks before a LOAD or SAVE in progress is broken off; true to quit.
    bool confirmQuitDuringTransfer();

    // Image browser.
    void buildBrowser();
    void setBrowserColumns();
    int sizeColumnWidth() const;
    void refreshImageList(bool reloadFromDisk);
    void showBrowserNotice(int names);
    void showWelcome();
    int rowOfName(const QString& name) const;
    QString selectedName() const;
    QString topVisibleName() const;
    bool selectName(const QString& name);
    // Selects the row of the list as the current one.
    void selectRow(int row);
    void restoreTopRow(const QString& name, int scrolled);
    bool browsingSubfolder() const;
    bool handleBrowserKey(const QKeyEvent& event);
    void highlightMountedImage();
    QString droppedImage(const QMimeData* data);
    QString refusedDrop(const QMimeData* data) const;
    void showLocalFolder();
    void watchDirectory(const QString& folder);
    void mountPath(const QString& path);
    void scheduleImageListReload(int delayMs);
    void reloadImageListWhenIdle();
    void reloadImageList();

    // Event log view.
    void saveLogFile(const QString& caption, const QString& filter, bool asHtml);
    void setLogButtonsEnabled(bool enabled);
    void onLogRecordsWritten();

    // Commodore screen view.
    void setUpScreen();
    void buildLookMenus();
    ScreenColors screenColors() const;
    const MachineLook& machineLook() const;
    ScreenGrid screenGrid() const;
    void applyScreenStyle();
    void fitScreen();
    void showPowerOnText();
    void showListing(const DirectoryLines& listing);
    void printOnScreen(const QString& text, bool atCursor);
    void setScreenCursorVisible(bool visible);

    // Transfer display: events are collected and drawn at display rate.
    void setUpTransferDisplay();
    void echoOnScreen(const QString& text);
    void scheduleTransferDisplay();
    void showTransfer();
    void showScreenEcho();
    void showTransferPhase();

    // Status bar.
    void buildStatusBar();
    void showConnectionState();
    void showDriveState();

    // Settings store.
    void loadSettings();
    void saveSettings();

    Ui::MainWindow* ui = nullptr;
    DriveSession drive{this};
    AppSettings& settings = drive.settings();
    CommandLineSimulation simulation{drive, this};
    // Values given on the command line are written back as they were stored, not as given.
    StartOverrides overrides;
    AppSettings storedValues;
    LogViewWriter* logWriter = nullptr;
    QStandardItemModel* imageListModel = nullptr;
    QStackedWidget* browserPages = nullptr;
    BrowserNotice* browserNotice = nullptr;
    BrowserOrder browserOrder;
    // No image folder was ever stored: the window welcomes instead of listing.
    bool firstRun = false;
    QFileInfoList shownEntries;
    // The folder the browser and the engine are in; the image folder setting is its root.
    QString browsedFolder;
    // Full path of the image the engine has mounted, empty on the host folder.
    QString mountedImage;
    QLabel* statusPort = nullptr;
    QLabel* statusDevice = nullptr;
    QLabel* statusProtection = nullptr;
    QLabel* statusImage = nullptr;
    QFileInfoList folderEntries;
    bool initialized = false;
    // The screen shows a mounted image's listing.
    bool listingOnScreen = false;
    // The style sheet last given to the screen and the width of one character cell in it.
    QString screenStyleSheet;
    int screenCellWidth = 16;
    int screenRowHeight = 16;
    // The transfer the display shows.
    struct Transfer
    {
        enum Phase
        {
            Idle,
            Loading,
            Saving,
            Closed
        };
        Phase phase = Idle;
        QString fileName;
        qint64 size = 0;
        qint64 bytes = 0;
        // A LOAD the computer closed before its last byte.
        bool brokenOff = false;
    };
    Transfer transfer;
    bool transferPhaseChanged = false;
    // A mount drew the image's listing since the last LOAD was answered.
    bool listingJustShown = false;
    // Screen echo of the transfer not drawn yet, in order.
    QStringList pendingEcho;
    QTimer* transferDisplayTimer = nullptr;
    QFileSystemWatcher* folderWatcher = nullptr;
    QTimer* imageListReloadTimer = nullptr;
    bool folderChangeSeen = false;
    int reloadDeferrals = 0;
};
