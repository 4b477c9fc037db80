// SIGTERM, SIGINT and SIGHUP turned into Qt signals, so the program ends or reloads its
// configuration from its event loop.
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

private:
    void readSignal();

    QSocketNotifier* notifier = nullptr;
};
