// What the link answers the board's connection line with: the device number the board
// answers to on the bus and the board pins of the bus lines.
#pragma once

#include <QByteArray>

class QDateTime;

struct BoardHandshake
{
    int deviceNumber = 0;
    int atnPin = 0;
    int clockPin = 0;
    int dataPin = 0;
    int resetPin = 0;
    int srqInPin = 0;

    // "OK>" with the values and the host's time, as the board reads them.
    QByteArray acceptLine(const QDateTime& now) const;
};
