// Names between the computer's PETSCII and the host's file names, through one character table.
#include "drivers/petsciiname.h"

#include "drivers/hostfilename.h"

#include <QHash>

namespace {

// For each code of the power-on character set, the host character that reads the same.
//
// The graphics take their own Unicode characters where one exists: box drawing, block
// elements, card suits and the one-eighth lines and blocks of Symbols for Legacy Computing.
// 0x60-0x7F show the same as 0xC0-0xDF, and 0xE0-0xFE the same as 0xA0-0xBE; every code still
// needs a character of its own to come back as itself, so these copies take a second character
// of nearly the same look (a heavier line, an outlined suit, a sextant for a quadrant). Where no
// such character is left (the screen commands at 0x80-0x9F, five of the narrow bars), the code
// takes the private-use character U+F700 plus the code.
constexpr uint hostCharacters[256] = {
    // 0x00-0x1F, the control codes: the Control Pictures of the same numbers (0x00 is NUL,
    // which no host name can hold).
    0x2400, 0x2401, 0x2402, 0x2403, 0x2404, 0x2405, 0x2406, 0x2407, //
    0x2408, 0x2409, 0x240A, 0x240B, 0x240C, 0x240D, 0x240E, 0x240F, //
    0x2410, 0x2411, 0x2412, 0x2413, 0x2414, 0x2415, 0x2416, 0x2417, //
    0x2418, 0x2419, 0x241A, 0x241B, 0x241C, 0x241D, 0x241E, 0x241F, //
    // 0x20-0x3F as in ASCII, but '/' as a division slash: a host name cannot hold a slash.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x2215, //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, //
    // 0x40-0x5F: '@', the capitals, '[', the pound sign, ']', the up and left arrows.
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, //
    0x0058, 0x0059, 0x005A, 0x005B, 0x00A3, 0x005D, 0x2191, 0x2190, //
    // 0x60-0x7F, the copies of 0xC0-0xDF: heavy lines, scan lines at the same heights, quadrant
    // arcs, corner brackets, outlined suits and circles, an italic pi.
    0x2501, 0x2664, 0x2503, 0x2015, 0x23BB, 0x23BA, 0x23BC, 0x2758,  //
    0x23D0, 0x25DD, 0x25DF, 0x25DE, 0x231E, 0x29F5, 0x29F8, 0x231C,  //
    0x231D, 0x2B24, 0x23BD, 0x2661, 0x23B8, 0x25DC, 0x2715, 0x25EF,  //
    0x2667, 0x23B9, 0x25C6, 0x254B, 0x25E7, 0x2223, 0x1D70B, 0x25F9, //
    // 0x80-0x9F, the screen commands (colours, cursor moves, function keys), which the
    // computer shows in a name as reversed graphics that Unicode has no character for.
    0xF780, 0xF781, 0xF782, 0xF783, 0xF784, 0xF785, 0xF786, 0xF787, //
    0xF788, 0xF789, 0xF78A, 0xF78B, 0xF78C, 0xF78D, 0xF78E, 0xF78F, //
    0xF790, 0xF791, 0xF792, 0xF793, 0xF794, 0xF795, 0xF796, 0xF797, //
    0xF798, 0xF799, 0xF79A, 0xF79B, 0xF79C, 0xF79D, 0xF79E, 0xF79F, //
    // 0xA0-0xBF: the shifted space as a visible open box (a plain no-break space would read
    // as a blank), then the Commodore-key graphics.
    0x2423, 0x258C, 0x2584, 0x2594, 0x2581, 0x258F, 0x2592, 0x2595,   //
    0x1FB8F, 0x25E4, 0x1FB87, 0x251C, 0x2597, 0x2514, 0x2510, 0x2582, //
    0x250C, 0x2534, 0x252C, 0x2524, 0x258E, 0x258D, 0x1FB88, 0x1FB82, //
    0x1FB83, 0x2583, 0x1FB7F, 0x2596, 0x259D, 0x2518, 0x2598, 0x259A, //
    // 0xC0-0xDF, the shifted graphics; pi here is the double-struck one, as 0xFF is pi's own
    // code (BASIC's token for it).
    0x2500, 0x2660, 0x1FB72, 0x1FB78, 0x1FB77, 0x1FB76, 0x1FB7A, 0x1FB71, //
    0x1FB74, 0x256E, 0x2570, 0x256F, 0x1FB7C, 0x2572, 0x2571, 0x1FB7D,    //
    0x1FB7E, 0x25CF, 0x1FB7B, 0x2665, 0x1FB70, 0x256D, 0x2573, 0x25CB,    //
    0x2663, 0x1FB75, 0x2666, 0x253C, 0x1FB8C, 0x2502, 0x213C, 0x25E5,     //
    // 0xE0-0xFE, the copies of 0xA0-0xBE: a blank symbol, heavy box lines, the next wider or
    // taller block, sextants for the quadrants; then 0xFF, pi.
    0x2422, 0x258B, 0x2585, 0x203E, 0xFF3F, 0x23A2, 0x1FB90, 0x23A5, //
    0x2B13, 0x25F8, 0xF7EA, 0x2523, 0x1FB26, 0x2517, 0x2513, 0xF7EF, //
    0x250F, 0x253B, 0x2533, 0x252B, 0xF7F4, 0xF7F5, 0x2590, 0xF7F7,  //
    0x1FB02, 0x1FB2D, 0x231F, 0x1FB13, 0x1FB09, 0x251B, 0x1FB04, 0x03C0};

// Host characters outside the table that read as a PETSCII character. The underscore and the
// caret keep the codes they have in ASCII, where the computer shows its left and up arrows:
// host names have always listed them so.
struct LookAlike
{
    uint host;
    char code;
};
constexpr LookAlike lookAlikes[] = {
    {'/', 0x2F},       {'_', 0x5F},    {'^', 0x5E},    {'\\', char(0xCD)},
    {'|', char(0xDD)}, {'`', 0x27},    {0x2018, 0x27}, {0x2019, 0x27},
    {0x2013, 0x2D},    {0x2014, 0x2D}, {0x2212, 0x2D},
};

const QHash<uint, char>& codesOfHostCharacters()
{
    static const QHash<uint, char> codes = [] {
        QHash<uint, char> built;
        for (const LookAlike& lookAlike : lookAlikes)
            built.insert(lookAlike.host, lookAlike.code);
        for (int code = 0; code < 256; ++code)
            built.insert(hostCharacters[code], char(code));
        return built;
    }();
    return codes;
}

void appendListed(QByteArray& listed, uint c)
{
    const QHash<uint, char>& codes = codesOfHostCharacters();
    const auto direct = codes.constFind(c);
    if (direct != codes.constEnd()) {
        listed += *direct;
        return;
    }
    if (c >= 'a' && c <= 'z') {
        listed += char(c - 'a' + 'A');
        return;
    }
    // Decomposed, a letter with an accent is its base letter and a mark, and a compatibility
    // form (a full-width letter, a ligature, a no-break space) the characters it stands for;
    // the marks are dropped, which also lists a name stored decomposed like its composed form.
    // (Not built with QString::fromUcs4, which takes a leading U+FEFF for a byte order mark.)
    QString character;
    HostFileName::appendCharacter(character, c);
    const QString folded = character.normalized(QString::NormalizationForm_KD).toUpper();
    for (const uint part : folded.toUcs4()) {
        if (QChar::isMark(part))
            continue;
        const auto found = codes.constFind(part);
        listed += found != codes.constEnd() ? *found : PetsciiName::replacement;
    }
}

} // namespace

QString PetsciiName::hostCharacter(quint8 code)
{
    QString character;
    HostFileName::appendCharacter(character, hostCharacters[code]);
    return character;
}

QString PetsciiName::toHost(const QByteArray& petscii)
{
    QString host;
    host.reserve(petscii.size());
    for (const char byte : petscii)
        HostFileName::appendCharacter(host, hostCharacters[quint8(byte)]);
    return host;
}

QByteArray PetsciiName::fromHost(const QString& hostName)
{
    QByteArray listed;
    listed.reserve(hostName.size());
    for (const uint c : hostName.toUcs4())
        appendListed(listed, c);
    return listed;
}

QByteArray PetsciiName::fromFileName(const QByteArray& fileName)
{
    QByteArray listed;
    listed.reserve(fileName.size());
    for (int i = 0; i < fileName.size();) {
        uint c = 0;
        const int length =
            HostFileName::utf8SequenceAt(fileName.constData() + i, fileName.size() - i, c);
        if (length == 0) {
            listed += fileName.at(i);
            ++i;
        } else {
            appendListed(listed, c);
            i += length;
        }
    }
    return listed;
}
