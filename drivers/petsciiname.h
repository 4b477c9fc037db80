// Names between the computer's PETSCII and the host's file names, through one character table.
#pragma once

#include <QByteArray>
#include <QString>

// Every code of the computer's power-on character set (capitals and graphics) has one host
// character that reads the same, and no two codes share one, so a name the computer saves comes
// back in the listing as the very bytes it sent. Host names the computer did not write list in
// their nearest PETSCII form.
class PetsciiName
{
public:
    // What a host character with no PETSCII form lists as: code 0x7C, which shows the
    // left-half checkerboard of 0xDC but which no key types, so the computer sees an
    // unreadable character that no name typed on it holds.
    static constexpr char replacement = 0x7C;

    // The host character that reads as the code.
    static QString hostCharacter(quint8 code);

    // A name the computer sent, as a host file name: every byte becomes its host character, so
    // the name holds neither '/' nor NUL and is valid UTF-8 on the host's disk.
    static QString toHost(const QByteArray& petscii);

    // A host name as the computer lists it: the table's characters give their codes, letters
    // are upper-cased, accents and compatibility forms (full-width letters, ligatures, other
    // spaces) fold to their base characters, a few ASCII characters take the PETSCII character
    // that reads like them, and anything else gives the replacement.
    static QByteArray fromHost(const QString& hostName);

    // A name as the file system holds it, which need not be UTF-8. Its well-formed UTF-8 lists
    // as fromHost does; a byte that starts no well-formed sequence (always 0x80 or above) lists
    // as itself. QFile::decodeName renders such a byte as U+FFFD, which lists as the
    // replacement, so the name never lists as its decoded twin, and names that differ only in
    // such bytes list apart. (Names an 8-bit tool wrote byte for byte show the computer its
    // own codes.)
    static QByteArray fromFileName(const QByteArray& fileName);
};
