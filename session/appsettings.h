// The persisted user settings: one plain record, each default written here and nowhere else.
#pragma once

#include "drivers/devicenumber.h"
#include "link/boardhandshake.h"

#include <QString>

struct AppSettings
{
    quint16 deviceNumber = DeviceNumber::standard;
    quint32 baudRate = 115200;
    QString portName;
    int atnPin = 5;
    int clockPin = 4;
    int dataPin = 3;
    int resetPin = 7;
    int srqInPin = 2;
    // Every medium's extension and the host's program files.
    QString imageFilters = defaultImageFilters();
    QString imageDirectory;
    QString singleImageName;
    bool showDirectories = true;
    bool diskWriteProtected = false;
    // A scratch on the host folder deletes files for good instead of moving them to the trash
    // (for a machine where nobody empties one).
    bool scratchDeletesForGood = false;
    // Host files list as on a 1541: the type from the extension (which the listed name leaves
    // out), sizes in blocks, and a saved file named with its type's extension. Off: full names
    // as programs, sizes in kilobytes, saved names as sent.
    bool hostNamesAsOn1541 = true;
    QString lastProgramVersion = QStringLiteral("unset");
    QString cbmMachine = QStringLiteral("C 64");
    QString emulatorPalette = QStringLiteral("ccs64");
    quint16 cbmBorderWidth = 60;

    // What the board is told when it connects.
    BoardHandshake handshake() const
    {
        return {deviceNumber, atnPin, clockPin, dataPin, resetPin, srqInPin};
    }

    static QString defaultImageFilters();
};
