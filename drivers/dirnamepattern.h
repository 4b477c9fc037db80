// Matching of a DOS file name pattern ('?' and '*') against a 16-byte name stored in an image.
#pragma once

#include <QString>

namespace DirNamePattern {

constexpr int storedNameLength = 16;

// True when the first 16 characters of pattern match storedName, whose unused tail holds the
// fill byte: '?' matches any byte, '*' the rest of the name, other characters the same code.
bool matches(const QString& pattern, const unsigned char* storedName, unsigned char fill);

} // namespace DirNamePattern
