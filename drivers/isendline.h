// The sink that receives a driver's media information lines.
#pragma once

#include <QString>

class ISendLine
{
public:
    // lineNumber is a 16-bit pattern; values from 2^15 up arrive negative.
    virtual void sendLine(short lineNumber, const QString& text) = 0;

protected:
    ~ISendLine() = default;
};
