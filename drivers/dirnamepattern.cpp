// Names stored in an image's 16-byte name fields, as text and matched against a DOS pattern.
#include "drivers/dirnamepattern.h"

#include "drivers/dosname.h"

namespace DirNamePattern {

QString storedName(const unsigned char* storedName, unsigned char fill)
{
    QString name;
    for (int i = 0; i < storedNameLength && storedName[i] != fill; ++i)
        name += QChar(storedName[i]);
    return name;
}

bool matches(const QString& pattern, const unsigned char* stored, unsigned char fill)
{
    return DosName::matches(pattern.left(storedNameLength), storedName(stored, fill),
                            Qt::CaseSensitive);
}

} // namespace DirNamePattern
