// Replies to the board and the command line typed on the Commodore screen.
#include "ui/mainwindow.h"

#include "logging/logger.h"

void MainWindow::writeResponse(const QByteArray& bytes, bool flush)
{
    // While a typed command plays the computer's part, the replies belong to it, not the board.
    if (simulationState != SimIdle)
        return;
    link.write(bytes, flush);
}

void MainWindow::onCommandIssued(const QString& cmd)
{
    if (cmd.isEmpty())
        return;
    // Only recorded for now; composing the computer's requests from the line comes later.
    Logging::Log(QStringLiteral("MAIN"), Logging::info,
                 QStringLiteral("Command issued: %1").arg(cmd));
}
