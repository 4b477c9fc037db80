// DosName and ListingFilter: the edge cases of the name rules that no medium shows on its own.
#include "drivers/dosname.h"

#include <QtTest>

// Lets QtTest keep the enum in a data column and fetch it by type.
Q_DECLARE_METATYPE(CbmFileType)

class TestDosName : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<CbmFileType>("type");
        // '@' sets replace, the drive prefix is dropped, S gives the type, and the mode W behind
        // it leaves that type alone.
        QTest::newRow("replace, prefix, type and mode") << "@0:NAME,S,W"
                                                        << "NAME" << true << CbmFileType::Seq;
        QTest::newRow("mode first, then type") << "NAME,R,P"
                                               << "NAME" << false << CbmFileType::Prg;
        // The record length is a raw byte, and 0x40 is also the character '@'; behind the name it
        // must not count as a replace.
        QTest::newRow("relative file with record length") << "DB,L,\x40"
                                                          << "DB" << false << CbmFileType::Rel;
        QTest::newRow("unknown suffix still cut") << "NAME,X"
                                                  << "NAME" << false << CbmFileType::None;
        QTest::newRow("colons only") << ":::NAME"
                                     << "NAME" << false << CbmFileType::None;
        QTest::newRow("a letter before the colon is no drive")
            << "A:NAME"
            << "A:NAME" << false << CbmFileType::None;
        // An empty name is a valid result, and the type behind it is still read.
        QTest::newRow("suffix only") << "0:,P"
                                     << "" << false << CbmFileType::Prg;
    }
    void parse()
    {
        QFETCH(QString, text);
        const DosName parsed = DosName::parse(text);
        QTEST(parsed.name, "name");
        QTEST(parsed.replace, "replace");
        QTEST(parsed.type, "type");
    }

    // An open's name: the moves and the drive's own names come before the file's name.
    void openName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("form"); // moves, special and the file's name, replace, type
        QTest::newRow("plain") << "0:PROGRAM"
                               << "PROGRAM";
        // A drive part may also stand between path and name; it is dropped and the slash kept, so
        // /SUB/:NEW becomes SUB/NEW.
        QTest::newRow("path from '/' with a drive part") << "0:/SUB/:NEW,S"
                                                         << "SUB/NEW seq";
        QTest::newRow("replace before the path") << "@0:/SUB/NEW"
                                                 << "SUB/NEW @";
        QTest::newRow("from the top") << "//GAMES/PACMAN"
                                      << "top GAMES/PACMAN";
        // The move is taken off first, and the rest is then read like a complete name with its own
        // '@' and drive.
        QTest::newRow("up, then replace and drive") << "_@0:X"
                                                    << "up X @";
        QTest::newRow("top, then up") << "//_X"
                                      << "top up X";
        // The blank at the end is expected: the empty file name is still appended to the words,
        // and join() puts a blank before it.
        QTest::newRow("up alone") << "_"
                                  << "up ";
        QTest::newRow("reset") << "__"
                               << "reset";
        // The first '_' is one move up; the remaining "__" is then the whole rest and so a reset.
        // In the row above nothing precedes the pair, so no move is reported.
        QTest::newRow("reset is not up twice") << "___"
                                               << "up reset";
        QTest::newRow("media info") << "!!"
                                    << "info";
        QTest::newRow("a replaced media info is a file") << "@!!"
                                                         << "!! @";
        QTest::newRow("listing behind colons") << ":::$0:A*=P"
                                               << "listing A* P";
        QTest::newRow("listing from the top") << "//$"
                                              << "top listing";
    }
    void openName()
    {
        QFETCH(QString, text);
        // The parsed fields are flattened into words, so that a row needs a single expected text.
        // Moves come first, then the special or the file, and the rows must keep that order.
        const OpenName parsed = OpenName::parse(text);
        QStringList form;
        if (parsed.fromTop)
            form << "top";
        if (parsed.up)
            form << "up";
        switch (parsed.special) {
        case OpenName::Special::Reset:
            form << "reset";
            break;
        case OpenName::Special::MediaInfo:
            form << "info";
            break;
        case OpenName::Special::Listing:
            // Patterns become one word each; a plain "$" has none and adds nothing here.
            form << "listing" << parsed.listing.patterns;
            if (!parsed.listing.typeLetter.isNull())
                form << QString(parsed.listing.typeLetter);
            break;
        case OpenName::Special::None:
            form << parsed.file.name;
            if (parsed.file.replace)
                form << "@";
            // Seq is the only type spelled out; a row with another file type would pass without
            // that type being checked.
            if (parsed.file.type == CbmFileType::Seq)
                form << "seq";
            break;
        }
        QTEST(form.join(' '), "form");
    }

    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // Whatever follows the star is ignored: A*B accepts AXY although it does not end in B.
        QTest::newRow("star ends the comparison") << "A*B"
                                                  << "AXY" << true;
        // A short name is compared as if filled up to the pattern's length: '?' accepts the fill,
        // the C of the next row does not.
        QTest::newRow("question mark takes the fill") << "AB?"
                                                      << "AB" << true;
        QTest::newRow("but a letter does not") << "ABC"
                                               << "AB" << false;
        QTest::newRow("longer name") << "AB"
                                     << "ABC" << false;
        QTest::newRow("empty pattern, empty name only") << ""
                                                        << "" << true;
        QTest::newRow("case counts") << "ab"
                                     << "AB" << false;
    }
    void matches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QTEST(DosName::matches(pattern, name, Qt::CaseSensitive), "matches");
    }

    void listingFilter_data()
    {
        QTest::addColumn<QString>("afterDollar");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("typeLetter");
        QTest::newRow("drive only") << "0" << QStringList() << "";
        // An empty pattern is dropped, not kept as an entry, which by the rule in matches_data()
        // would fit just an empty name.
        QTest::newRow("empty pattern") << ":" << QStringList() << "";
        // The type letter comes back in upper case, whatever case was typed.
        QTest::newRow("type without pattern") << ":=p" << QStringList() << "P";
        QTest::newRow("two patterns and a type") << "0:A*,B?=S" << QStringList{"A*", "B?"} << "S";
    }
    void listingFilter()
    {
        QFETCH(QString, afterDollar);
        const ListingFilter filter = ListingFilter::parse(afterDollar);
        QTEST(filter.patterns, "patterns");
        // A QString built from a null QChar holds one zero character and is not empty, so a
        // missing letter has to be mapped to an empty string first.
        QTEST(filter.typeLetter.isNull() ? QString() : QString(filter.typeLetter), "typeLetter");
    }

    void listingFilterAcceptsByTypeAndName()
    {
        // Name and type must both fit: of the two refusals below, the first breaks only the type
        // and the second only the name.
        const ListingFilter programs = ListingFilter::parse(QStringLiteral(":G*=P"));
        QVERIFY(programs.accepts(QStringLiteral("GAME"), CbmFileType::Prg));
        QVERIFY(!programs.accepts(QStringLiteral("GAME"), CbmFileType::Seq));
        QVERIFY(!programs.accepts(QStringLiteral("ZAP"), CbmFileType::Prg));
        // An entry without a type (a host folder) is no program.
        QVERIFY(!programs.accepts(QStringLiteral("GAMES"), CbmFileType::None));
        QVERIFY(programs.accepts(QStringLiteral("game"), CbmFileType::Prg, Qt::CaseInsensitive));
        // The star fits the name, so the letter X alone refuses the entry: a type letter that does
        // not fit is not ignored.
        QVERIFY(!ListingFilter::parse(QStringLiteral(":*=X")).accepts("A", CbmFileType::Prg));
    }
};

QTEST_GUILESS_MAIN(TestDosName)
#include "tst_dosname.moc"
