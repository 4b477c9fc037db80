// The main window: image browser, Commodore screen, transfer display and event log dock.
#pragma once

#include "drivers/isendline.h"
#include "engine/interface.h"
#include "link/boardlink.h"
#include "logging/ilogtransport.h"
#include "ui/appsettings.h"

#include <QFile>
#include <QFileInfoList>
#include <QMainWindow>
#include <QStringList>

class FileDriverBase;
class LogViewWriter;
class QAction;
class QActionGroup;
class QCloseEvent;
class QFileSystemWatcher;
class QModelIndex;
class QStandardItemModel;
class QTimer;
struct ScreenColors;
struct MachineLook;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow,
                   public Logging::ILogTransport,
                   public Interface::IFileOpsNotify,
                   public ISendLine
{
    Q_OBJECT

public:
    // States of the command line simulation; only SimIdle lets replies reach the board.
    enum SimulationState
    {
        SimIdle = 0,
        SimStatusOpen = 1,
        SimStatusText = 2,
        SimLoadOpen = 3,
        SimListing = 4,
        SimReady = 5,
        SimLoading = 6,
        SimSaveOpen = 7,
        SimSaving = 8,
        SimClosing = 9
    };

    // The transfer display redraws at most this often.
    static constexpr int displayIntervalMs = 40;
    // The image folder is re-read this long after the first change of a burst.
    static constexpr int folderReloadDelayMs = 300;
    // ... and held back at most this many display intervals behind a request still arriving.
    static constexpr int maxReloadDeferrals = 25;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens the About dialog once when this version runs for the first time.
    void checkVersion();

    // Interface::IFileOpsNotify
    void hostDirectoryChanged(const QString& path) override;
    void imageMounted(const QString& imageName, FileDriverBase* driver) override;
    void imageUnmounted() override;
    void fileLoading(const QString& fileName, qint64 fileSize) override;
    void fileSaving(const QString& fileName) override;
    void bytesRead(int count) override;
    void bytesWritten(int count) override;
    void fileClosed(const QString& fileName) override;
    bool isWriteProtected() const override;
    int deviceNumber() const override;
    void setDeviceNumber(int number) override;
    void deviceReset() override;
    void writeResponse(const QByteArray& bytes, bool flush) override;

    // ISendLine: collects the mounted image's listing for the screen.
    void sendLine(short lineNumber, const QString& text) override;

    // Logging::ILogTransport: one coloured line per record in the log dock.
    void appendTime(const QString& timeText) override;
    void appendLevel(Logging::LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onCommandIssued(const QString& cmd);
    void onDirListColorSelected(QAction* pAction);
    void onCbmMachineSelected(QAction* pAction);
    void on_clearLog_clicked();
    void on_pauseLog_toggled(bool checked);
    void on_saveLog_clicked();
    void on_saveHtml_clicked();
    void on_resetArduino_clicked();
    void on_imageFilter_textChanged(const QString& filter);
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
    // Image browser.
    void refreshImageList(bool reloadFromDisk);
    void watchDirectory(const QString& folder);
    void mountPath(const QString& path);
    void scheduleImageListReload(int delayMs);
    void reloadImageListWhenIdle();
    void reloadImageList();
    void selectMountedImage();

    // Event log view.
    void saveLogFile(const QString& caption, const QString& filter, bool asHtml);
    void setLogButtonsEnabled(bool enabled);
    void onLogRecordsWritten();

    // Commodore screen view.
    void buildLookMenus();
    ScreenColors screenColors() const;
    const MachineLook& machineLook() const;
    void applyScreenStyle();
    void showListing(FileDriverBase* driver);
    void printOnScreen(const QString& text, bool atCursor);
    void setScreenCursorVisible(bool visible);

    // Transfer display: events are collected and drawn at display rate.
    void echoOnScreen(const QString& text);
    void scheduleTransferDisplay();
    void showTransfer();
    void showScreenEcho();
    void showTransferPhase();

    // Settings store.
    void loadSettings();
    void saveSettings();

    // Command line simulation.
    void issueLoad(const QString& name);
    void issueDiskCommand(const QString& argument);
    void issueSave(const QString& name);
    // Requests reach the request decoder from the event loop, never from inside a reply.
    void composeRequest(const QByteArray& request);
    void composeCommandRequest(const QByteArray& request);
    void deliverRequest(QByteArray request);
    void deliverSimulationRequest(const QByteArray& request);
    void handleSimulationReply(const QByteArray& bytes);
    void handleLoadOpen(const QByteArray& bytes);
    void handleListing(const QByteArray& bytes);
    void handleLoading(const QByteArray& bytes);
    void handleClosing(const QByteArray& bytes);
    void composeNextChunk();
    void finishSimulation(const QString& text);
    void endSimulation();
    void dumpReceived(const QByteArray& bytes, const QString& prefix);

    Ui::MainWindow* ui = nullptr;
    BoardLink link;
    Interface engine;
    LogViewWriter* logWriter = nullptr;
    QStandardItemModel* imageListModel = nullptr;
    QFileInfoList shownEntries;
    QFileInfoList folderEntries;
    bool initialized = false;
    QStringList listingLines;
    AppSettings settings;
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
    };
    Transfer transfer;
    bool transferPhaseChanged = false;
    // Screen echo of the transfer not drawn yet, in order.
    QStringList pendingEcho;
    QTimer* transferDisplayTimer = nullptr;
    QFileSystemWatcher* folderWatcher = nullptr;
    QTimer* imageListReloadTimer = nullptr;
    bool folderChangeSeen = false;
    int reloadDeferrals = 0;
    QString mountedImageName;
    QFile simulationFile;
    int simulationState = SimIdle;
    // Counts started and ended simulations; a queued request of an earlier one is dropped.
    quint32 simulationGeneration = 0;
    int composedRequests = 0;
    bool deliveringRequest = false;
};
