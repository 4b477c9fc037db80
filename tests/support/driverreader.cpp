// Reads the open file of a driver the way the engine does: a chunk at a time, up to its end.
#include "driverreader.h"

#include "drivers/filedriverbase.h"
#include "engine/replies.h"

namespace TestSupport {

QByteArray readOpenFile(FileDriverBase& driver, int limit)
{
    QByteArray bytes;
    char chunk[Replies::maxChunkData];
    while (!driver.isEOF() && bytes.size() < limit) {
        const int got = driver.getBytes(chunk, Replies::maxChunkData);
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes;
}

QByteArray loadFile(FileDriverBase& driver, const QString& name)
{
    if (!driver.fopen(name))
        return "(not found)";
    const QByteArray data = readOpenFile(driver);
    driver.close();
    return data;
}

} // namespace TestSupport
