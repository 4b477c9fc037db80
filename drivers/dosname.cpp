// The 1541's reading of a file name: drive prefix, '@' replace, wildcards, type and mode suffixes.
#include "drivers/dosname.h"

#include <algorithm>

namespace {

// Splits the text of an open or a directory request into its parts and tests names against
// patterns. OpenName::parse first takes off the moves at the front, then gives text starting with
// '$' to ListingFilter::parse and ordinary names to DosName::parse. A filter checks the type
// before the patterns. No parser reports an error: text it does not recognise stays in the name or
// is dropped.
CbmFileType typeOfSuffix(QChar letter)
{
    switch (letter.unicode()) {
    case 'P':
        return CbmFileType::Prg;
    case 'S':
        return CbmFileType::Seq;
    case 'U':
        return CbmFileType::Usr;
    case 'L': // a relative file is opened as NAME,L,record length
        return CbmFileType::Rel;
    default:
        return CbmFileType::None;
    }
}

} // namespace

QString DosName::withoutDrive(const QString& text)
{
    // Only a single digit counts as a drive: "0:NAME" and ":NAME" give "NAME", but "10:NAME" stays
    // whole.
    int start = 0;
    if (text.size() >= 2 && text.at(0).isDigit() && text.at(1) == QLatin1Char(':'))
        start = 2;
    while (start < text.size() && text.at(start) == QLatin1Char(':'))
        ++start;
    return text.mid(start);
}

DosName DosName::parse(const QString& text)
{
    DosName parsed;
    // The '@' must go first, as it hides the drive prefix: "@0:NAME,S,A" gives replace, "NAME",
    // Seq and append.
    parsed.replace = text.startsWith(QLatin1Char('@'));
    const QString rest = withoutDrive(parsed.replace ? text.mid(1) : text);
    const QStringList parts = rest.split(QLatin1Char(','));
    parsed.name = parts.at(0);
    for (int i = 1; i < parts.size(); ++i) {
        const QString suffix = parts.at(i).trimmed();
        const QChar letter = suffix.isEmpty() ? QChar() : suffix.at(0).toUpper();
        // The first suffix that names a type wins; in "NAME,A,S" the A leaves the type open for
        // the S.
        if (parsed.type == CbmFileType::None)
            parsed.type = typeOfSuffix(letter);
        parsed.append = parsed.append || letter == QLatin1Char('A');
    }
    return parsed;
}

bool DosName::matches(const QString& pattern, const QString& name, Qt::CaseSensitivity cs)
{
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Whatever follows the '*' is ignored, so "A*B" matches "AXY".
        if (c == QLatin1Char('*'))
            return true;
        // As on a 1541, '?' also stands for the fill that pads a name to its field.
        if (i >= name.size()) {
            if (c == QLatin1Char('?'))
                continue;
            return false;
        }
        // Compared as characters: a string made of each cost two allocations per character.
        const QChar n = name.at(i);
        if (c != QLatin1Char('?') && c != n &&
            (cs == Qt::CaseSensitive || c.toCaseFolded() != n.toCaseFolded()))
            return false;
    }
    // Without a '*' the name must be used up too: "AB" does not match "ABC", while "AB?" matches
    // "AB".
    return pattern.size() >= name.size();
}

OpenName OpenName::parse(const QString& text)
{
    // "/DIR/:NAME" becomes "DIR/NAME". A leading "//" is kept, because the test for fromTop below
    // needs it.
    const auto pathOf = [](const QString& name) {
        QString path = QString(name).replace(QStringLiteral("/:"), QStringLiteral("/"));
        if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QStringLiteral("//")))
            path.remove(0, 1);
        return path;
    };
    OpenName parsed;
    QString rest = pathOf(DosName::withoutDrive(text));
    if (rest.startsWith(QStringLiteral("//"))) {
        parsed.fromTop = true;
        rest.remove(0, 2);
    }
    const QString twoUnderscores = QStringLiteral("__");
    // "__" alone is left whole for the Reset test; "___" is a move up followed by Reset.
    if (rest.startsWith(QLatin1Char('_')) && rest != twoUnderscores) {
        parsed.up = true;
        rest.remove(0, 1);
    }
    if (rest == twoUnderscores) {
        parsed.special = Special::Reset;
    } else if (rest == QStringLiteral("!!")) {
        parsed.special = Special::MediaInfo;
    } else if (rest.startsWith(QLatin1Char('$'))) {
        parsed.special = Special::Listing;
        parsed.listing = ListingFilter::parse(rest.mid(1));
    } else {
        // '@' and a drive prefix may also stand after the moves, as "_@0:NAME".
        parsed.file = DosName::parse(rest);
        // Taking off '@' and the drive can bare a leading slash, as in "_@0:/DIR/NAME", so the
        // name is cleaned again.
        parsed.file.name = pathOf(parsed.file.name);
    }
    return parsed;
}

bool DosName::isPattern(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

bool DosName::hasWildcards() const
{
    return isPattern(name);
}

ListingFilter ListingFilter::parse(const QString& afterDollar)
{
    // Text before the colon is dropped; "$" and "$0" have none and give a filter without patterns.
    const int colon = afterDollar.indexOf(QLatin1Char(':'));
    return colon < 0 ? ListingFilter() : parsePatterns(afterDollar.mid(colon + 1));
}

ListingFilter ListingFilter::parsePatterns(const QString& text)
{
    ListingFilter filter;
    QString patterns = text;
    // Cut off before the split, so that "A*,B*=P" applies P to both patterns instead of leaving
    // "=P" on the last.
    const int equals = patterns.lastIndexOf(QLatin1Char('='));
    if (equals >= 0) {
        const QString letter = patterns.mid(equals + 1).trimmed();
        if (!letter.isEmpty())
            filter.typeLetter = letter.at(0).toUpper();
        patterns.truncate(equals);
    }
    filter.patterns = patterns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return filter;
}

bool ListingFilter::acceptsType(CbmFileType type) const
{
    return typeLetter.isNull() || CbmFile::typeLetter(type) == typeLetter;
}

bool ListingFilter::accepts(CbmFileType type,
                            const std::function<bool(const QString&)>& nameMatches) const
{
    if (!acceptsType(type))
        return false;
    // Needed because any_of is false for an empty list, while no patterns means every name.
    if (patterns.isEmpty())
        return true;
    return std::any_of(patterns.cbegin(), patterns.cend(), nameMatches);
}

bool ListingFilter::accepts(const QString& name, CbmFileType type, Qt::CaseSensitivity cs) const
{
    return accepts(type,
                   [&](const QString& pattern) { return DosName::matches(pattern, name, cs); });
}
