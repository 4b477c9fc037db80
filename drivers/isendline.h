// The sink that receives listing and media information lines from a driver.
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
