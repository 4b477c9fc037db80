// Machine looks and emulator palettes of the Commodore screen view.
#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

// A machine's screen: power-on text, font, colour numbers and its text grid.
struct MachineLook
{
    QString bootText;
    QString fontFamily;
    quint8 textColorIndex = 0;
    quint8 borderColorIndex = 0;
    quint8 backgroundColorIndex = 0;
    int columns = 40;
    int rows = 25;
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

// The palette a stored name stands for: earlier names of the default table give "default",
// any other name itself.
QString paletteName(const QString& name);

// The look used when the machine name has no entry.
const MachineLook& fallbackMachineLook();

// Colours of a machine look drawn with a palette; both names are looked up case-sensitively
// and either one missing gives the built-in blue screen.
ScreenColors screenColorsFor(const QString& machine, const QString& palette);
