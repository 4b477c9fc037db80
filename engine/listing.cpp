// Directory listing and media info: the medium's lines queued as frames, one per 'L' request.
#include "drivers/directory.h"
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

Interface::MediumListing Interface::readListing(FileDriverBase& driver, const ListingFilter& filter)
{
    Directory directory;
    const bool read = driver.readDirectory(filter, directory);
    return {ListingWriter::lines(directory), read};
}

void Interface::produceListing()
{
    listingQueue.clear();
    const bool directory = lastOperation == DirectoryListing;
    if (!directory && lastOperation != MediaInfo)
        return;
    const ListingTexts& texts = directory ? directoryTexts : mediaInfoTexts;
    Log(facility, Logging::debug,
        QString::fromLatin1(texts.producing).arg(currentDriver->extensionsJoined()));
    bool produced = false;
    if (directory) {
        // The mount that this LOAD caused has read the directory already, with no filter.
        const MediumListing listing = mountListing ? *std::exchange(mountListing, std::nullopt)
                                                   : readListing(*currentDriver, listingFilter);
        for (const DirectoryLine& line : listing.lines)
            listingQueue.append(ListingWriter::frame(line));
        produced = listing.read;
    } else {
        produced = currentDriver->sendMediaInfo(*this);
    }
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
