// Placeholder of the T64 driver until the image drivers land.
#include "drivers/t64.h"

T64::T64(const QString&) {}

const QStringList& T64::extensions() const
{
    static const QStringList list{QStringLiteral("T64")};
    return list;
}

bool T64::mountHostImage(const QString&)
{
    return false;
}

void T64::unmountHostImage()
{
    m_status = 0;
}

QString T64::openedFileName() const
{
    return QString();
}

qint64 T64::openedFileSize() const
{
    return 0;
}

char T64::getc()
{
    return 0;
}

bool T64::isEOF() const
{
    return true;
}

bool T64::close()
{
    return true;
}
