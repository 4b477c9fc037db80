// The main window: image browser, Commodore screen, transfer display and event log dock.
#pragma once

#include "drivers/listingwriter.h"
#include "engine/openoutcome.h"
#include "session/drivesession.h"
#include "session/startoptions.h"
#include "ui/simulation.h"

#include <QFileInfoList>
#include <QMainWindow>

class ImageBrowser;
class LogView;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QModelIndex;
class ScreenView;
class StatusDisplay;
class TransferDisplay;

namespace Ui {
class MainWindow;
}

// Observes the drive session it holds; its own work never sits between a request and its reply.
// The screen, the transfer display, the event log and the status bar are objects it holds and
// wires to the session.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // How long the status bar says why a drop was refused.
    static constexpr int dropMessageMs = 10000;

    // A folder or port given here is served without being written to the settings store.
    explicit MainWindow(QWidget* parent = nullptr, const StartOverrides& overrides = {});
    ~MainWindow() override;

    // Opens the About dialog once when a new version runs for the first time (a first start
    // shows its welcome instead).
    void checkVersion();

    DriveSession& session() { return drive; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Image files dropped on the window are mounted.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void on_resetArduino_clicked();
    void on_mountSelected_clicked();
    void on_actionAbout_triggered();
    void on_unmountCurrent_clicked();
    void on_actionSettings_triggered();
    void on_reloadImageDir_clicked();
    void on_dirList_doubleClicked(const QModelIndex& index);
    void on_actionSingle_file_mount_triggered();

private:
    // Reactions to the drive session.
    void hostDirectoryChanged(const QString& path);
    void imageMounted(const QString& imageName, const DirectoryLines& listing);
    void imageUnmounted();
    void loadAnswered(const QString& name, OpenOutcome outcome);
    void deviceReset();
    void observeSession();
    void buildShortcuts();
    // Asks before the LOAD or SAVE the warning names is broken off; true to quit.
    bool confirmQuit(const QString& warning);

    // Image browser.
    void buildBrowser();
    void showWelcome();
    QString droppedImage(const QMimeData* data);
    QString refusedDrop(const QMimeData* data) const;
    void showLocalFolder();
    void mountPath(const QString& path);

    // The status bar's view of what is served.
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
    LogView* logView = nullptr;
    ScreenView* screen = nullptr;
    TransferDisplay* transferDisplay = nullptr;
    StatusDisplay* statusDisplay = nullptr;
    ImageBrowser* browser = nullptr;
    // No image folder was ever stored: the window welcomes instead of listing.
    bool firstRun = false;
    // Full path of the image the engine has mounted, empty on the host folder.
    QString mountedImage;
    // A mount drew the image's listing since the last LOAD was answered.
    bool listingJustShown = false;
};
