// The window's controls for a mounted disk set: "disk 2 of 3", the previous and next disk.
#pragma once

#include <QWidget>

class DriveSession;
class QAction;
class QLabel;
class QToolButton;

// Shown, with its actions and their shortcuts, only while the mounted image is a disk of a set.
class DiskSetControls : public QWidget
{
    Q_OBJECT
public:
    explicit DiskSetControls(QWidget* parent = nullptr);

    // Shows the set of the disk the session mounts, and steps through it.
    void follow(DriveSession& session);

    // For the window's menu: the shortcuts work while the set is mounted.
    QAction* previousAction() const { return previous; }
    QAction* nextAction() const { return next; }

private:
    void showDisk(int disk, int count);

    QLabel* position = nullptr;
    QAction* previous = nullptr;
    QAction* next = nullptr;
};
