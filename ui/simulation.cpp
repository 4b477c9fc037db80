// Replies to the board, and the command line on the Commodore screen that plays the computer's
// part of a LOAD, SAVE, directory, status read or DOS command against the drive engine.
#include "ui/mainwindow.h"

#include "engine/wiretext.h"
#include "logging/logger.h"

#include <QDir>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>

using Logging::Log;

namespace {
const QString mainFacility = QStringLiteral("MAIN");
const QString simFacility = QStringLiteral("SIM");
const QString simulatedFileName = QStringLiteral("simulated.prg");
const QString dumpFileName = QStringLiteral("received.txt");
const QString syntaxError = QStringLiteral("?SYNTAX ERROR\nREADY.");
const QString readyText = QStringLiteral("READY.\n");
const QString loadingError = QStringLiteral("LOADING ERROR.\n");
// Address 17F0 (low byte first), count 48, then the data the memory write carries.
const QByteArray memoryWriteSample = QByteArrayLiteral("\xF0\x17\x30"
                                                       "SAMPLE DATA_    0123456789ABCDEFG");

constexpr quint8 loadChannel = 0;
constexpr quint8 saveChannel = 1;
constexpr quint8 commandChannel = 15;
constexpr int openHeaderBytes = 3;
constexpr int writeHeaderBytes = 2;
// A request's length byte counts the whole request, its header included.
constexpr int maxRequestBytes = 255;
constexpr int maxWriteData = maxRequestBytes - writeHeaderBytes;
constexpr char readChunkSize = '@';

// The simulation's files live in the program's data folder, never among the user's images.
QString dataFile(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Empty when the name cannot travel in one request: its length byte would wrap and the rest of
// the name would be taken for further requests.
QByteArray openRequest(quint8 channel, const QByteArray& name)
{
    if (name.size() + openHeaderBytes > maxRequestBytes)
        return {};
    QByteArray request;
    request.append('O')
        .append(static_cast<char>(name.size() + openHeaderBytes))
        .append(static_cast<char>(channel))
        .append(name);
    return request;
}

// Replies from a board request may be shorter than the state expects.
quint8 byteAt(const QByteArray& bytes, int index)
{
    return index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

// The status reply is ':', the text and CR; the computer shows the text alone.
QString statusText(const QByteArray& bytes)
{
    QByteArray text = upToNul(bytes);
    if (text.startsWith(':'))
        text.remove(0, 1);
    if (text.endsWith('\r'))
        text.chop(1);
    return QString::fromLatin1(text);
}
} // namespace

void MainWindow::writeResponse(const QByteArray& bytes, bool flush)
{
    if (simulationState == SimIdle && !deliveringRequest) {
        link.write(bytes, flush);
        return;
    }
    // Replies to a typed command's requests never reach the board, even when no simulation
    // waits for them; while one runs it takes every reply.
    dumpReceived(bytes, QStringLiteral("W#%1:").arg(bytes.size()));
    if (simulationState != SimIdle && !bytes.isEmpty())
        handleSimulationReply(bytes);
}

void MainWindow::dumpReceived(const QByteArray& bytes, const QString& prefix)
{
    if (bytes.isEmpty())
        return;
    QString hex;
    QString text;
    for (const char byte : bytes) {
        const QChar character = QChar::fromLatin1(byte);
        hex += QStringLiteral("%1 ").arg(static_cast<quint8>(byte), 2, 16, QLatin1Char('0'));
        text += character.isPrint() ? character : QLatin1Char('.');
    }
    QFile dump(dataFile(dumpFileName));
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    dump.write((prefix + hex + text + QLatin1Char('\n')).toLatin1());
}

void MainWindow::onCommandIssued(const QString& cmd)
{
    if (cmd.isEmpty())
        return;
    const QString argument = cmd.mid(1);
    Log(mainFacility, Logging::info, QStringLiteral("Command issued: %1").arg(cmd));
    switch (cmd.at(0).unicode()) {
    case '/':
    case '%':
        issueLoad(argument);
        break;
    case '@':
        issueDiskCommand(argument);
        break;
    case '_':
        issueSave(argument);
        break;
    default:
        printOnScreen(syntaxError, true);
        break;
    }
}

void MainWindow::issueLoad(const QString& name)
{
    const QByteArray request = openRequest(loadChannel, name.toLocal8Bit());
    if (name.isEmpty() || request.isEmpty()) {
        printOnScreen(syntaxError, true);
        return;
    }
    endSimulation();
    simulationState = SimLoadOpen;
    composeRequest(request);
}

void MainWindow::issueDiskCommand(const QString& argument)
{
    if (argument.isEmpty()) {
        endSimulation();
        simulationState = SimStatusOpen;
        composeRequest(openRequest(commandChannel, QByteArray()));
        return;
    }
    if (argument == QStringLiteral("$")) {
        endSimulation();
        simulationState = SimLoadOpen;
        composeRequest(openRequest(loadChannel, QByteArrayLiteral("$")));
        return;
    }
    QByteArray line = argument.toLocal8Bit();
    if (argument.startsWith(QStringLiteral("M-W")))
        line += memoryWriteSample;
    const QByteArray request = openRequest(commandChannel, line);
    if (request.isEmpty()) {
        printOnScreen(syntaxError, true);
        return;
    }
    // A DOS command has no reply to wait for: a running simulation goes on.
    composeCommandRequest(request);
}

void MainWindow::issueSave(const QString& name)
{
    const QByteArray request = openRequest(saveChannel, name.toLocal8Bit());
    if (request.isEmpty()) {
        printOnScreen(syntaxError, true);
        return;
    }
    endSimulation();
    simulationFile.setFileName(dataFile(simulatedFileName));
    if (!simulationFile.open(QIODevice::ReadOnly))
        return;
    simulationState = SimSaveOpen;
    composeRequest(request);
}

void MainWindow::composeRequest(const QByteArray& request)
{
    ++composedRequests;
    const quint32 generation = simulationGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, request, generation] {
            // A newer command, or the end of this simulation, makes the request stale.
            if (generation == simulationGeneration)
                deliverSimulationRequest(request);
        },
        Qt::QueuedConnection);
}

void MainWindow::composeCommandRequest(const QByteArray& request)
{
    QMetaObject::invokeMethod(
        this, [this, request] { deliverRequest(request); }, Qt::QueuedConnection);
}

void MainWindow::deliverRequest(QByteArray request)
{
    deliveringRequest = true;
    link.decodeRequests(request);
    deliveringRequest = false;
}

void MainWindow::deliverSimulationRequest(const QByteArray& request)
{
    const quint32 generation = simulationGeneration;
    const int composedBefore = composedRequests;
    deliverRequest(request);
    // The engine answers within the request, so a simulation that has neither moved on nor
    // ended now would wait for ever; a write alone is answered by sending the next chunk.
    if (generation != simulationGeneration || composedRequests != composedBefore)
        return;
    if (simulationState == SimSaving) {
        composeNextChunk();
        return;
    }
    Log(simFacility, Logging::error,
        QStringLiteral("No usable response to simulated request in state %1, simulation ended.")
            .arg(simulationState));
    finishSimulation(readyText);
}

void MainWindow::handleSimulationReply(const QByteArray& bytes)
{
    switch (simulationState) {
    case SimStatusOpen:
        simulationState = SimStatusText;
        composeRequest(QByteArray(1, 'E') + static_cast<char>(byteAt(bytes, 1)));
        break;
    case SimStatusText:
        finishSimulation(statusText(bytes) + QStringLiteral("\nREADY.\n"));
        break;
    case SimLoadOpen:
        handleLoadOpen(bytes);
        break;
    case SimListing:
        handleListing(bytes);
        break;
    case SimReady:
        finishSimulation(readyText);
        break;
    case SimLoading:
        handleLoading(bytes);
        break;
    case SimSaveOpen:
        if (bytes.at(0) == '>' && byteAt(bytes, 1) == 0) {
            simulationState = SimSaving;
            composeNextChunk();
        } else {
            finishSimulation(QStringLiteral("?SAVING ERROR.\nREADY.\n"));
        }
        break;
    case SimSaving:
        composeNextChunk();
        break;
    case SimClosing:
        handleClosing(bytes);
        break;
    default:
        Log(simFacility, Logging::error,
            QStringLiteral("Unexpected simulation state: %1").arg(simulationState));
        break;
    }
}

void MainWindow::handleLoadOpen(const QByteArray& bytes)
{
    if (bytes.at(0) != '>')
        return;
    switch (byteAt(bytes, 1)) {
    case NoOperation:
        finishSimulation(QStringLiteral("?FILE NOT FOUND\n"));
        printOnScreen(readyText, true);
        break;
    case OpenError:
        finishSimulation(QStringLiteral("?FILE ERROR\n"));
        printOnScreen(readyText, true);
        break;
    case MediaInfo:
    case DirectoryListing:
        simulationState = SimListing;
        composeRequest(QByteArrayLiteral("L"));
        break;
    case FileOpen:
        simulationState = SimLoading;
        composeRequest(QByteArrayLiteral("N") + readChunkSize);
        break;
    default:
        break;
    }
}

void MainWindow::handleListing(const QByteArray& bytes)
{
    if (bytes.at(0) == 'L') {
        const int blocks = byteAt(bytes, 2) | byteAt(bytes, 3) << 8;
        // Listing lines travel as one byte per character code, as the engine frames them.
        printOnScreen(QString::number(blocks) + QLatin1Char(' ') +
                          QString::fromLatin1(upToNul(bytes.mid(4))),
                      true);
        composeRequest(QByteArrayLiteral("L"));
    } else if (bytes.at(0) == 'l') {
        finishSimulation(readyText);
    } else {
        finishSimulation(loadingError);
    }
}

void MainWindow::handleLoading(const QByteArray& bytes)
{
    const char kind = bytes.at(0);
    if (kind != 'B' && kind != 'E') {
        finishSimulation(loadingError);
        return;
    }
    loadedData.append(bytes.mid(2, byteAt(bytes, 1)));
    if (kind == 'B') {
        composeRequest(QByteArrayLiteral("R"));
        return;
    }
    simulationState = SimClosing;
    composeRequest(QByteArrayLiteral("C"));
}

void MainWindow::composeNextChunk()
{
    const QByteArray chunk = simulationFile.read(maxWriteData);
    QByteArray request(1, 'W');
    request.append(static_cast<char>(chunk.size() + writeHeaderBytes)).append(chunk);
    if (simulationFile.atEnd()) {
        request.append('C');
        simulationState = SimClosing;
    }
    composeRequest(request);
}

void MainWindow::handleClosing(const QByteArray& bytes)
{
    const char kind = bytes.at(0);
    const QString operation = kind == 'n'   ? QStringLiteral("SAVE")
                              : kind == 'N' ? QStringLiteral("LOAD")
                                            : QStringLiteral("Unknown");
    const QString name = QString::fromUtf8(upToNul(bytes.mid(2, byteAt(bytes, 1))));
    if (kind == 'N')
        keepLoadedData();
    Log(simFacility, Logging::success,
        QStringLiteral("Got close response of file: %1, last operation was: %2")
            .arg(name, operation));
    endSimulation();
}

// Only a load that ran to its close replaces the file the next save sends.
void MainWindow::keepLoadedData()
{
    QSaveFile file(dataFile(simulatedFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(loadedData) != loadedData.size() ||
        !file.commit())
        Log(simFacility, Logging::error, QStringLiteral("Could not write %1").arg(file.fileName()));
}

void MainWindow::finishSimulation(const QString& text)
{
    endSimulation();
    printOnScreen(text, true);
}

void MainWindow::endSimulation()
{
    simulationState = SimIdle;
    if (simulationFile.isOpen())
        simulationFile.close();
    loadedData.clear();
    ++simulationGeneration;
}
