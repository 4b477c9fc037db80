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
qint64 statusValueKiB(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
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
    return use;
}

qint64 cpuTicksOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name (which may hold blanks) start behind its ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // QSettings on Linux keeps the user store below $XDG_CONFIG_HOME: the child gets its own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    process.setProcessEnvironment(environment);
}

KorventProcess::~KorventProcess()
{
    if (running()) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString KorventProcess::settingsFile() const
{
    return configHome.filePath(QStringLiteral("Glimmerock_Software/KORVENT.conf"));
}

void KorventProcess::writeSettings(const QVariantMap& values) const
{
    QSettings store(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
}

bool KorventProcess::holdsOpen(const QString& devicePath) const
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process.processId()));
    const QStringList entries =
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString& fd : entries) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == devicePath)
            return true;
    }
    return false;
}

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
