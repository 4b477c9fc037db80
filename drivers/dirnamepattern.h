// Names stored in an image's 16-byte name fields, as text and matched against a DOS pattern.
#pragma once

#include <QString>

namespace DirNamePattern {

constexpr int storedNameLength = 16;

// The stored name up to its first fill byte, each byte one character of the same code.
QString storedName(const unsigned char* storedName, unsigned char fill);

// True when the first 16 characters of pattern match the stored name (DosName's wildcards).
bool matches(const QString& pattern, const unsigned char* storedName, unsigned char fill);

} // namespace DirNamePattern
