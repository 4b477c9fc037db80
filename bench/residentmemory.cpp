// The resident memory of the real program, idle with a folder listed in its image browser,
// offscreen and under a real X server.
#include "residentmemory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {
constexpr double budgetMegabytes = 90.0;
// Under X the program may hold this much more than the same window over an empty folder.
constexpr double budgetOverXFloor = 1.3;

// A value in kB from /proc/PID/status, -1 when the line is missing.
qint64 statusKilobytes(qint64 pid, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Whether the process watches the folder for changes (an inotify watch on its inode), as the
// window does for the folder it serves.
bool watchesFolder(qint64 pid, const QString& folder)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(info.st_ino), 16) + ' ';
    const QDir fdinfo(QStringLiteral("/proc/%1/fdinfo").arg(pid));
    for (const QString& entry : fdinfo.entryList(QDir::Files)) {
        QFile file(fdinfo.filePath(entry));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(inode))
            return true;
    }
    return false;
}

// VmRSS in MB of the program idle over imageFolder, on the given display (empty: offscreen);
// error says why there is no figure.
double idleMegabytes(const QString& program, const QString& imageFolder, int settleSeconds,
                     const QString& display, std::string& error)
{
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/config");
    {
        // What the program reads from its default store on this platform.
        QSettings store(config + QStringLiteral("/Glimmerock_Software/KORVENT.conf"),
                        QSettings::IniFormat);
        store.setValue(QStringLiteral("imageDirectory"), imageFolder);
        store.setValue(QStringLiteral("portName"), QStringLiteral("no-such-port"));
        // The version notice would open a dialog: the idle window is what is measured.
        store.setValue(QStringLiteral("lastProgramVersion"), QStringLiteral(KORVENT_VERSION));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, QStringList());
    if (!process.waitForStarted()) {
        error = "the program did not start";
        return 0;
    }
    // Still running after the wait: it started, listed the folder and is idle now.
    if (process.waitForFinished(settleSeconds * 1000)) {
        error = "the program ended by itself";
        return 0;
    }
    const qint64 kilobytes = statusKilobytes(process.processId(), "VmRSS");
    // The settings were read when the folder they name is the one watched.
    const bool servesFolder = watchesFolder(process.processId(), imageFolder);
    process.kill();
    process.waitForFinished();
    if (kilobytes < 0)
        error = "no VmRSS";
    else if (!servesFolder)
        error = "the program did not take the image folder from its settings";
    return kilobytes / 1024.0;
}

// A virtual X server on a free display for as long as it lives.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int number = 87; number < 99 && name.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            server.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server.waitForStarted())
                return;
            // The server takes its socket within a moment, or ends when the display is taken.
            for (int wait = 0; wait < 50 && server.state() == QProcess::Running; ++wait) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                    name = QStringLiteral(":%1").arg(number);
                    break;
                }
                QThread::msleep(100);
            }
        }
    }
    ~VirtualDisplay()
    {
        server.terminate();
        server.waitForFinished();
    }
    // Empty when no server could be started.
    QString display() const { return name; }

private:
    QProcess server;
    QString name;
};

Figure memoryFigure(const std::string& name)
{
    Figure figure;
    figure.name = name;
    figure.unit = "MB";
    figure.budget = budgetMegabytes;
    return figure;
}
} // namespace

std::vector<Figure> measureIdleResidentMemory(const QString& program, const QString& imageFolder,
                                              const QString& largeFolder, int settleSeconds)
{
    Figure offscreen = memoryFigure("memory/idle-rss-folder-10000");
    offscreen.measured =
        idleMegabytes(program, imageFolder, settleSeconds, QString(), offscreen.error);

    Figure underX = memoryFigure("memory/xvfb-idle-rss-folder-10000");
    Figure large = memoryFigure("memory/xvfb-idle-rss-folder-50000");
    Figure floor = memoryFigure("memory/xvfb-idle-rss-empty-folder");
    const VirtualDisplay x;
    if (x.display().isEmpty()) {
        underX.error = large.error = floor.error = "no Xvfb server";
    } else {
        QTemporaryDir empty;
        underX.measured =
            idleMegabytes(program, imageFolder, settleSeconds, x.display(), underX.error);
        large.measured =
            idleMegabytes(program, largeFolder, settleSeconds, x.display(), large.error);
        floor.measured =
            idleMegabytes(program, empty.path(), settleSeconds, x.display(), floor.error);
        // Where Qt's own floor under X comes close to the budget, the folder may add 30 % to it.
        underX.budget = qMax(budgetMegabytes, budgetOverXFloor * floor.measured);
        large.budget = underX.budget;
    }
    return {offscreen, underX, large, floor};
}
