// The status bar's labels: the board's port and connection, the device number, write
// protection and what is served.
#pragma once

#include <QObject>

class DriveSession;
class QLabel;
class QStatusBar;

class StatusDisplay : public QObject
{
    Q_OBJECT

public:
    // Adds its labels to the bar; the connection is shown again whenever the link's changes.
    StatusDisplay(QStatusBar& bar, DriveSession& drive, QObject* parent = nullptr);

    void showConnection();
    // The device and protection of the settings, and the image mounted or else the folder.
    void showDrive(const QString& mountedImage, const QString& folder);

private:
    DriveSession& drive;
    QLabel* port = nullptr;
    QLabel* device = nullptr;
    QLabel* protection = nullptr;
    QLabel* served = nullptr;
};
