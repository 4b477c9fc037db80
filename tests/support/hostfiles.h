// Whole-file helpers for tests that prepare and inspect host files.
#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// Creates or truncates path and writes bytes; true when all of them were written.
bool writeHostFile(const QString& path, const QByteArray& bytes);
// The whole content of path, empty when it cannot be read.
QByteArray readHostFile(const QString& path);
// A program file: load address 0x0801, then bytes that differ per seed and position.
QByteArray programBytes(int size, int seed);

} // namespace TestSupport
