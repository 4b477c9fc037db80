// The accept line of the connection handshake.
#include "link/boardhandshake.h"

#include <QDateTime>
#include <QString>

QByteArray BoardHandshake::acceptLine(const QDateTime& now) const
{
    // The numbers fill %1 to %6 in the order of the calls, so the two must change together. The
    // last arg() fills date and time at once.
    return QStringLiteral("OK>%1|%2|%3|%4|%5|%6|%7.%8\r")
        .arg(deviceNumber)
        .arg(atnPin)
        .arg(clockPin)
        .arg(dataPin)
        .arg(resetPin)
        .arg(srqInPin)
        .arg(now.date().toString(QStringLiteral("yyyy-MM-dd")),
             now.time().toString(QStringLiteral("hh:mm:ss")))
        .toLatin1();
}
