// The text view of raw bytes from the board: everything before the first NUL byte.
#pragma once

#include <QByteArray>

inline QByteArray upToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}
