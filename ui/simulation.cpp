// The command line on the Commodore screen that plays the computer's part of a LOAD, SAVE,
// directory, status read or DOS command against the drive session.
#include "ui/simulation.h"

#include "dos/wiretext.h"
#include "drivers/listingwriter.h"
#include "engine/openoutcome.h"
#include "engine/replies.h"
#include "link/requests.h"
#include "logging/logger.h"
#include "session/drivesession.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>

using Logging::Log;

namespace {
// Plays the computer's side of drive commands as a state machine. issue() picks a handler by the
// line's first character; it enters a state and queues a request, and the session's reply comes
// back through onReply to handleReply, which shows text, moves on and queues the next request
// until the simulation ends. The steps share state, generation, loadedData and simulationFile,
// which endSimulation resets or advances. A new simulation must call endSimulation before it
// queues anything, because a request is delivered only while the generation it was queued in is
// still current.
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
constexpr quint8 readChunkSize = '@';

// The simulation's files live in the program's data folder, never among the user's images.
QString dataFile(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Opening a file does not create its folder, so the folder is made here before either file is
    // used.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Appends one line with the prefix, the bytes in hex and then as text, with a dot for what cannot
// be printed: the bytes 41 00 give "W#2:41 00 A.". If the file cannot be opened, the dump is
// skipped and the simulation goes on.
void dumpReceived(const QByteArray& bytes, const QString& prefix)
{
    if (bytes.isEmpty())
        return;
    QString hex;
    QString text;
    for (const char byte : bytes) {
        const QChar character = QChar::fromLatin1(byte);
        // The cast keeps bytes from 0x80 up positive where char is signed; a negative value would
        // print more than two hex digits.
        hex += QStringLiteral("%1 ").arg(static_cast<quint8>(byte), 2, 16, QLatin1Char('0'));
        text += character.isPrint() ? character : QLatin1Char('.');
    }
    QFile dump(dataFile(dumpFileName));
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    dump.write((prefix + hex + text + QLatin1Char('\n')).toLatin1());
}

} // namespace

CommandLineSimulation::CommandLineSimulation(DriveSession& session, QObject* parent)
    : QObject(parent), session(session)
{
    connect(&session, &DriveSession::composedReply, this, &CommandLineSimulation::onReply);
}

void CommandLineSimulation::issue(const QString& cmd)
{
    // Also guards cmd.at(0) below, which needs at least one character.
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
        emit screenText(syntaxError);
        break;
    }
}

void CommandLineSimulation::issueLoad(const QString& name)
{
    const QByteArray request = Requests::open(loadChannel, name.toLocal8Bit());
    // The checks come before endSimulation, so a rejected line leaves a running simulation as it
    // was. issueSave keeps the same order.
    if (name.isEmpty() || request.isEmpty()) {
        emit screenText(syntaxError);
        return;
    }
    endSimulation();
    enter(LoadOpen);
    composeRequest(request);
}

void CommandLineSimulation::issueDiskCommand(const QString& argument)
{
    // A lone '@' reads the drive status: it opens the command channel without a name, and the text
    // is asked for once the open is answered.
    if (argument.isEmpty()) {
        endSimulation();
        enter(StatusOpen);
        composeRequest(Requests::open(commandChannel, QByteArray()));
        return;
    }
    // "@$" takes the same path as a load of "$"; the outcome in the open reply then leads to the
    // listing.
    if (argument == QStringLiteral("$")) {
        endSimulation();
        enter(LoadOpen);
        composeRequest(Requests::open(loadChannel, QByteArrayLiteral("$")));
        return;
    }
    QByteArray line = argument.toLocal8Bit();
    // A typed M-W is completed with the fixed sample, so its address, count and data need not be
    // typed.
    if (argument.startsWith(QStringLiteral("M-W")))
        line += memoryWriteSample;
    const QByteArray request = Requests::open(commandChannel, line);
    if (request.isEmpty()) {
        emit screenText(syntaxError);
        return;
    }
    // A DOS command has no reply to wait for: a running simulation goes on.
    composeCommandRequest(request);
}

void CommandLineSimulation::issueSave(const QString& name)
{
    const QByteArray request = Requests::open(saveChannel, name.toLocal8Bit());
    if (request.isEmpty()) {
        emit screenText(syntaxError);
        return;
    }
    // Closes the file an earlier save may have left open, since a QFile must not be renamed while
    // open. The file sent is the one keepLoadedData writes, so a save sends back the last
    // completed load.
    endSimulation();
    simulationFile.setFileName(dataFile(simulatedFileName));
    if (!simulationFile.open(QIODevice::ReadOnly))
        return;
    enter(SaveOpen);
    composeRequest(request);
}

void CommandLineSimulation::composeRequest(const QByteArray& request)
{
    // Counted when queued, not when delivered, so that deliverSimulationRequest can tell whether a
    // reply handler has queued a next step.
    ++composedRequests;
    const quint32 issuedIn = generation;
    QMetaObject::invokeMethod(
        this,
        [this, request, issuedIn] {
            // A newer command, or the end of this simulation, makes the request stale.
            if (issuedIn == generation)
                deliverSimulationRequest(request);
        },
        Qt::QueuedConnection);
}

void CommandLineSimulation::composeCommandRequest(const QByteArray& request)
{
    QMetaObject::invokeMethod(
        this, [this, request] { session.deliverComposed(request); }, Qt::QueuedConnection);
}

// State changes go through here so that the session captures replies exactly while a simulation
// runs; assigning state directly would leave the two out of step.
void CommandLineSimulation::enter(State next)
{
    state = next;
    session.setCapturingReplies(state != Idle);
}

void CommandLineSimulation::onReply(const QByteArray& bytes)
{
    // Replies to a typed command's requests never reach the board, even when no simulation
    // waits for them; while one runs it takes every reply.
    dumpReceived(bytes, QStringLiteral("W#%1:").arg(bytes.size()));
    if (state != Idle && !bytes.isEmpty())
        handleReply(bytes);
}

void CommandLineSimulation::deliverSimulationRequest(const QByteArray& request)
{
    // Both counters are noted before delivery because the reply is handled inside deliverComposed.
    // A listing line, for example, raises composedRequests by one, and an ended simulation changes
    // generation; either shows that the simulation needs no help here.
    const quint32 issuedIn = generation;
    const int composedBefore = composedRequests;
    session.deliverComposed(request);
    // The engine answers within the request, so a simulation that has neither moved on nor
    // ended now would wait for ever; a write alone is answered by sending the next chunk.
    if (issuedIn != generation || composedRequests != composedBefore)
        return;
    if (state == Saving) {
        composeNextChunk();
        return;
    }
    Log(simFacility, Logging::error,
        QStringLiteral("No usable response to simulated request in state %1, simulation ended.")
            .arg(state));
    finishSimulation(readyText);
}

void CommandLineSimulation::handleReply(const QByteArray& bytes)
{
    // The current state, not the kind of reply, selects the handler; the handlers then check the
    // kind where it matters.
    const Replies::Reply reply = Replies::read(bytes);
    switch (state) {
    case StatusOpen:
        enter(StatusText);
        // The value from the open reply is passed on in the request for the status text.
        composeRequest(Requests::statusText(static_cast<qint8>(reply.value)));
        break;
    case StatusText:
        // The computer shows the text alone.
        finishSimulation(QString::fromLatin1(upToNul(reply.data)) + QStringLiteral("\nREADY.\n"));
        break;
    case LoadOpen:
        handleLoadOpen(reply);
        break;
    case Listing:
        handleListing(reply);
        break;
    case Ready:
        finishSimulation(readyText);
        break;
    case Loading:
        handleLoading(reply);
        break;
    case SaveOpen:
        if (reply.kind == Replies::Reply::Kind::Open && reply.value == 0) {
            enter(Saving);
            composeNextChunk();
        } else {
            finishSimulation(QStringLiteral("?SAVING ERROR.\nREADY.\n"));
        }
        break;
    case Saving:
        composeNextChunk();
        break;
    case Closing:
        handleClosing(reply);
        break;
    default:
        Log(simFacility, Logging::error,
            QStringLiteral("Unexpected simulation state: %1").arg(state));
        break;
    }
}

void CommandLineSimulation::handleLoadOpen(const Replies::Reply& reply)
{
    // Returning without a new request is enough here: deliverSimulationRequest sees that nothing
    // moved and ends the simulation with an error in the log.
    if (reply.kind != Replies::Reply::Kind::Open)
        return;
    switch (static_cast<OpenOutcome>(reply.value)) {
    case OpenOutcome::NotFound:
        finishSimulation(QStringLiteral("?FILE NOT FOUND\n"));
        emit screenText(readyText);
        break;
    case OpenOutcome::Failed:
        finishSimulation(QStringLiteral("?FILE ERROR\n"));
        emit screenText(readyText);
        break;
    case OpenOutcome::MediaInfo:
    case OpenOutcome::Directory:
        enter(Listing);
        composeRequest(Requests::listingLine());
        break;
    case OpenOutcome::File:
        enter(Loading);
        composeRequest(Requests::readChunk(readChunkSize));
        break;
    default:
        break;
    }
}

void CommandLineSimulation::handleListing(const Replies::Reply& reply)
{
    // The listing is pulled line by line: a line is shown, the next is asked for, and the state
    // stays Listing until the end marker arrives.
    if (reply.kind == Replies::Reply::Kind::ListingLine) {
        emit screenText(ListingWriter::screenText({quint16(reply.value), reply.data}));
        composeRequest(Requests::listingLine());
    } else if (reply.kind == Replies::Reply::Kind::ListingEnd) {
        finishSimulation(readyText);
    } else {
        finishSimulation(loadingError);
    }
}

void CommandLineSimulation::handleLoading(const Replies::Reply& reply)
{
    using Kind = Replies::Reply::Kind;
    if (reply.kind != Kind::Chunk && reply.kind != Kind::LastChunk) {
        finishSimulation(loadingError);
        return;
    }
    // The last chunk carries data too, so it is appended before the kind is tested. Two chunks and
    // a last chunk make three appends, then the close.
    loadedData.append(reply.data);
    if (reply.kind == Kind::Chunk) {
        composeRequest(Requests::readChunk());
        return;
    }
    enter(Closing);
    composeRequest(Requests::close());
}

void CommandLineSimulation::composeNextChunk()
{
    QByteArray request = Requests::write(simulationFile.read(Requests::maxWriteData));
    // The close travels with the final write. A file one byte longer than maxWriteData takes two
    // requests: a full write alone, then one byte with the close. Entering Closing here also means
    // that silence after the final request ends the simulation instead of composing another chunk.
    if (simulationFile.atEnd()) {
        request.append(Requests::close());
        enter(Closing);
    }
    composeRequest(request);
}

void CommandLineSimulation::handleClosing(const Replies::Reply& reply)
{
    using Kind = Replies::Reply::Kind;
    const QString operation = reply.kind == Kind::SaveClosed   ? QStringLiteral("SAVE")
                              : reply.kind == Kind::LoadClosed ? QStringLiteral("LOAD")
                                                               : QStringLiteral("Unknown");
    const QString name = QString::fromUtf8(upToNul(reply.data));
    // Must come before endSimulation, which clears loadedData.
    if (reply.kind == Kind::LoadClosed)
        keepLoadedData();
    Log(simFacility, Logging::success,
        QStringLiteral("Got close response of file: %1, last operation was: %2")
            .arg(name, operation));
    endSimulation();
}

// Only a load that ran to its close replaces the file the next save sends.
void CommandLineSimulation::keepLoadedData()
{
    // QSaveFile replaces the old file only on commit, so a failed or short write leaves the
    // previous load in place.
    QSaveFile file(dataFile(simulatedFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(loadedData) != loadedData.size() ||
        !file.commit())
        Log(simFacility, Logging::error, QStringLiteral("Could not write %1").arg(file.fileName()));
}

void CommandLineSimulation::finishSimulation(const QString& text)
{
    // Ends first, so a receiver of this text that asks isRunning() gets false, while listing lines
    // are sent with the simulation still running.
    endSimulation();
    emit screenText(text);
}

void CommandLineSimulation::endSimulation()
{
    enter(Idle);
    if (simulationFile.isOpen())
        simulationFile.close();
    loadedData.clear();
    // Makes requests still in the event queue stale: one queued in generation 4 is dropped once
    // this reaches 5.
    ++generation;
}
