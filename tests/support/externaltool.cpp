// Runs the third-party Commodore tools (cc1541, cbmconvert) that make test fixtures.
#include "externaltool.h"

#include <QDebug>

#include <QProcess>

namespace TestSupport {

ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // With merged channels the one readAll below also picks up error messages, which tool() prints
    // on a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // A program that cannot be started leaves exitCode at -1 and the output empty.
    result.started = process.waitForStarted();
    if (!result.started)
        return result;
    process.waitForFinished(30000);
    // An exit code means something only after a normal exit, so a crash is turned into -1, which
    // callers see as a failure.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

bool tool(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    const ToolResult result = runTool(program, arguments, workingDirectory);
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

} // namespace TestSupport
