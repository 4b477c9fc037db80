// Machine looks and emulator palettes of the Commodore screen view.
#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

struct MachineLook
{
    QString bootText;
    QString fontSpec;
    quint8 textColorIndex = 0;
    quint8 borderColorIndex = 0;
    quint8 backgroundColorIndex = 0;
    quint8 cursorWidth = 16;
};

struct ScreenColors
{
    QColor background;
    QColor border;
    QColor text;
};

// Looks by machine name ("C 64", ...), the names being the menu texts.
const QMap<QString, MachineLook>& machineLooks();
// Sixteen colours per palette name, indexed by the computer's colour numbers.
const QMap<QString, QVector<QRgb>>& palettes();

// The look used when the machine name has no entry.
const MachineLook& fallbackMachineLook();

// Colours of a machine look drawn with a palette; both names are looked up case-sensitively
// and either one missing gives the built-in blue screen.
ScreenColors screenColorsFor(const QString& machine, const QString& palette);
