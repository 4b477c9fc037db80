// Placeholder of the M2I driver until the image drivers land.
#include "drivers/m2i.h"

M2I::M2I() {}

const QStringList& M2I::extensions() const
{
    static const QStringList list{QStringLiteral("M2I")};
    return list;
}

bool M2I::mountHostImage(const QString&)
{
    return false;
}

void M2I::unmountHostImage()
{
    m_status = 0;
}

QString M2I::openedFileName() const
{
    return QString();
}

qint64 M2I::openedFileSize() const
{
    return 0;
}

char M2I::getc()
{
    return 0;
}

bool M2I::isEOF() const
{
    return true;
}

bool M2I::close()
{
    return true;
}
