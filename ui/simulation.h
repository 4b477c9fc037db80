// The command line on the Commodore screen: plays the computer's part of a LOAD, SAVE,
// directory, status read or DOS command against the drive session, with composed requests.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>

class DriveSession;
namespace Replies {
struct Reply;
}

class CommandLineSimulation : public QObject
{
    Q_OBJECT
public:
    // States of a simulation; only Idle lets replies reach the board.
    enum State
    {
        Idle = 0,
        StatusOpen = 1,
        StatusText = 2,
        LoadOpen = 3,
        Listing = 4,
        Ready = 5,
        Loading = 6,
        SaveOpen = 7,
        Saving = 8,
        Closing = 9
    };

    explicit CommandLineSimulation(DriveSession& session, QObject* parent = nullptr);

    // A line typed on the screen: '/' or '%' loads, '@' is a DOS command, '_' saves.
    void issue(const QString& command);
    // A simulated command is under way (it writes its own texts on the screen).
    bool isRunning() const { return state != Idle; }

signals:
    // Text for the screen, printed at the cursor.
    void screenText(const QString& text);

private:
    void issueLoad(const QString& name);
    void issueDiskCommand(const QString& argument);
    void issueSave(const QString& name);
    void enter(State next);
    // Requests reach the request decoder from the event loop, never from inside a reply.
    void composeRequest(const QByteArray& request);
    void composeCommandRequest(const QByteArray& request);
    void deliverSimulationRequest(const QByteArray& request);
    void onReply(const QByteArray& bytes);
    void handleReply(const QByteArray& bytes);
    void handleLoadOpen(const Replies::Reply& reply);
    void handleListing(const Replies::Reply& reply);
    void handleLoading(const Replies::Reply& reply);
    void handleClosing(const Replies::Reply& reply);
    void composeNextChunk();
    void keepLoadedData();
    void finishSimulation(const QString& text);
    void endSimulation();

    DriveSession& session;
    QFile simulationFile;
    // What the running simulated load has received so far.
    QByteArray loadedData;
    State state = Idle;
    // Counts started and ended simulations; a queued request of an earlier one is dropped.
    quint32 generation = 0;
    int composedRequests = 0;
};
