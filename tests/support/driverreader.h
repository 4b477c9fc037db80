// Reads the open file of a driver the way the engine does: a chunk at a time, up to its end.
#pragma once

#include <QByteArray>
#include <QString>

class FileDriverBase;

namespace TestSupport {

// Stops after limit bytes, so a driver that never reports the end cannot hang a test.
QByteArray readOpenFile(FileDriverBase& driver, int limit = 1 << 20);

// Opens the file name, reads it whole and closes it; "(not found)" when it does not open.
QByteArray loadFile(FileDriverBase& driver, const QString& name);

} // namespace TestSupport
