// SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2 turned into Qt signals, so the program ends,
// reloads its configuration or changes the disk from its event loop.
#pragma once

#include <QObject>

class QSocketNotifier;

class ServeSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; one object per program.
    explicit ServeSignals(QObject* parent = nullptr);
    ~ServeSignals() override;

signals:
    // SIGTERM or SIGINT.
    void terminationRequested(int signalNumber);
    // SIGHUP.
    void reloadRequested();
    // SIGUSR1 and SIGUSR2: the next and the previous disk of the mounted set.
    void nextDiskRequested();
    void previousDiskRequested();

private:
    void readSignal();

    QSocketNotifier* notifier = nullptr;
};
