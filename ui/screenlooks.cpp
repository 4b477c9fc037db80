// Machine looks and emulator palettes of the Commodore screen view.
#include "ui/screenlooks.h"

#include <QStringList>

namespace {

// Both the table entry and the fallback lookup use this one key, so the two cannot drift apart.
const QString c64Name = QStringLiteral("C 64");

// The C 128 power-on text; the 80-column screen indents its text lines further to centre them.
QString c128BootText(int extraIndent)
{
    // The pad follows each line break ahead of a text line but not the one before READY., which
    // stays in the first column. With 20 the 40-column layout sits in the middle of 80 columns;
    // with 0 the pad is empty.
    const QString pad(extraIndent, QLatin1Char(' '));
    return QStringLiteral("\n") + pad +
           QStringLiteral(" COMMODORE BASIC V7.0 122365 BYTES FREE\n") + pad +
           QStringLiteral("   (C)1995 COMMODORE ELECTRONICS, LTD.\n") + pad +
           QStringLiteral("         (C)1977 MICROSOFT CORP.\n") + pad +
           QStringLiteral("           ALL RIGHTS RESERVED\n\nREADY.\n");
}

QMap<QString, MachineLook> buildMachineLooks()
{
    QMap<QString, MachineLook> looks;
    // The three numbers after the font are the text, border and background colour, in the field
    // order of MachineLook. Columns and rows come last and stay at 40 by 25 where an entry leaves
    // them out.
    looks.insert(QStringLiteral("VIC 20"),
                 {QStringLiteral("**** CBM BASIC V2 ****\n\n3583 BYTES FREE\n\nREADY.\n"),
                  QStringLiteral("Pet Me 2X"), 6, 3, 1, 22, 23});
    looks.insert(c64Name, {QStringLiteral("\n    **** COMMODORE 64 BASIC V2 ****\n\n"
                                          " 64K RAM SYSTEM 38911 BASIC BYTES FREE\n\nREADY.\n"),
                           QStringLiteral("Pet Me 64"), 14, 14, 6});
    looks.insert(QStringLiteral("C 128"),
                 {c128BootText(0), QStringLiteral("Pet Me 64"), 13, 13, 11});
    looks.insert(QStringLiteral("C 128 (80 Col)"),
                 {c128BootText(20), QStringLiteral("Pet Me 128 2Y"), 3, 0, 0, 80});
    looks.insert(QStringLiteral("Plus 4"),
                 {QStringLiteral("\n COMMODORE BASIC V3.5 60671 BYTES FREE\n"
                                 " 3-PLUS-1 ON KEY F1\n\nREADY.\n"),
                  QStringLiteral("Pet Me 64"), 0, 4, 15});
    return looks;
}

// QRgb keeps alpha in its top byte, which the six-digit literals leave at zero: 0x68372B becomes
// 0xFF68372B.
QVector<QRgb> opaque(std::initializer_list<QRgb> colors)
{
    QVector<QRgb> table;
    for (QRgb rgb : colors)
        table.append(0xFF000000u | rgb);
    return table;
}

QMap<QString, QVector<QRgb>> buildPalettes()
{
    const QVector<QRgb> common =
        opaque({0x0A0A0A, 0xFFFFFF, 0xE04040, 0x60FFFF, 0xE060E0, 0x40E040, 0x4040E0, 0xFFFF40,
                0xE0A040, 0x9C7448, 0xFFA0A0, 0x545454, 0x888888, 0xA0FFA0, 0xA0A0FF, 0xC0C0C0});
    // The position in a table is the colour number, so entries must not be reordered or dropped:
    // the looks use numbers up to 15, and screenColorsFor reads them without a range check.
    QMap<QString, QVector<QRgb>> tables;
    tables.insert(QStringLiteral("default"), common);
    tables.insert(
        QStringLiteral("vice"),
        opaque({0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
                0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595}));
    tables.insert(
        QStringLiteral("frodo"),
        opaque({0x000000, 0xFFFFFF, 0xCC0000, 0x00FFCC, 0xFF00FF, 0x00CC00, 0x0000CC, 0xFFFF00,
                0xFF8800, 0x884400, 0xFF8888, 0x444444, 0x888888, 0x88FF88, 0x8888FF, 0xCCCCCC}));
    tables.insert(
        QStringLiteral("vic20"),
        opaque({0x000000, 0xFFFFFF, 0xF00000, 0x00F0F0, 0x600060, 0x00A000, 0x0000F0, 0xD0D000,
                0xC0A000, 0xFFA000, 0xF08080, 0x00FFFF, 0xFF00FF, 0x00FF00, 0x00A0FF, 0xFFFF00}));
    tables.insert(
        QStringLiteral("plus4"),
        opaque({0x000000, 0xFDFEFC, 0xBE1A24, 0x30E6C6, 0xB41AE2, 0x1FD21E, 0x211BAE, 0xDFF60A,
                0xB84104, 0x6A3304, 0xFE4A57, 0x424540, 0x70746F, 0x59FE59, 0x5F53FE, 0xA4A7A2}));
    return tables;
}

} // namespace

const QMap<QString, MachineLook>& machineLooks()
{
    // Built on the first call and kept until the program ends, so references and iterators into
    // the map stay valid between calls.
    static const QMap<QString, MachineLook> looks = buildMachineLooks();
    return looks;
}

const QMap<QString, QVector<QRgb>>& palettes()
{
    static const QMap<QString, QVector<QRgb>> tables = buildPalettes();
    return tables;
}

QString paletteName(const QString& name)
{
    // Names that earlier versions listed for the default table; a store may still hold them.
    static const QStringList defaultAliases{QStringLiteral("ccs64"), QStringLiteral("c64s"),
                                            QStringLiteral("c64hq"), QStringLiteral("godot"),
                                            QStringLiteral("pc64")};
    // The match is exact, and an unknown name comes back unchanged, so a caller still has to
    // expect that no table has it.
    return defaultAliases.contains(name) ? QStringLiteral("default") : name;
}

const MachineLook& fallbackMachineLook()
{
    // Dereferenced without a check, which holds only as long as buildMachineLooks inserts this
    // key.
    return *machineLooks().find(c64Name);
}

ScreenColors screenColorsFor(const QString& machine, const QString& palette)
{
    // In field order background, border, text. These equal colours 6 and 14 of the default table,
    // which is how the C 64 look appears with that palette.
    ScreenColors colors{QColor(64, 64, 224), QColor(160, 160, 255), QColor(160, 160, 255)};
    const auto look = machineLooks().find(machine);
    const auto table = palettes().find(paletteName(palette));
    if (look == machineLooks().end() || table == palettes().end())
        return colors;
    // For example, "VIC 20" with "vic20" takes text 6 (0x0000F0), border 3 (0x00F0F0) and
    // background 1 (white).
    colors.text = QColor(table->at(look->textColorIndex));
    colors.border = QColor(table->at(look->borderColorIndex));
    colors.background = QColor(table->at(look->backgroundColorIndex));
    return colors;
}
