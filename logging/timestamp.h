// The text of a record's time stamp, "yyyy-MM-dd hh:mm:ss.zzz" in local time.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Logging {

class TimeStamp
{
public:
    // The stamp of the given moment (milliseconds since the epoch).
    QString text(qint64 msecsSinceEpoch);
    QString now();

private:
    // Local time asks the system for its zone on every conversion (a look at the zone file):
    // the date and the time up to the second are converted once a second.
    qint64 second = -1;
    QString secondText;
};

} // namespace Logging
