// The korvent program as a child process with its own settings store, for end-to-end tests.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace TestSupport {

// Resident memory of a process in KiB, read from /proc/PID/status.
struct MemoryUse
{
    qint64 residentKiB = -1;  // VmRSS
    qint64 peakKiB = -1;      // VmHWM
    qint64 anonymousKiB = -1; // RssAnon: heap and stacks, without the mapped program files
};
MemoryUse memoryOf(qint64 pid);
// Samples, second by second for up to timeoutMs, the share of the second that the process's
// threads spent running or waiting for a processor (from /proc/PID/task/*/schedstat), and
// returns the lowest share seen, as soon as one is below idleShare; -1 when unreadable. A
// program that sleeps between its events soon has a second near 0, even while it still reacts
// to what just happened; a busy loop is runnable for all of every second, whatever else keeps
// the machine busy (CPU time alone shrinks for both when the processors are shared).
double quietestSecondOf(qint64 pid, double idleShare, int timeoutMs);

// The program the end-to-end tests run: $KORVENT_PROGRAM when set, otherwise fallback.
QString programUnderTest(const QString& fallback);

class KorventProcess
{
public:
    explicit KorventProcess(const QString& executable);
    ~KorventProcess();
    KorventProcess(const KorventProcess&) = delete;
    KorventProcess& operator=(const KorventProcess&) = delete;

    // The child's $XDG_DATA_HOME, where its trash is.
    QString dataHome() const;
    // Where QSettings of the child keeps its values.
    QString settingsFile() const;
    // Written into the child's store before it starts.
    void writeSettings(const QVariantMap& values) const;

    // Starts the program and waits until it holds devicePath open (true) or the time-out ends.
    bool startAndWaitForPort(const QString& devicePath, int timeoutMs = 20000,
                             const QStringList& arguments = {});
    // Runs the program with arguments until it ends; its exit code, -1 when it did not end.
    int runToEnd(const QStringList& arguments, int timeoutMs = 10000);
    // Waits until the running program holds devicePath open (true) or the time-out ends.
    bool waitForPort(const QString& devicePath, int timeoutMs);
    // Waits until the running program no longer holds devicePath open, even after the device
    // vanished (true), or the time-out ends.
    bool waitForPortClosed(const QString& devicePath, int timeoutMs);
    bool running() const { return process.state() == QProcess::Running; }
    qint64 pid() const { return process.processId(); }
    QProcess& handle() { return process; }
    // Everything the child wrote to standard output and error so far.
    QByteArray output() const;
    // The file that receives it (created when the program starts).
    QString outputFile() const;

    // Asks the program to end (SIGTERM) and waits; kills it when it does not end on time.
    bool terminate(int timeoutMs = 5000);

private:
    // A device that vanished while open shows as "PATH (deleted)"; evenVanished counts it.
    bool holdsOpen(const QString& devicePath, bool evenVanished = false) const;

    QString program;
    QTemporaryDir configHome;
    QProcess process;
};

} // namespace TestSupport
