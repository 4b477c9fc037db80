// Directory listing and media info: the medium's lines queued as frames, one per 'L' request.
#include "engine/listing.h"
#include "drivers/directory.h"
#include "drivers/filedriverbase.h"
#include "engine/replies.h"
#include "logging/logger.h"

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");

// Each text is a Latin-1 format with one %1: the medium's extensions in the first, the number of
// queued frames in the other two.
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

// The lines are built whatever readDirectory returned, so a failed read still yields a listing;
// only the read flag tells the two apart.
MediumListing MediumListing::of(FileDriverBase& medium, const ListingFilter& filter)
{
    Directory directory;
    const bool read = medium.readDirectory(filter, directory);
    return {ListingWriter::lines(directory), read};
}

bool Listing::produce(FileDriverBase& medium, const std::optional<MediumListing>& mounted)
{
    // Cleared before the open check, so frames left from an earlier listing can't be sent as part
    // of this one.
    queue.clear();
    if (!isOpen())
        return true;
    const bool directory = openKind == Kind::Directory;
    const ListingTexts& texts = directory ? directoryTexts : mediaInfoTexts;
    Log(facility, Logging::debug,
        QString::fromLatin1(texts.producing).arg(medium.extensionsJoined()));
    bool produced = false;
    if (directory) {
        // A directory the mount has already read is used as it is: the medium isn't read again and
        // listingFilter plays no part.
        const MediumListing listing = mounted ? *mounted : MediumListing::of(medium, listingFilter);
        for (const DirectoryLine& line : listing.lines)
            queue.append(Replies::listingLine(line));
        produced = listing.read;
    } else {
        // The medium calls back into sendLine, which fills the queue before this returns.
        produced = medium.sendMediaInfo(*this);
    }
    if (produced)
        Log(facility, Logging::debug, QString::fromLatin1(texts.done).arg(queue.size()));
    else
        Log(facility, Logging::warning, QString::fromLatin1(texts.failed).arg(queue.size()));
    // On false the queued frames stay, and nextLine still hands them out.
    return produced;
}

// With two frames queued, the first two calls return them in order and the third returns the end
// reply, as does each later call while the listing stays open and nothing is queued.
QByteArray Listing::nextLine()
{
    if (!isOpen()) {
        Log(facility, Logging::debug,
            QStringLiteral("Listing line asked for while no listing is open: not answered."));
        return {};
    }
    if (queue.isEmpty()) {
        Log(facility, Logging::debug, QStringLiteral("Last directory line written to the board."));
        return Replies::listingEnd();
    }
    return queue.takeFirst();
}

void Listing::sendLine(short lineNumber, const QString& text)
{
    queue.append(Replies::listingLine(lineNumber, text));
}
