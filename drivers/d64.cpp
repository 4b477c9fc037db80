// Placeholder of the D64 driver until the image drivers land.
#include "drivers/d64.h"

D64::D64(const QString&) {}

const QStringList& D64::extensions() const
{
    static const QStringList list{QStringLiteral("D64")};
    return list;
}

bool D64::mountHostImage(const QString&)
{
    return false;
}

void D64::unmountHostImage()
{
    m_status = 0;
}

QString D64::openedFileName() const
{
    return QString();
}

qint64 D64::openedFileSize() const
{
    return 0;
}

char D64::getc()
{
    return 0;
}

bool D64::isEOF() const
{
    return true;
}

bool D64::close()
{
    return true;
}
