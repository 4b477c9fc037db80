// Records the lines of a driver's listing or media information, for the tests to inspect.
#include "listingrecorder.h"

#include "drivers/directory.h"
#include "drivers/filedriverbase.h"
#include "drivers/listingwriter.h"

namespace TestSupport {

void ListingRecorder::sendLine(short lineNumber, const QString& text)
{
    lines.append({static_cast<unsigned short>(lineNumber), text});
}

bool ListingRecorder::listDirectory(FileDriverBase& driver, const ListingFilter& filter)
{
    Directory directory;
    const bool read = driver.readDirectory(filter, directory);
    for (const ::DirectoryLine& line : ListingWriter::lines(directory))
        lines.append({line.number, QString::fromLatin1(line.text)});
    return read;
}

} // namespace TestSupport
