// The request decoder: framing, incomplete requests, noise, board log lines, no stall on any input.
#include "enginefixture.h"
#include "link/boardlink.h"
#include "session/appsettings.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace TestSupport;

// Feeds raw bytes to BoardLink::decodeRequests and checks the replies the fixture recorded, the
// bytes left in the buffer and the log records. The decoder takes what it has used out of the
// buffer, so a request cut short stays there until a later call completes it. The framing and log
// line tests start from a new fixture for each row, while the last test drives one link through
// many random buffers.
class TestBoardLink : public QObject
{
    Q_OBJECT

    // Feeds bytes through the decoder as a composed buffer; returns the replies.
    static QByteArray decode(BoardLink& link, EngineFixture& f, QByteArray& buffer)
    {
        // Drops replies from the set-up, such as the open in framing(), so that the result belongs
        // to this call alone.
        f.notify.replies.clear();
        link.decodeRequests(buffer);
        return f.notify.takeReplies();
    }

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QByteArray>("left");
        // The length is given because the bytes hold a NUL, at which a plain C string would end.
        // The size 3 of "abc" comes high byte first.
        const QByteArray size("S\x00\x03", 3);
        // S gives the size, R the last chunk (E, the count 3, the data) and C the file's name
        // after its length. The literals are split because "\x03abc" would be read as one long hex
        // escape.
        QTest::newRow("S R C in one read") << QByteArray("SRC")
                                           << size +
                                                  "E\x03"
                                                  "abc" +
                                                  "N\x07PROGRAM"
                                           << QByteArray();
        // The asked size of 3 covers the reply's two leading bytes, which leaves one byte of data.
        // B instead of E says that more follows.
        QTest::newRow("N with size") << QByteArray("N\x03")
                                     << QByteArray("B\x01"
                                                   "a")
                                     << QByteArray();
        QTest::newRow("N waits for its size") << QByteArray("N") << QByteArray() << QByteArray("N");
        QTest::newRow("E waits for its code") << QByteArray("E") << QByteArray() << QByteArray("E");
        // 0xC8 is -56 as a signed byte, a code without a text of its own.
        QTest::newRow("E code is signed")
            << QByteArray("E\xc8") << QByteArray(":99,UNKNOWN ERROR,00,00\r") << QByteArray();
        // The length counts the whole request: the letter, the length itself, the channel and the
        // name. Six bytes are announced and four are here, so nothing is taken.
        QTest::newRow("O waits for its length") << QByteArray("O\x06\x00"
                                                              "A",
                                                              4)
                                                << QByteArray()
                                                << QByteArray("O\x06\x00"
                                                              "A",
                                                              4);
        // A length below 3 has no room for a channel. The letter and the length are dropped
        // without a reply and decoding goes on behind them, so the S is still answered.
        QTest::newRow("O length 0, 1, 2 dropped")
            << QByteArray("O\x00O\x01O\x02S", 7) << size << QByteArray();
        // Channel 15 with a name that is just a CR: inside a counted request the CR is data and
        // ends nothing.
        QTest::newRow("O status read, name CR")
            << QByteArray("O\x04\x0f\r", 4) << QByteArray(">\x00\r", 3) << QByteArray();
        QTest::newRow("W waits for its data")
            << QByteArray("W\x05xy") << QByteArray() << QByteArray("W\x05xy");
        QTest::newRow("W length 0 and 1 skipped")
            << QByteArray("W\x00W\x01S", 5) << size << QByteArray();
        QTest::newRow("noise byte then S") << QByteArray("\xffS") << size << QByteArray();
        // With a CR ahead, noise is dropped up to and including it, whatever letters lie between.
        // Without one, as in the row above, it ends at the next request letter.
        QTest::newRow("noise swallows a D line") << QByteArray("\xff"
                                                               "DEAboom\rS")
                                                 << size << QByteArray();
        QTest::newRow("NUL is noise") << QByteArray("\x00\x00S", 3) << size << QByteArray();
        QTest::newRow("noise run stops at a request")
            << QByteArray("xyzS\x00", 5) << size << QByteArray();
        // The first S lies between noise and its CR and is lost; the one size reply answers the
        // second S.
        QTest::newRow("noise line after a NUL swallows a request")
            << QByteArray("xy\x00zS\rS", 8) << size << QByteArray();
        QTest::newRow("long noise run") << QByteArray(100000, 'x') + "S" << size << QByteArray();
        QTest::newRow("D line waits for its CR")
            << QByteArray("DIAhel") << QByteArray() << QByteArray("DIAhel");
        // The line ends at the NUL, "zz" up to the CR is then noise, and the S is answered.
        QTest::newRow("NUL ends a D line")
            << QByteArray("DIAhe\x00zz\rS", 10) << size << QByteArray();
        QTest::newRow("NUL ends a ! line") << QByteArray("!A\x00S", 4) << size << QByteArray();
    }
    void framing()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, replies);
        QFETCH(QByteArray, left);
        EngineFixture f;
        f.writeFile("PROGRAM", "abc");
        // The S, R, N and C rows need an open file to answer from.
        f.open(0, "PROGRAM");
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        QByteArray buffer = input;
        QCOMPARE(decode(link, f, buffer), replies);
        QCOMPARE(buffer, left);
    }

    void incompleteOpenCompletes()
    {
        EngineFixture f;
        f.writeFile("AB", "x");
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        // Length 5 announces a two-letter name, of which the first letter is here.
        QByteArray buffer("O\x05\x00"
                          "A",
                          4);
        QVERIFY(decode(link, f, buffer).isEmpty());
        // The B completes the open of "AB" and the S behind it is decoded in the same call, so
        // both replies come together: open code 2, then size 1.
        buffer += "BS";
        QCOMPARE(decode(link, f, buffer), QByteArray(">\x02\rS\x00\x01", 6));
        QVERIFY(buffer.isEmpty());
    }

    void writeDataReachesTheFile()
    {
        EngineFixture f;
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        // The W request carries a NUL, a CR and 0xFF, bytes that end lines or count as noise
        // elsewhere; here its length makes them data.
        QByteArray buffer("O\x06\x01NEWW\x05\x00\r\xff", 11);
        // Length 2 is a write without data and length 1 is skipped, so neither may add to the
        // file. "C" stands apart because "\x01C" would be one escape.
        buffer += QByteArray("W\x02W\x01", 4) + "C";
        // The writes get no reply. Closing a save answers with a small n and the name given on the
        // host, here with .PRG added.
        QCOMPARE(decode(link, f, buffer), QByteArray(">\x00\rn\x07NEW.PRG", 12));
        QCOMPARE(f.readFile("NEW.PRG"), QByteArray("\x00\r\xff", 3));
    }

    void boardLogLines_data()
    {
        // "!", a letter and a name declare a facility; "D", a level letter, a facility letter and
        // a text log under it.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("message");
        QTest::newRow("declared facility")
            << QByteArray("!AMAIN\rDEAboom\r") << int(Logging::error) << "R:MAIN"
            << "boom";
        // No facility was declared for X, so the line goes to GENERAL.
        QTest::newRow("undeclared") << QByteArray("DSXok\r") << int(Logging::success) << "R:GENERAL"
                                    << "ok";
        QTest::newRow("lower-case level")
            << QByteArray("!AMAIN\rDwAcareful\r") << int(Logging::warning) << "R:MAIN"
            << "careful";
        QTest::newRow("unknown level") << QByteArray("DQAx\r") << int(Logging::info) << "R:GENERAL"
                                       << "x";
        // The later declaration of the same letter replaces the earlier one.
        QTest::newRow("redeclared")
            << QByteArray("!AONE\r!ATWO\rDIAx\r") << int(Logging::info) << "R:TWO"
            << "x";
        QTest::newRow("too short for a code")
            << QByteArray("DE\r") << int(Logging::error) << "R:GENERAL"
            << "";
        QTest::newRow("too short for a level")
            << QByteArray("D\r") << int(Logging::info) << "R:GENERAL"
            << "";
        // "om" up to the CR is noise after the NUL and must not make a second record.
        QTest::newRow("NUL ends the message")
            << QByteArray("!AMAIN\rDEAbo\x00om\r", 14) << int(Logging::error) << "R:MAIN"
            << "bo";
    }
    void boardLogLines()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, level);
        QFETCH(QString, facility);
        QFETCH(QString, message);
        EngineFixture f;
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        QByteArray buffer = lines;
        QVERIFY(decode(link, f, buffer).isEmpty());
        // Exactly one record also shows that the "!" lines log nothing themselves.
        QCOMPARE(f.log.records.size(), 1);
        QCOMPARE(int(f.log.records[0].level), level);
        QCOMPARE(f.log.records[0].facility, facility);
        QCOMPARE(f.log.records[0].message, message);
    }

    // A composed buffer holds all there is: a log line past the cap is cut there and its rest
    // dropped, up to its end or the buffer's.
    void overlongLogLineInABuffer_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QByteArray>("replies");
        // No file is open here, so the size in the reply is 0.
        QTest::newRow("ends later") << QByteArray("\rS") << QByteArray("S\x00\x00", 3);
        QTest::newRow("never ends") << QByteArray() << QByteArray();
    }
    void overlongLogLineInABuffer()
    {
        QFETCH(QByteArray, tail);
        EngineFixture f;
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        QByteArray buffer = "DEA" + QByteArray(10000, 'x') + tail;
        // QTEST compares with the current row's "replies" column.
        QTEST(decode(link, f, buffer), "replies");
        QVERIFY(buffer.isEmpty());
        QVERIFY(f.log.records.size() >= 2); // the answered request logs after them
        QCOMPARE(f.log.records[0].facility, QString("R:GENERAL"));
        // The cut leaves 4096 bytes of line: the three of "DEA" and 4093 of text.
        QCOMPARE(f.log.records[0].message, QString(4093, 'x'));
        // The second record is a warning under MAIN, without the "R:" that marks the board's own
        // lines.
        QCOMPARE(f.log.records[1].facility, QString("MAIN"));
        QCOMPARE(f.log.records[1].level, Logging::warning);
        for (int i = 2; i < f.log.records.size(); ++i)
            QVERIFY(!f.log.records[i].facility.startsWith("R:")); // nothing more of the line
    }

    // Whatever arrives, the decoder ends each call and answers the next well-formed request
    // once enough bytes have come to complete whatever request was pending.
    void noStallOnAnyBytes()
    {
        EngineFixture f;
        f.notify.writeProtected = true; // random saves and commands must not touch the host
        f.writeFile("PROGRAM", "abc");
        AppSettings settings;
        BoardLink link(f.engine, settings.handshake());
        // The fixed seed gives the same bytes in each run, so a failing round number can be
        // repeated.
        QRandomGenerator random(1541);
        const QByteArray requestBytes("!DORNWSCLE\r\x00", 12);
        for (int round = 0; round < 300; ++round) {
            QByteArray buffer;
            // The upper bound is exclusive: 1 to 79 bytes.
            const int length = random.bounded(1, 80);
            for (int i = 0; i < length; ++i) {
                // Mostly request bytes, so that requests of every kind start and break off.
                buffer += random.bounded(3) == 0
                              ? static_cast<char>(random.bounded(256))
                              : requestBytes.at(random.bounded(requestBytes.size()));
            }
            link.decodeRequests(buffer);
            // A one-byte length asks for 255 bytes at most, so 256 NULs complete a pending O or W;
            // the first NUL ends a pending log line. NULs left over are noise before the S.
            buffer += QByteArray(256, '\0') + "S";
            f.notify.replies.clear();
            link.decodeRequests(buffer);
            QVERIFY2(buffer.isEmpty(), qPrintable(QString::number(round)));
            QVERIFY(!f.notify.replies.isEmpty());
            // The completed request may have replied too, so the last reply is the one checked.
            // Its size bytes depend on what the random requests opened and are left out.
            QCOMPARE(f.notify.replies.last().size(), 3);
            QCOMPARE(f.notify.replies.last().at(0), 'S');
        }
    }
};

QTEST_GUILESS_MAIN(TestBoardLink)
#include "tst_boardlink.moc"
