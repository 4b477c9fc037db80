// The Commodore screen: its look and fit, the power-on text, a medium's listing, printed lines
// and the echo of transfers that waits for the display's next tick.
#pragma once

#include "drivers/listingwriter.h"

#include <QObject>
#include <QStringList>

struct AppSettings;
class QAction;
class QCmdTextEdit;
class QMenu;
class ScreenGrid;
struct MachineLook;
struct ScreenColors;

class ScreenView : public QObject
{
    Q_OBJECT

public:
    // Rows the screen keeps, those scrolled off its top included.
    static constexpr int scrollbackRows = 2000;

    // Draws on screen in the machine and palette the settings name; the look menus change them.
    ScreenView(QCmdTextEdit& screen, AppSettings& settings, QObject* parent = nullptr);

    // Makes the entries of the two menus choose the machine and the palette.
    void offerLooks(QMenu* machines, QMenu* palettes);
    // Fits the screen to the machine and border of the settings and shows its power-on text.
    void applyStyle();
    void showPowerOnText();
    // Replaces the screen by the medium's listing lines (none for a directory that could not be
    // read).
    void showListing(const DirectoryLines& listing);
    // A listing on the screen goes, and the computer is ready for the folder.
    void leaveListing();
    // Writes over the screen's lines from the cursor or from the end; waiting echo comes first.
    void print(const QString& text, bool atCursor);

    // Echo is drawn at the display's pace, in order, before anything else printed.
    void queueEcho(const QString& text);
    void showEcho();
    // The cursor hides while data moves, as the machine's does; told when a transfer opens or
    // ends, shown with the next echo.
    void setTransferOpen(bool open);

protected:
    // Refits the screen when it is resized; what the user types comes after the waiting echo.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseMachine(QAction* action);
    void choosePalette(QAction* action);
    ScreenColors shownColors() const;
    const MachineLook& machineLook() const;
    ScreenGrid grid() const;
    void refit();
    void setCursorVisible(bool visible);

    QCmdTextEdit& screen;
    AppSettings& settings;
    // The screen shows a medium's listing.
    bool listingOnScreen = false;
    // The style sheet last given to the screen and the size of one character cell in it.
    QString styleSheet;
    int cellWidth = 16;
    int rowHeight = 16;
    // Echo not drawn yet, in order.
    QStringList pendingEcho;
    bool transferOpen = false;
};
