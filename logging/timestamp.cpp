// The text of a record's time stamp, converted to local time once a second.
#include "logging/timestamp.h"

#include <QDateTime>

namespace Logging {

QString TimeStamp::text(qint64 msecsSinceEpoch)
{
    // Floor division: a moment before the epoch still belongs to the second that holds it.
    const qint64 secondNow =
        msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : -((-msecsSinceEpoch + 999) / 1000);
    if (secondNow != second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(secondNow * 1000);
        secondText = local.date().toString(QStringLiteral("yyyy-MM-dd")) +
                     local.time().toString(QStringLiteral(" hh:mm:ss."));
        second = secondNow;
    }
    const int millisecond = int(msecsSinceEpoch - secondNow * 1000);
    return secondText + QStringLiteral("%1").arg(millisecond, 3, 10, QLatin1Char('0'));
}

QString TimeStamp::now()
{
    return text(QDateTime::currentMSecsSinceEpoch());
}

} // namespace Logging
