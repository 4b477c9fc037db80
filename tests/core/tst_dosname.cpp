// DosName and ListingFilter: the edge cases of the name rules that no medium shows on its own.
#include "drivers/dosname.h"

#include <QtTest>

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
        QTest::newRow("replace, prefix, type and mode") << "@0:NAME,S,W"
                                                        << "NAME" << true << CbmFileType::Seq;
        QTest::newRow("mode first, then type") << "NAME,R,P"
                                               << "NAME" << false << CbmFileType::Prg;
        QTest::newRow("relative file with record length") << "DB,L,\x40"
                                                          << "DB" << false << CbmFileType::Rel;
        QTest::newRow("unknown suffix still cut") << "NAME,X"
                                                  << "NAME" << false << CbmFileType::None;
        QTest::newRow("colons only") << ":::NAME"
                                     << "NAME" << false << CbmFileType::None;
        QTest::newRow("a letter before the colon is no drive")
            << "A:NAME"
            << "A:NAME" << false << CbmFileType::None;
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

    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star ends the comparison") << "A*B"
                                                  << "AXY" << true;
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
        QTest::newRow("empty pattern") << ":" << QStringList() << "";
        QTest::newRow("type without pattern") << ":=p" << QStringList() << "P";
        QTest::newRow("two patterns and a type") << "0:A*,B?=S" << QStringList{"A*", "B?"} << "S";
    }
    void listingFilter()
    {
        QFETCH(QString, afterDollar);
        const ListingFilter filter = ListingFilter::parse(afterDollar);
        QTEST(filter.patterns, "patterns");
        QTEST(filter.typeLetter.isNull() ? QString() : QString(filter.typeLetter), "typeLetter");
    }

    void listingFilterAcceptsByTypeAndName()
    {
        const ListingFilter programs = ListingFilter::parse(QStringLiteral(":G*=P"));
        QVERIFY(programs.accepts(QStringLiteral("GAME"), CbmFileType::Prg));
        QVERIFY(!programs.accepts(QStringLiteral("GAME"), CbmFileType::Seq));
        QVERIFY(!programs.accepts(QStringLiteral("ZAP"), CbmFileType::Prg));
        // An entry without a type (a host folder) is no program.
        QVERIFY(!programs.accepts(QStringLiteral("GAMES"), CbmFileType::None));
        QVERIFY(programs.accepts(QStringLiteral("game"), CbmFileType::Prg, Qt::CaseInsensitive));
        QVERIFY(!ListingFilter::parse(QStringLiteral(":*=X")).accepts("A", CbmFileType::Prg));
    }
};

QTEST_GUILESS_MAIN(TestDosName)
#include "tst_dosname.moc"
