// The transfer display: the LOAD and SAVE echo on the screen with the progress label and bar,
// drawn at display rate rather than per request.
#pragma once

#include "engine/openoutcome.h"

#include <QObject>
#include <QString>
#include <QTimer>

struct AppSettings;
class QBoxLayout;
class QLabel;
class QProgressBar;
class ScreenView;

class TransferDisplay : public QObject
{
    Q_OBJECT

public:
    // The display redraws at most this often.
    static constexpr int displayIntervalMs = 40;

    // The label and the bar share the row they sit in; the echo names the settings' device.
    TransferDisplay(QLabel& label, QProgressBar& bar, QBoxLayout& row, ScreenView& screen,
                    const AppSettings& settings, QObject* parent = nullptr);

    // The computer's screen after a LOAD: the command as typed, the search for what was typed,
    // then what the drive answered.
    void loadAnswered(const QString& name, OpenOutcome outcome);
    void loadStarted(const QString& fileName, qint64 fileSize);
    // The computer closed the LOAD before its last byte.
    void loadGivenUp();
    void saveStarted(const QString& fileName);
    void saveRefused(const QString& fileName, int code);
    void bytesMoved(int count);
    void closed();

    // A LOAD or SAVE runs.
    bool transferOpen() const;
    // What quitting now would break off, empty while no transfer runs.
    QString quitWarning() const;

private:
    enum class Phase
    {
        Idle,
        Loading,
        Saving,
        Closed
    };
    // A new transfer, or none after a refused SAVE.
    void begin(Phase next, const QString& name, qint64 fileSize);
    void echo(const QString& text);
    void schedule();
    void show();
    void showPhase();

    QLabel& label;
    QProgressBar& bar;
    ScreenView& screen;
    const AppSettings& settings;
    Phase phase = Phase::Idle;
    QString fileName;
    qint64 size = 0;
    qint64 bytes = 0;
    // A LOAD the computer closed before its last byte.
    bool brokenOff = false;
    bool phaseChanged = false;
    QTimer timer;
};
