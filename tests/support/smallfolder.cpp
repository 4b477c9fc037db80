// A folder on its own small memory file system, full after a few kilobytes or read-only, for
// tests of host failures; only where the test may mount one (otherwise it says why not).
#include "smallfolder.h"

#include <QProcess>

namespace TestSupport {

SmallFolder::SmallFolder(int kiloBytes)
{
    if (!dir.isValid()) {
        reason = QStringLiteral("no temporary folder");
        return;
    }
    mounted =
        mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
               QStringLiteral("size=%1k").arg(kiloBytes), QStringLiteral("tmpfs"), dir.path()});
}

SmallFolder::~SmallFolder()
{
    if (mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir.path()});
}

bool SmallFolder::makeReadOnly()
{
    return mounted && mount({QStringLiteral("-o"), QStringLiteral("remount,ro"), dir.path()});
}

bool SmallFolder::mount(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("mount"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        reason = QStringLiteral("mount %1 failed: %2")
                     .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

} // namespace TestSupport
