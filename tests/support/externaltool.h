// Runs the third-party Commodore tools (cc1541, cbmconvert) that make test fixtures.
#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

struct ToolResult
{
    bool started = false;
    int exitCode = -1;
    QString output; // standard output and error, merged
};

// Runs program with arguments in workingDirectory and waits for it (30 s at most).
ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory);
// The same, true when the tool ran and succeeded; a failure is printed with the tool's output.
bool tool(const QString& program, const QStringList& arguments, const QString& workingDirectory);

} // namespace TestSupport
