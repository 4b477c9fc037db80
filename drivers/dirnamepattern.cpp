// Matching of a DOS file name pattern ('?' and '*') against a 16-byte name stored in an image.
#include "drivers/dirnamepattern.h"

#include <algorithm>

namespace DirNamePattern {

bool matches(const QString& pattern, const unsigned char* storedName, unsigned char fill)
{
    const int length = std::min<int>(pattern.size(), storedNameLength);
    if (length == 0)
        return storedName[0] == fill;
    for (int i = 0; i < length; ++i) {
        const ushort code = pattern.at(i).unicode();
        if (code == '*')
            return true;
        if (code != '?' && code != storedName[i])
            return false;
    }
    return length == storedNameLength || storedName[length] == fill;
}

} // namespace DirNamePattern
