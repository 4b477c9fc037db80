// The korvent program as a child process with its own settings store, for end-to-end tests.
#include "korventprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

namespace TestSupport {

namespace {
// Runs the program in a private environment and observes it from outside through /proc. Settings,
// data and output all live below one temporary folder, so writeSettings() must come before a start
// for the child to read them. The port waits poll the child's open descriptors, while memoryOf()
// and quietestSecondOf() read its memory figures and scheduling times. Values that cannot be read
// are reported as -1.
qint64 statusValueKiB(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        // The colon keeps a key from matching a longer one. For "VmRSS:   5120 kB" the rest is
        // trimmed and split at the blank, giving 5120.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Nanoseconds on a processor plus nanoseconds runnable in its queue, over every thread.
qint64 runnableNsOf(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No threads means that the process is gone or cannot be inspected.
    if (threads.isEmpty())
        return -1;
    qint64 sum = 0;
    for (const QString& thread : threads) {
        QFile file(tasks.filePath(thread + QStringLiteral("/schedstat")));
        // A thread may end between the listing and the read.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().split(' ');
        if (fields.size() < 2)
            return -1;
        sum += fields.at(0).toLongLong() + fields.at(1).toLongLong();
    }
    return sum;
}

// The share sums over threads: 250 ms runnable in a window of 1000 ms gives 0.25, and two busy
// threads give about 2.
double runnableShareOf(qint64 pid, int windowMs)
{
    QElapsedTimer wall;
    const qint64 before = runnableNsOf(pid);
    wall.start();
    QThread::msleep(static_cast<unsigned long>(windowMs));
    const qint64 after = runnableNsOf(pid);
    const qint64 elapsed = wall.nsecsElapsed();
    if (before < 0 || after < 0)
        return -1;
    return double(after - before) / double(elapsed);
}
} // namespace

MemoryUse memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    MemoryUse use;
    if (!file.open(QIODevice::ReadOnly))
        return use;
    const QByteArray status = file.readAll();
    use.residentKiB = statusValueKiB(status, "VmRSS");
    use.peakKiB = statusValueKiB(status, "VmHWM");
    use.anonymousKiB = statusValueKiB(status, "RssAnon");
    return use;
}

// The time-out is checked between samples, so the call can outlast it by about a second. With
// idleShare 0.1, samples of 0.8, 0.3 and 0.05 return 0.05. An unreadable first sample of -1 skips
// the loop, given an idleShare of zero or more.
double quietestSecondOf(qint64 pid, double idleShare, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    double lowest = runnableShareOf(pid, 1000);
    while (lowest >= idleShare && timer.elapsed() < timeoutMs) {
        const double share = runnableShareOf(pid, 1000);
        if (share < 0)
            return share;
        lowest = qMin(lowest, share);
    }
    return lowest;
}

QString programUnderTest(const QString& fallback)
{
    return qEnvironmentVariable("KORVENT_PROGRAM", fallback);
}

KorventProcess::KorventProcess(const QString& executable) : program(executable)
{
    // Into a file rather than a pipe: a pipe nobody drains would stall a long run.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(outputFile());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // QSettings on Linux keeps the user store below $XDG_CONFIG_HOME: the child gets its own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    // A scratch moves files to the trash below $XDG_DATA_HOME: the child's is its own too.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    process.setProcessEnvironment(environment);
}

// Ends the child before the temporary folder it uses is deleted.
KorventProcess::~KorventProcess()
{
    if (running()) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString KorventProcess::dataHome() const
{
    return configHome.filePath(QStringLiteral("data"));
}

QString KorventProcess::settingsFile() const
{
    return configHome.filePath(QStringLiteral("Glimmerock_Software/KORVENT.conf"));
}

void KorventProcess::writeSettings(const QVariantMap& values) const
{
    // The path and format are given explicitly so that this process writes the child's store and
    // not its own.
    QSettings store(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
    // Puts the values on disk, where the child can read them.
    store.sync();
}

bool KorventProcess::holdsOpen(const QString& devicePath, bool evenVanished) const
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process.processId()));
    // QDir::System is needed because links to devices, and links whose target is gone, are not
    // listed without it.
    const QStringList entries =
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString& fd : entries) {
        // The kernel shows the resolved path, so devicePath must be the device itself and not a
        // symbolic link to it.
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target == devicePath ||
            (evenVanished && target == devicePath + QStringLiteral(" (deleted)")))
            return true;
    }
    return false;
}

// The time-out applies to the start and to the port separately, so the whole call may take twice
// as long.
bool KorventProcess::startAndWaitForPort(const QString& devicePath, int timeoutMs,
                                         const QStringList& arguments)
{
    process.start(program, arguments);
    return process.waitForStarted(timeoutMs) && waitForPort(devicePath, timeoutMs);
}

bool KorventProcess::waitForPort(const QString& devicePath, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (running() && timer.elapsed() < timeoutMs) {
        if (holdsOpen(devicePath))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Requires a running child, because one that has ended has no descriptors and would otherwise
// count as having closed the port.
bool KorventProcess::waitForPortClosed(const QString& devicePath, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (running() && timer.elapsed() < timeoutMs) {
        if (!holdsOpen(devicePath, true))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// A crash also gives -1. After a time-out the child is left running, for terminate() or the
// destructor to end.
int KorventProcess::runToEnd(const QStringList& arguments, int timeoutMs)
{
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString KorventProcess::outputFile() const
{
    return configHome.filePath(QStringLiteral("korvent.out"));
}

QByteArray KorventProcess::output() const
{
    QFile file(outputFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the program ended after the request; a child that was not running or had to be
// killed gives false.
bool KorventProcess::terminate(int timeoutMs)
{
    if (!running())
        return false;
    process.terminate();
    if (process.waitForFinished(timeoutMs))
        return true;
    process.kill();
    process.waitForFinished(timeoutMs);
    return false;
}

} // namespace TestSupport
