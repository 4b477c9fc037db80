// Whole-file helpers for tests that prepare and inspect host files.
#include "hostfiles.h"

#include <QFile>

namespace TestSupport {

// Writes and reads whole files for tests and generates repeatable program contents.
bool writeHostFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readHostFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray programBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // With seed 1, byte 2 is 62 + 17 + 0 = 79. The i / 251 term keeps blocks of 256 from repeating
    // exactly.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i < 2 ? "\x01\x08"[i] : (i * 31 + seed * 17 + i / 251) & 0xFF);
    return bytes;
}

} // namespace TestSupport
