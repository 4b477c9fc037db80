// Reads the open file of a driver the way the engine does: getc, then isEOF, byte by byte.
#include "driverreader.h"

#include "drivers/filedriverbase.h"

namespace TestSupport {

QByteArray readOpenFile(FileDriverBase& driver, int limit)
{
    QByteArray bytes;
    while (!driver.isEOF() && bytes.size() < limit)
        bytes += driver.getc();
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
