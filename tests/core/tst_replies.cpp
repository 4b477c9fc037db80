// Reply frames: what the engine builds reads back as the same reply, and a short or malformed
// frame reads without reaching past its end.
#include "engine/replies.h"

#include <QtTest>

using Replies::Reply;
Q_DECLARE_METATYPE(Reply::Kind)

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Reply::Kind>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("data");
        using K = Reply::Kind;
        QTest::newRow("open") << Replies::open(3) << K::Open << 3 << QByteArray();
        QTest::newRow("status text") << Replies::statusText("62,FILE NOT FOUND,00,00")
                                     << K::StatusText << 0 << QByteArray("62,FILE NOT FOUND,00,00");
        QTest::newRow("size keeps 16 bits")
            << Replies::fileSize(0x12345) << K::FileSize << 0x2345 << QByteArray();
        QTest::newRow("chunk") << Replies::chunk("ab\rc", false) << K::Chunk << 0
                               << QByteArray("ab\rc");
        QTest::newRow("last chunk") << Replies::chunk(QByteArray(254, 'x'), true) << K::LastChunk
                                    << 0 << QByteArray(254, 'x');
        QTest::newRow("load closed")
            << Replies::fileClosed(true, "GAME") << K::LoadClosed << 0 << QByteArray("GAME");
        // 127 two-byte characters and one more: the cut keeps whole characters only.
        QTest::newRow("save closed, long name cut on a character")
            << Replies::fileClosed(false, QString(128, QChar(0xE9))) << K::SaveClosed << 0
            << QString(127, QChar(0xE9)).toUtf8();
        QTest::newRow("nothing closed")
            << Replies::nothingClosed(9) << K::NothingClosed << 9 << QByteArray();
        QTest::newRow("listing line, 16-bit number")
            << Replies::listingLine(-1, "\"A\"") << K::ListingLine << 0xFFFF << QByteArray("\"A\"");
        QTest::newRow("listing line cut to its length byte")
            << Replies::listingLine(664, QString(300, 'y')) << K::ListingLine << 664
            << QByteArray(253, 'y');
        QTest::newRow("listing end") << Replies::listingEnd() << K::ListingEnd << 0 << QByteArray();

        QTest::newRow("empty") << QByteArray() << K::Unknown << 0 << QByteArray();
        QTest::newRow("unknown byte") << QByteArray("X\x05") << K::Unknown << 0 << QByteArray();
        QTest::newRow("open without its code") << QByteArray(">") << K::Open << 0 << QByteArray();
        QTest::newRow("chunk shorter than its count") << QByteArray("B\x09"
                                                                    "ab")
                                                      << K::Chunk << 0 << QByteArray("ab");
        QTest::newRow("listing line with a length below its number")
            << QByteArray("L\x01\x05\x00zz", 6) << K::ListingLine << 5 << QByteArray();
        QTest::newRow("size without its low byte")
            << QByteArray("S\x01") << K::FileSize << 0x100 << QByteArray();
    }
    void readsBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Reply::Kind, kind);
        QFETCH(int, value);
        QFETCH(QByteArray, data);
        const Reply reply = Replies::read(bytes);
        QCOMPARE(reply.kind, kind);
        QCOMPARE(reply.value, value);
        QCOMPARE(reply.data, data);
    }
};

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
