// Opening the host files the board names: regular files only, without ever blocking on open.
#pragma once

#include <QString>

class QFile;

namespace RegularFile {

// Opens path read-only when it is a regular file (also through a symbolic link). A FIFO, a
// device or a socket is refused at once, without waiting for a writer; the refusal is logged
// under facility with the name.
bool openForReading(QFile& file, const QString& path, const QString& facility);

// False, with a log line naming the size, for an open file of fewer than smallest or more than
// largest bytes: no medium of its kind has that size, and a huge one would be read whole.
bool sizeWithin(const QFile& file, qint64 smallest, qint64 largest, const QString& what,
                const QString& facility);
// The same for size bytes named name (an image held in memory).
bool sizeWithin(qint64 size, const QString& name, qint64 smallest, qint64 largest,
                const QString& what, const QString& facility);

} // namespace RegularFile
