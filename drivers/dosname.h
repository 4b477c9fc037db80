// The 1541's reading of a file name: drive prefix, '@' replace, wildcards, type and mode suffixes.
#pragma once

#include "drivers/cbmfile.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

class DosName
{
public:
    // Parses a name as LOAD, SAVE and OPEN send it: "@0:NAME,S,W" gives the name NAME, replace
    // and type SEQ; "NAME,S,A" asks to append. Everything after the first comma is suffix, never
    // part of the name; the other mode letters (R, W, M) ask nothing of a drive that serves
    // whole files.
    static DosName parse(const QString& text);
    // The text without a drive prefix: "0:NAME" and ":NAME" (any number of colons) give NAME.
    static QString withoutDrive(const QString& text);
    // 1541 wildcards: '?' stands for any one character (or the fill after the name's end), '*'
    // for the rest of the name (whatever follows it is ignored); other characters must match.
    static bool matches(const QString& pattern, const QString& name, Qt::CaseSensitivity cs);
    // True for a name with a wildcard in it.
    static bool isPattern(const QString& text);

    bool hasWildcards() const;

    QString name;
    bool replace = false;
    bool append = false;                  // ",A": the data go after the end of the existing file
    CbmFileType type = CbmFileType::None; // asked for with ",P" ",S" ",U" ",L"
};

// Which entries a directory listing shows: "$", "$0", "$:PAT", "$0:A*,B*" and "$:*=P".
class ListingFilter
{
public:
    // Parses the text after '$'.
    static ListingFilter parse(const QString& afterDollar);
    // Parses a pattern list with an optional type: "A*,B*=P" (the text after "$:", or a
    // scratch's names).
    static ListingFilter parsePatterns(const QString& text);

    // True for an entry the listing shows; case is the medium's (host names ignore it).
    bool accepts(const QString& name, CbmFileType type,
                 Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The same for a medium with its own name rule: nameMatches tells whether one pattern
    // matches the entry.
    bool accepts(CbmFileType type, const std::function<bool(const QString&)>& nameMatches) const;
    bool acceptsType(CbmFileType type) const;

    QStringList patterns; // empty: every name
    QChar typeLetter;     // null: every type; else the listing letter of the one type shown
};

// A name as an open reads it, for a LOAD, a SAVE and CD alike: the drive prefix, then the
// folder moves ("//" to the top, "_" one folder up) and the drive's own names ("__" its reset,
// "!!" the media information, "$" the directory) before the file's name. "/:" separates
// folders as '/' does, and a name that starts with one '/' is taken from the current folder.
class OpenName
{
public:
    enum class Special
    {
        None,
        Reset,
        MediaInfo,
        Listing
    };

    static OpenName parse(const QString& text);

    bool movesFolder() const { return fromTop || up; }

    bool fromTop = false;
    bool up = false;
    Special special = Special::None;
    ListingFilter listing; // the entries a "$" shows
    DosName file;          // the name, '@' and suffixes; empty for the drive's own names
};
