// A medium whose listing is a fixed list of lines, for the screen's tests.
#pragma once

#include "drivers/filedriverbase.h"
#include "drivers/isendline.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Replays the lines a test stores in it to the given output, then reports the success or failure
// the test chose. It has no file behind it: the read side is at its end from the start.
class ListingDriver : public FileDriverBase
{
public:
    QList<QPair<short, QString>> lines;
    // Returned after the lines have gone out, so false means a listing that fails late, not an
    // empty one.
    bool listingWorks = true;

    const QStringList& extensions() const override
    {
        static const QStringList none;
        return none;
    }
    bool mountHostImage(const QString&) override { return true; }
    void unmountHostImage() override {}
    bool supportsListing() const override { return true; }
    bool sendListing(ISendLine& out, const ListingFilter&) override
    {
        for (const auto& line : qAsConst(lines))
            out.sendLine(line.first, line.second);
        return listingWorks;
    }
    QString openedFileName() const override { return QString(); }
    qint64 openedFileSize() const override { return 0; }
    char getc() override { return 0; }
    bool isEOF() const override { return true; }
    bool close() override { return true; }
};
