// An ISendLine that records every listing line a driver sends, for the tests to inspect.
#pragma once

#include "drivers/isendline.h"

#include <QList>
#include <QString>

namespace TestSupport {

struct ListingLine
{
    unsigned short number = 0; // the 16-bit pattern of the line number
    QString text;
};

class ListingRecorder : public ISendLine
{
public:
    void sendLine(short lineNumber, const QString& text) override;

    QList<ListingLine> lines;
};

} // namespace TestSupport
