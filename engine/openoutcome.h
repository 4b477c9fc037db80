// What an open on the load channel found: its value is the byte the open's reply carries.
#pragma once

#include <QMetaType>

enum class OpenOutcome : quint8
{
    NotFound = 0,
    MediaInfo = 1,
    File = 2,
    Directory = 3,
    Failed = 4
};

Q_DECLARE_METATYPE(OpenOutcome)
