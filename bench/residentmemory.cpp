// The resident memory of the real program, idle with a folder listed in its image browser.
#include "residentmemory.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

namespace {
constexpr double budgetMegabytes = 90.0;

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
} // namespace

Figure measureIdleResidentMemory(const QString& program, const QString& imageFolder,
                                 int settleSeconds)
{
    Figure figure;
    figure.name = "memory/idle-rss-folder-10000";
    figure.unit = "MB";
    figure.budget = budgetMegabytes;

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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, QStringList());
    if (!process.waitForStarted()) {
        figure.error = "the program did not start";
        return figure;
    }
    // Still running after the wait: it started, listed the folder and is idle now.
    if (process.waitForFinished(settleSeconds * 1000)) {
        figure.error = "the program ended by itself";
        return figure;
    }
    const qint64 kilobytes = statusKilobytes(process.processId(), "VmRSS");
    // The settings were read when the image folder became the working directory.
    const QString workingDirectory =
        QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process.processId())).canonicalFilePath();
    process.kill();
    process.waitForFinished();
    if (kilobytes < 0)
        figure.error = "no VmRSS";
    else if (workingDirectory != QFileInfo(imageFolder).canonicalFilePath())
        figure.error = "the program did not take the image folder from its settings";
    figure.measured = kilobytes / 1024.0;
    return figure;
}
