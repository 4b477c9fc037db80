// The listing writer: entry lines of every count and flag, and the same columns and blocks on
// every medium the engine serves.
#include "drivers/directory.h"
#include "drivers/listingwriter.h"
#include "enginefixture.h"
#include "externaltool.h"
#include "t64builder.h"

#include <QFile>
#include <QtTest>

using namespace TestSupport;

Q_DECLARE_METATYPE(DirectoryEntry)

namespace {

// The engine's listing of the medium the open made current, as (number, text) lines.
QList<QPair<int, QByteArray>> listingAfter(EngineFixture& f, const QByteArray& openName)
{
    QList<QPair<int, QByteArray>> lines;
    if (f.open(0, openName) != QByteArray(">\x03\r", 3))
        return lines;
    for (int i = 0; i < 100; ++i) {
        f.engine.processLineRequest();
        const QByteArray frame = f.notify.takeReplies();
        if (frame.size() < 4 || frame.at(0) != 'L')
            break;
        lines.append({quint8(frame.at(2)) | quint8(frame.at(3)) << 8, frame.mid(4)});
    }
    return lines;
}

// A sparse host file of the size given, without using the disk.
bool makeHostFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

class TestListingWriter : public QObject
{
    Q_OBJECT

private slots:
    void entryText_data()
    {
        QTest::addColumn<DirectoryEntry>("entry");
        QTest::addColumn<QByteArray>("text");
        const auto prg = [](quint16 blocks) {
            DirectoryEntry entry;
            entry.name = "X";
            entry.blocks = blocks;
            return entry;
        };
        const QByteArray tail = QByteArray(15, ' ') + " PRG  ";
        // One blank stays before the quote whatever the count; up to three digits the quote
        // stays in one column.
        QTest::newRow("0") << prg(0) << "   \"X\"" + tail;
        QTest::newRow("9") << prg(9) << "   \"X\"" + tail;
        QTest::newRow("10") << prg(10) << "  \"X\"" + tail;
        QTest::newRow("999") << prg(999) << " \"X\"" + tail;
        QTest::newRow("1000") << prg(1000) << " \"X\"" + tail;
        QTest::newRow("65535") << prg(65535) << " \"X\"" + tail;

        DirectoryEntry flags = prg(1);
        flags.type = CbmFileType::Seq;
        flags.closed = false;
        flags.locked = true;
        QTest::newRow("splat and lock") << flags << "   \"X\"" + QByteArray(15, ' ') + "*SEQ< ";
        DirectoryEntry folder = prg(0);
        folder.type = CbmFileType::None;
        folder.otherType = "DIR";
        QTest::newRow("type no CBM type names")
            << folder << "   \"X\"" + QByteArray(15, ' ') + " DIR  ";
        // What a shifted space ends shows after the quote, its shifted spaces as blanks.
        DirectoryEntry stored = prg(1);
        stored.name = "AB\xA0"
                      "C\xA0\xA0";
        QTest::newRow("stored name after a shifted space")
            << stored << "   \"AB\"C  " + QByteArray(11, ' ') + " PRG  ";
        DirectoryEntry longName = prg(1);
        longName.name = "ABCDEFGHIJKLMNOPQRST";
        QTest::newRow("longer than 16, no fill")
            << longName << QByteArray("   \"ABCDEFGHIJKLMNOPQRST\" PRG  ");
    }
    void entryText()
    {
        QFETCH(DirectoryEntry, entry);
        QFETCH(QByteArray, text);
        QCOMPARE(ListingWriter::entryText(entry), text);
    }

    void linesAndScreenText()
    {
        Directory directory;
        directory.name = "DISK\xA0\xA0";
        directory.id = "\xA0"
                       "AB\xA0"
                       "2A";
        directory.entries = {DirectoryEntry{"ONE", CbmFileType::Prg, {}, true, false, 3}};
        directory.blocksFree = 40000;
        directory.endText = ListingWriter::blocksFreeText;
        const DirectoryLines lines = ListingWriter::lines(directory);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).number, quint16(0));
        QCOMPARE(lines.at(0).text, QByteArray("\x12\"DISK  \" AB 2A"));
        QCOMPARE(lines.at(2).number, quint16(40000));
        QCOMPARE(lines.at(2).text, QByteArray("BLOCKS FREE.             "));

        // The computer shows the number unsigned, and a zero byte ends its line.
        QCOMPARE(ListingWriter::screenText(lines.at(2)),
                 QStringLiteral("40000 BLOCKS FREE.             "));
        QCOMPARE(ListingWriter::screenText({7, QByteArray("AB\0CD", 5)}), QStringLiteral("7 AB"));

        // A medium that cannot be read lists its one line.
        directory.failure = "M2I FILE ERROR";
        QCOMPARE(ListingWriter::lines(directory).size(), 1);
        QCOMPARE(ListingWriter::lines(directory).at(0).text, directory.failure);
    }

    // A file of 1, 10, 100, 1000 and 10000 blocks on each medium that can hold it: the count a
    // 1541 gives it (254 data bytes a block), and the opening quote where a disk puts it.
    void everyMediumListsBlocksInOneColumn_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<int>("blocks");
        for (int blocks : {1, 10, 100, 1000, 10000}) {
            const QByteArray count = QByteArray::number(blocks);
            QTest::newRow("folder, " + count) << "folder" << blocks;
            QTest::newRow("M2I, " + count) << "m2i" << blocks;
            if (blocks <= 100) {
                QTest::newRow("T64, " + count) << "t64" << blocks;
                QTest::newRow("D64, " + count) << "d64" << blocks;
            }
            if (blocks == 1000)
                QTest::newRow("D81, " + count) << "d81" << blocks;
        }
    }
    void everyMediumListsBlocksInOneColumn()
    {
        QFETCH(QString, medium);
        QFETCH(int, blocks);
        EngineFixture f;
        f.engine.setImageFilters(QString(), false);
        const qint64 size = qint64(blocks) * 254;
        QByteArray openName = "$";
        if (medium == "folder") {
            QVERIFY(makeHostFile(f.path("FILE.PRG"), size));
        } else if (medium == "m2i") {
            QVERIFY(makeHostFile(f.path("FILE.PRG"), size));
            f.writeFile("INDEX.M2I", "INDEX\nP:FILE.PRG:FILE\n");
            openName = "INDEX.M2I";
        } else if (medium == "t64") {
            T64Builder tape;
            tape.files = {{"FILE", 0x0801, QByteArray(int(size) - 2, 'x')}};
            f.writeFile("TAPE.T64", tape.build());
            openName = "TAPE.T64";
        } else {
            QVERIFY(makeHostFile(f.path("file.prg"), size));
            openName = "DISK." + medium.toUpper().toLatin1();
            const ToolResult made = runTool(
                QStringLiteral("cc1541"),
                {"-q", "-n", "disk", "-f", "file", "-w", "file.prg", "disk." + medium}, f.path());
            QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
            QVERIFY(QFile::rename(f.path("disk." + medium), f.path(openName)));
        }

        const QList<QPair<int, QByteArray>> lines = listingAfter(f, openName);
        QVERIFY(lines.size() >= 3);
        const QPair<int, QByteArray>& entry = lines.at(1);
        QCOMPARE(entry.first, blocks);
        // The computer prints the number and a blank; then a blank for each digit short of
        // three, and always one.
        const QByteArray printed = QByteArray::number(entry.first) + ' ' + entry.second;
        const int digits = QByteArray::number(blocks).size();
        QCOMPARE(printed.indexOf('"'), digits + 1 + qMax(1, 4 - digits));
        QVERIFY(entry.second.endsWith(" PRG  "));
    }
};

QTEST_GUILESS_MAIN(TestListingWriter)
#include "tst_listingwriter.moc"
