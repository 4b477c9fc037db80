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
    qint64 residentKiB = -1; // VmRSS
    qint64 peakKiB = -1;     // VmHWM
};
MemoryUse memoryOf(qint64 pid);
// CPU time of a process in clock ticks (user + system), -1 when unreadable.
qint64 cpuTicksOf(qint64 pid);

// The program the end-to-end tests run: $KORVENT_PROGRAM when set, otherwise fallback.
QString programUnderTest(const QString& fallback);

class KorventProcess
{
public:
    explicit KorventProcess(const QString& executable);
    ~KorventProcess();
    KorventProcess(const KorventProcess&) = delete;
    KorventProcess& operator=(const KorventProcess&) = delete;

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
    bool holdsOpen(const QString& devicePath) const;

    QString program;
    QTemporaryDir configHome;
    QProcess process;
};

} // namespace TestSupport
