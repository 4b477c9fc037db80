// Records the lines of a driver's listing (through the listing writer) or media information,
// for the tests to inspect.
#pragma once

#include "drivers/dosname.h"
#include "drivers/isendline.h"

#include <QList>
#include <QString>

class FileDriverBase;

namespace TestSupport {

struct ListingLine
{
    int number = 0; // the line number as the computer prints it, 0 to 65535
    QString text;
};

class ListingRecorder : public ISendLine
{
public:
    void sendLine(short lineNumber, const QString& text) override;
    // Appends the lines of the driver's listing; its answer is whether the directory was read.
    bool listDirectory(FileDriverBase& driver, const ListingFilter& filter = {});

    QList<ListingLine> lines;
};

} // namespace TestSupport
