// Names stored in an image's 16-byte name fields, as text and matched against a DOS pattern.
#pragma once

#include "drivers/cbmfile.h"

#include <QString>

namespace DirNamePattern {

// The stored name without the fill that ends it; a fill byte inside the name stays.
QString fullName(const unsigned char* storedName, unsigned char fill);

// True when the first 16 characters of pattern match the stored name as a 1541 compares them:
// byte by byte, '?' matching any byte (the fill too), '*' the rest; after the pattern's end the
// stored name must end there too (a fill byte or all 16 bytes used). So a fill byte inside a
// name ends it only where the pattern ends.
bool matches(const QString& pattern, const unsigned char* storedName, unsigned char fill);

} // namespace DirNamePattern
