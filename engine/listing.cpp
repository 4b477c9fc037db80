// Directory listing and media info: the driver's lines queued as frames, one per 'L' request.
#include "drivers/dosstatus.h"
#include "engine/interface.h"
#include "logging/logger.h"

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");

struct ListingTexts
{
    const char* producing;
    const char* failed;
    const char* done;
};

const ListingTexts directoryTexts{
    "Producing directory listing for FS: \"%1\"...",
    "Directory listing indicated error. Still sending: %1 chars",
    "Directory listing ok (%1 lines). Ready waiting for line requests from the board."};
const ListingTexts mediaInfoTexts{
    "Producing media info for FS: \"%1\"...",
    "Media info listing indicated error. Still sending: %1 chars",
    "Media info listing ok (%1 lines). Ready waiting for line requests from the board."};
} // namespace

void Interface::produceListing()
{
    listingQueue.clear();
    const bool directory = lastOperation == DirectoryListing;
    if (!directory && lastOperation != MediaInfo)
        return;
    const ListingTexts& texts = directory ? directoryTexts : mediaInfoTexts;
    Log(facility, Logging::debug,
        QString::fromLatin1(texts.producing).arg(currentDriver->extensionsJoined()));
    const bool produced = directory ? currentDriver->sendListing(*this, listingFilter)
                                    : currentDriver->sendMediaInfo(*this);
    if (produced) {
        Log(facility, Logging::debug, QString::fromLatin1(texts.done).arg(listingQueue.size()));
        dosStatus = 0;
    } else {
        // The lines produced so far are still served; the status tells the computer.
        Log(facility, Logging::warning, QString::fromLatin1(texts.failed).arg(listingQueue.size()));
        dosStatus = DosStatus::directoryError;
    }
}

void Interface::processLineRequest()
{
    if (lastOperation != MediaInfo && lastOperation != DirectoryListing) {
        Log(facility, Logging::debug,
            QStringLiteral("Listing line asked for while no listing is open: not answered."));
        return;
    }
    if (listingQueue.isEmpty()) {
        respond(QByteArray(1, 'l'));
        Log(facility, Logging::debug, QStringLiteral("Last directory line written to the board."));
        return;
    }
    respond(listingQueue.takeFirst());
}
