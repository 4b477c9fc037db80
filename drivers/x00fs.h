// Placeholder of the P00/R00/S00 container driver until it lands.
#pragma once

#include "drivers/nativefs.h"

class x00FS : public NativeFS
{
public:
    x00FS() = default;

    const QStringList& extensions() const override;
};
