// How host file names list on the computer, and the host name a file the computer saves gets.
#pragma once

#include "drivers/cbmfile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class HostNameMap
{
public:
    // A host entry as the computer lists it: the name's bytes and the type shown.
    struct Listed
    {
        QByteArray name;
        CbmFileType type = CbmFileType::Prg;
    };

    // asOn1541: the extensions .PRG, .SEQ, .USR and .REL (any case) give the type and are no
    // part of the listed name, and a saved file gets its type's extension. Otherwise every file
    // lists under its full name as a program, and a saved one is named as it was sent.
    explicit HostNameMap(bool asOn1541 = true) : m_asOn1541(asOn1541) {}

    bool asOn1541() const { return m_asOn1541; }

    // A host name (HostFileName text) as the computer lists it, in PETSCII.
    Listed listed(const QString& hostName, bool isFolder) const;
    // The host name of a new file the computer saves as dosName (its bytes as Latin-1 text;
    // a path into a folder keeps its folder part): each byte of the file name becomes the host
    // character that reads the same, and the type's extension follows unless the name ends
    // with it already.
    QString newHostName(const QString& dosName, CbmFileType type) const;
    // The name a file renamed to dosName gets: it keeps the type its old name's extension gave.
    QString renamedHostName(const QString& dosName, const QString& oldHostName) const;

    // The listed names of a folder's entries in listing order, each one longer than 16
    // characters, and each later entry of a name listed already (names that differ only in
    // case), replaced by a short one when names are as on a 1541: its first 14 characters, '~'
    // and a digit (more digits, fewer characters beyond 9), the first not taken by another
    // entry. So each is unique in the folder and stays the same while the entries do.
    QByteArrayList withShortNames(const QByteArrayList& listedNames) const;

    // The type a host name's extension gives (None for any other extension) and the extension's
    // length with its dot.
    static CbmFileType typeOfExtension(const QString& hostName, int* extensionLength = nullptr);

private:
    bool m_asOn1541;
};
