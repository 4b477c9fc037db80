// The listing the computer reads line by line: a medium's directory or media info, queued as
// frames and handed out one per line request.
#pragma once

#include "drivers/dosname.h"
#include "drivers/isendline.h"
#include "drivers/listingwriter.h"

#include <QByteArray>
#include <QList>

#include <optional>

class FileDriverBase;

// A medium's directory as listing lines, through the one listing writer.
struct MediumListing
{
    static MediumListing of(FileDriverBase& medium, const ListingFilter& filter);

    DirectoryLines lines;
    // False when the medium could not read its directory (the lines say so).
    bool read = false;
};

class Listing : public ISendLine
{
public:
    enum class Kind
    {
        None,
        Directory,
        MediaInfo
    };

    // Line requests are answered while a listing is open, from an open on the load channel
    // until the next open or close ends it. A listing opens with nothing queued: lines another
    // listing left unread (a reset cut it short) are never its lines.
    void open(Kind kind)
    {
        openKind = kind;
        queue.clear();
    }
    void close() { openKind = Kind::None; }
    Kind kind() const { return openKind; }
    bool isOpen() const { return openKind != Kind::None; }

    // The entries the next directory listing shows, as the last "$" open asked for them.
    void setFilter(const ListingFilter& filter) { listingFilter = filter; }

    // Queues the open listing's lines from medium; false when the medium reported an error
    // (the lines produced so far are still served). A directory is taken from mounted when the
    // open that mounted the medium has read it already.
    bool produce(FileDriverBase& medium, const std::optional<MediumListing>& mounted);
    // The reply to a line request: the next line, the end mark after the last one, or nothing
    // (empty) while no listing is open.
    QByteArray nextLine();

    void sendLine(short lineNumber, const QString& text) override;

private:
    Kind openKind = Kind::None;
    ListingFilter listingFilter;
    QList<QByteArray> queue;
};
