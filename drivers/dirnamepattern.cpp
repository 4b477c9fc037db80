// Names stored in an image's 16-byte name fields, as text and matched against a DOS pattern.
#include "drivers/dirnamepattern.h"

namespace DirNamePattern {

QString fullName(const unsigned char* storedName, unsigned char fill)
{
    int length = CbmFile::nameLength;
    while (length > 0 && storedName[length - 1] == fill)
        --length;
    QString name;
    for (int i = 0; i < length; ++i)
        name += QChar(storedName[i]);
    return name;
}

bool matches(const QString& pattern, const unsigned char* stored, unsigned char fill)
{
    const int length = qMin(int(pattern.size()), CbmFile::nameLength);
    for (int i = 0; i < length; ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*'))
            return true;
        if (c != QLatin1Char('?') && c.unicode() != stored[i])
            return false;
    }
    return length == CbmFile::nameLength || stored[length] == fill;
}

} // namespace DirNamePattern
