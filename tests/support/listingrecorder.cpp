// An ISendLine that records every listing line a driver sends, for the tests to inspect.
#include "listingrecorder.h"

namespace TestSupport {

void ListingRecorder::sendLine(short lineNumber, const QString& text)
{
    lines.append({static_cast<unsigned short>(lineNumber), text});
}

} // namespace TestSupport
