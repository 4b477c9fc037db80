// HostNameMap: host names to listed names and types, and the host name a saved name gets,
// which lists again as the bytes the computer sent.
#include "drivers/hostfilename.h"
#include "drivers/hostnamemap.h"
#include "drivers/petsciiname.h"

#include <QtTest>

// Checks the translation between host file names and the names a computer sees, in both
// directions. Host names go through listed to a name and type, sent names go through newHostName
// and back through listed, and withShortNames fits a folder's listed names into 16 characters. The
// constructor's setting is tried both on and off. HostFileName is checked beside it, for host
// names whose bytes aren't UTF-8. The metatype declaration lets CbmFileType be a column type in
// the test tables.
Q_DECLARE_METATYPE(CbmFileType)

class TestHostNameMap : public QObject
{
    Q_OBJECT

private slots:
    void listed_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<bool>("asOn1541");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<CbmFileType>("type");
        // PETSCII has no braces, so each one in a host name lists as this one byte: {de}{uk}
        // becomes r DE r r UK r.
        const QByteArray r(1, PetsciiName::replacement);
        QTest::newRow("collection name")
            << "The Great Giana Sisters (1987)(Rainbow Arts).prg" << true
            << QByteArray("THE GREAT GIANA SISTERS (1987)(RAINBOW ARTS)") << CbmFileType::Prg;
        QTest::newRow("accents and brackets")
            << QString::fromUtf8("Déjà Vu [cr Triad].Prg") << true
            << QByteArray("DEJA VU [CR TRIAD]") << CbmFileType::Prg;
        QTest::newRow("142 characters")
            << "Last Ninja 2 - Back with a Vengeance (1988)(System 3 Software)(Side 1 of 2)"
               "[cr Fairlight][t +3 Remember][h Legend][a Ikari][f PAL]{de}{uk}.prg"
            << true
            << "LAST NINJA 2 - BACK WITH A VENGEANCE (1988)(SYSTEM 3 SOFTWARE)(SIDE 1 OF 2)"
               "[CR FAIRLIGHT][T +3 REMEMBER][H LEGEND][A IKARI][F PAL]" +
                   r + "DE" + r + r + "UK" + r
            << CbmFileType::Prg;
        QTest::newRow("sequential")
            << "notes.seq" << true << QByteArray("NOTES") << CbmFileType::Seq;
        QTest::newRow("user, upper case")
            << "TOOL.USR" << true << QByteArray("TOOL") << CbmFileType::Usr;
        QTest::newRow("relative, mixed case")
            << "Data.ReL" << true << QByteArray("DATA") << CbmFileType::Rel;
        QTest::newRow("only the last extension goes")
            << "hiscore.seq.prg" << true << QByteArray("HISCORE.SEQ") << CbmFileType::Prg;
        QTest::newRow("other extension: full name, a program")
            << "disk.d64" << true << QByteArray("DISK.D64") << CbmFileType::Prg;
        QTest::newRow("container keeps its name")
            << "game.p00" << true << QByteArray("GAME.P00") << CbmFileType::Prg;
        QTest::newRow("no extension")
            << "README" << true << QByteArray("README") << CbmFileType::Prg;
        QTest::newRow("a name that is only the extension")
            << ".prg" << true << QByteArray(".PRG") << CbmFileType::Prg;
        // The byte E9 isn't valid UTF-8 here and passes into the listed name unchanged, while the
        // extension is still recognised.
        QTest::newRow("not UTF-8") << HostFileName::fromBytes("caf\xE9.seq") << true
                                   << QByteArray("CAF\xE9") << CbmFileType::Seq;
        // With the setting off an extension means nothing: it stays in the name, and even .seq
        // lists as Prg.
        QTest::newRow("setting off: full name")
            << "notes.seq" << false << QByteArray("NOTES.SEQ") << CbmFileType::Prg;
        QTest::newRow("setting off: PETSCII still")
            << QString::fromUtf8("Déjà.prg") << false << QByteArray("DEJA.PRG") << CbmFileType::Prg;
    }
    void listed()
    {
        QFETCH(QString, hostName);
        QFETCH(bool, asOn1541);
        QFETCH(QByteArray, name);
        QFETCH(CbmFileType, type);
        const HostNameMap::Listed listed = HostNameMap(asOn1541).listed(hostName, false);
        QCOMPARE(listed.name, name);
        QCOMPARE(listed.type, type);
    }

    // What the computer saves comes back in the listing as the very bytes it sent, with the
    // type it asked for.
    void savedNameListsAsSent_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<CbmFileType>("type");
        QTest::addColumn<bool>("asOn1541");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QByteArray>("listedAs");
        QTest::newRow("program") << QByteArray("MY HISCORES") << CbmFileType::None << true
                                 << "MY HISCORES.PRG" << QByteArray("MY HISCORES");
        QTest::newRow("sequential")
            << QByteArray("DATA") << CbmFileType::Seq << true << "DATA.SEQ" << QByteArray("DATA");
        QTest::newRow("user") << QByteArray("DATA") << CbmFileType::Usr << true << "DATA.USR"
                              << QByteArray("DATA");
        // A matching extension isn't doubled. It counts as the type when listed again, so GAME.PRG
        // comes back as GAME, not as the bytes sent.
        QTest::newRow("extension already there") << QByteArray("GAME.PRG") << CbmFileType::Prg
                                                 << true << "GAME.PRG" << QByteArray("GAME");
        // Saved as plain GAME.SEQ it would list as GAME of type Seq; the added .PRG is the one
        // listed takes off, which leaves GAME.SEQ.
        QTest::newRow("another type's extension is part of the name")
            << QByteArray("GAME.SEQ") << CbmFileType::Prg << true << "GAME.SEQ.PRG"
            << QByteArray("GAME.SEQ");
        // Each byte needs a character of its own for the way back: A0 becomes U+2423, C1 U+2660,
        // 5C U+00A3, 60 U+2501 and 05 U+2405, and listed turns them into the same five bytes.
        QTest::newRow("shifted space, graphics, pound, control code")
            << QByteArray("HI\xA0\xC1\x5C\x60\x05") << CbmFileType::Prg << true
            << QString::fromUtf8("HI\u2423\u2660\u00A3\u2501\u2405.PRG")
            << QByteArray("HI\xA0\xC1\x5C\x60\x05");
        QTest::newRow("setting off: as sent")
            << QByteArray("DATA") << CbmFileType::Seq << false << "DATA" << QByteArray("DATA");
    }
    void savedNameListsAsSent()
    {
        QFETCH(QByteArray, sent);
        QFETCH(CbmFileType, type);
        QFETCH(bool, asOn1541);
        QFETCH(QString, hostName);
        QFETCH(QByteArray, listedAs);
        const HostNameMap names(asOn1541);
        // Latin-1 maps each byte to the character of the same number, so the bytes sent reach
        // newHostName without loss.
        const QString saved = names.newHostName(QString::fromLatin1(sent), type);
        QCOMPARE(saved, hostName);
        const HostNameMap::Listed listed = names.listed(saved, false);
        QCOMPARE(listed.name, listedAs);
        // With the setting off the host name carries no type: DATA sent as Seq lists as Prg, so
        // the types can't be compared.
        if (asOn1541)
            QCOMPARE(listed.type, type == CbmFileType::None ? CbmFileType::Prg : type);
    }

    // Long names get short ones, unique among the folder's names and given in listing order.
    void shortNames_data()
    {
        QTest::addColumn<QByteArrayList>("listed");
        QTest::addColumn<QByteArrayList>("shown");
        QTest::newRow("16 characters stay")
            << QByteArrayList{"ABCDEFGHIJKLMNOP"} << QByteArrayList{"ABCDEFGHIJKLMNOP"};
        QTest::newRow("17 characters shorten")
            << QByteArrayList{"ABCDEFGHIJKLMNOPQ"} << QByteArrayList{"ABCDEFGHIJKLMN~1"};
        QTest::newRow("a shared beginning counts up")
            << QByteArrayList{"LAST NINJA 2 (SIDE 1)", "LAST NINJA 2 (SIDE 2)", "SHORT"}
            << QByteArrayList{"LAST NINJA 2 (~1", "LAST NINJA 2 (~2", "SHORT"};
        // Short names that clash are numbered too: the first GAME keeps its name, the next ones
        // become GAME~1 and GAME~2.
        QTest::newRow("names alike in another case or type")
            << QByteArrayList{"GAME", "GAME", "GAME"} << QByteArrayList{"GAME", "GAME~1", "GAME~2"};
        // A name that fits keeps its form even when it comes later in the list, so the long name
        // before it has to skip ~1 and take ~2.
        QTest::newRow("a name that is a short form already keeps it")
            << QByteArrayList{"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMN~1"}
            << QByteArrayList{"ABCDEFGHIJKLMN~2", "ABCDEFGHIJKLMN~1"};
        QByteArrayList many;
        QByteArrayList shortened;
        // Each name is 17 or 18 characters long. Up to 9 the short form is 14 characters, ~ and a
        // digit; from 10 the number needs another place, so only 13 characters remain: COLLECTION
        // DI~10.
        for (int i = 1; i <= 11; ++i) {
            many << "COLLECTION DISK " + QByteArray::number(i);
            shortened << (i < 10 ? "COLLECTION DIS~" + QByteArray::number(i)
                                 : "COLLECTION DI~" + QByteArray::number(i));
        }
        QTest::newRow("beyond nine, two digits") << many << shortened;
        // Two titles alike in 13 characters share the two-digit forms: the second takes the
        // numbers the first left free.
        QByteArrayList twoTitles;
        QByteArrayList twoShortened;
        for (const char title : {'X', 'Y'}) {
            for (int i = 1; i <= 11; ++i) {
                twoTitles << QByteArray("ABCDEFGHIJKLM") + title + " SIDE " + QByteArray::number(i);
                // X and Y are the 14th character, so the one-digit forms differ and both titles
                // use 1 to 9. The two-digit forms keep only the 13 shared characters: X takes ~10
                // and ~11, so Y's tenth and eleventh become ~12 and ~13.
                const int number = title == 'Y' && i >= 10 ? i + 2 : i;
                twoShortened << (number < 10 ? QByteArray("ABCDEFGHIJKLM") + title + '~' +
                                                   QByteArray::number(number)
                                             : "ABCDEFGHIJKLM~" + QByteArray::number(number));
            }
        }
        QTest::newRow("two titles share the two-digit forms") << twoTitles << twoShortened;
    }
    void shortNames()
    {
        QFETCH(QByteArrayList, listed);
        QFETCH(QByteArrayList, shown);
        QCOMPARE(HostNameMap().withShortNames(listed), shown);
        // With the setting off, long and repeated names alike come back unchanged.
        QCOMPARE(HostNameMap(false).withShortNames(listed), listed);
    }

    // A path keeps its folder part as it was sent.
    void savedPathKeepsItsFolder()
    {
        QCOMPARE(HostNameMap().newHostName("SUB/NEW", CbmFileType::None),
                 QStringLiteral("SUB/NEW.PRG"));
    }

    // A rename keeps the type the old name's extension gave.
    void renameKeepsTheType()
    {
        const HostNameMap names;
        QCOMPARE(names.renamedHostName("DIARY", "notes.seq"), QStringLiteral("DIARY.SEQ"));
        // The extension d64 names no file type, so nothing is added, although disk.d64 lists as
        // Prg.
        QCOMPARE(names.renamedHostName("DISK2", "disk.d64"), QStringLiteral("DISK2"));
        QCOMPARE(HostNameMap(false).renamedHostName("DIARY", "notes.seq"), QStringLiteral("DIARY"));
    }

    // A name that is not UTF-8 keeps a text of its own that leads back to its bytes.
    void bytesBackFromText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("qtReaches"); // QDir lists it and QFile opens it
        QTest::newRow("UTF-8") << QString::fromUtf8("Déjà ♠ 🎮").toUtf8() << true;
        QTest::newRow("Latin-1 accent") << QByteArray("caf\xE9.prg") << false;
        QTest::newRow("cut sequence") << QByteArray("m\xC3(1)") << false;
        // These bytes spell U+DCE9, half of a surrogate pair, which UTF-8 doesn't allow; the text
        // must still lead back to all three bytes.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB3\xA9") << false;
        QTest::newRow("byte order mark, which QDir drops")
            << QByteArray("\xEF\xBB\xBFgame") << false;
    }
    void bytesBackFromText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, qtReaches);
        const QString text = HostFileName::fromBytes(bytes);
        QCOMPARE(HostFileName::toBytes(text), bytes);
        QCOMPARE(HostFileName::qtCanReach(bytes), qtReaches);
    }
    void twinsStayApart()
    {
        const QString latin = HostFileName::fromBytes("caf\xE9");
        // EF BF BD is valid UTF-8 for U+FFFD, the character a plain decoder puts in for the bad
        // byte E9. Decoded that way, both names would be the same text and one file could be taken
        // for the other.
        const QString twin = HostFileName::fromBytes("caf\xEF\xBF\xBD");
        QVERIFY(latin != twin);
        QVERIFY(latin != HostFileName::fromBytes("caf\xE8"));
    }
};

QTEST_GUILESS_MAIN(TestHostNameMap)
#include "tst_hostnamemap.moc"
