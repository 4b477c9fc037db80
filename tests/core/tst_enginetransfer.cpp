// Engine transfers: size, read chunks, written data, close replies and the listing queue.
#include "drivers/petsciiname.h"
#include "enginefixture.h"

#include <QDir>
#include <QtTest>
#include <typeinfo>

using namespace TestSupport;

using ChunkList = QList<int>;
// The meta-type declaration lets a list of chunk sizes be a column of a data table. The alias
// gives the column type a short name.
Q_DECLARE_METATYPE(ChunkList)

class TestEngineTransfer : public QObject
{
    Q_OBJECT

    // Reads one chunk and checks its marker and data against the host file.
    static void expectChunk(EngineFixture& f, quint16 request, const QByteArray& expectedData,
                            bool last)
    {
        // The request leaves its reply with the notify object, and taking the replies empties it
        // for the next chunk. A failed QCOMPARE returns from this helper only: the test is marked
        // as failed, but its loop goes on.
        f.engine.processReadFileRequest(request);
        const QByteArray reply = f.notify.takeReplies();
        // The marker is 'E' for the chunk that ends the file and 'B' for the others, followed by
        // the count as one byte, so 254 is sent as 0xfe.
        QCOMPARE(reply.left(2),
                 QByteArray(1, last ? 'E' : 'B') + static_cast<char>(expectedData.size()));
        QCOMPARE(reply.mid(2), expectedData);
    }

private slots:
    void readChunks_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("chunkRequest"); // 0: 'R', else 'N' with this size
        QTest::addColumn<ChunkList>("chunks");
        QTest::newRow("1 byte") << 1 << 0 << ChunkList{1};
        QTest::newRow("254 bytes") << 254 << 0 << ChunkList{254};
        // A file that fills one chunk exactly has that chunk marked as the last; no empty one
        // follows it.
        QTest::newRow("255 bytes") << 255 << 0 << ChunkList{254, 1};
        QTest::newRow("600 bytes") << 600 << 0 << ChunkList{254, 254, 92};
        // The size in an 'N' includes the marker and the count, so 64 leaves 62 bytes for data,
        // and 130 bytes split into 62, 62 and 6. Plain 'R' chunks carry 254.
        QTest::newRow("N 64") << 130 << 64 << ChunkList{62, 62, 6};
        QTest::newRow("N 0 is R") << 300 << 0 << ChunkList{254, 46};
        // Three is the smallest size with room for data: one byte per chunk.
        QTest::newRow("N 3") << 2 << 3 << ChunkList{1, 1};
        QTest::newRow("N 255") << 300 << 255 << ChunkList{253, 47};
    }
    void readChunks()
    {
        QFETCH(int, fileSize);
        QFETCH(int, chunkRequest);
        QFETCH(ChunkList, chunks);
        EngineFixture f;
        const QByteArray contents = f.writeFile("PROGRAM", patternBytes(fileSize));
        f.open(0, "PROGRAM");
        // The open has reported its own event; clearing it leaves the progress events to be
        // compared alone.
        f.notify.events.clear();
        int offset = 0;
        QStringList progress;
        for (int i = 0; i < chunks.size(); ++i) {
            // The chunk size of an 'N' stays in force for the 'R' requests that follow.
            const quint16 request = i == 0 ? static_cast<quint16>(chunkRequest) : 0;
            expectChunk(f, request, contents.mid(offset, chunks[i]), i == chunks.size() - 1);
            offset += chunks[i];
            progress << QStringLiteral("bytesRead %1").arg(chunks[i]);
        }
        // Makes sure the row itself is sound: its chunks have to add up to the size of the file.
        QCOMPARE(offset, fileSize);
        QCOMPARE(f.notify.events, progress);
    }

    // The size is reported truthfully as 0, yet the first read still gets a chunk: 'E', a count of
    // 1 and a zero byte. Code on the board's side of this exchange must not expect a chunk without
    // data.
    void emptyFileStillSendsOneByte()
    {
        EngineFixture f;
        f.writeFile("EMPTY", QByteArray());
        f.open(0, "EMPTY");
        f.engine.processGetOpenFileSize();
        QCOMPARE(f.notify.takeReplies(), QByteArray("S\x00\x00", 3));
        expectChunk(f, 0, QByteArray(1, '\0'), true);
    }

    // Another program changes the host file after the open: the load ends at the size the open
    // told the board, or earlier where the file now ends, with only the bytes read.
    void hostFileChangedAfterTheOpen_data()
    {
        QTest::addColumn<int>("openedSize");
        QTest::addColumn<int>("changedSize");
        QTest::addColumn<ChunkList>("chunks");
        // The file now has 900 bytes, but the board was told 300, so the load ends after 254 + 46.
        QTest::newRow("grown") << 300 << 900 << ChunkList{254, 46};
        QTest::newRow("grown, a chunk's size at the open") << 254 << 600 << ChunkList{254};
        // The file ends early at 400, so the second chunk holds 146 bytes and is marked as the
        // last, with nothing padded up to the old size.
        QTest::newRow("shrunk") << 600 << 400 << ChunkList{254, 146};
        // The new end falls exactly on the end of a chunk. That chunk must already carry the 'E',
        // so the end has to be noticed before the board asks again.
        QTest::newRow("shrunk to a chunk's size") << 600 << 254 << ChunkList{254};
    }
    void hostFileChangedAfterTheOpen()
    {
        QFETCH(int, openedSize);
        QFETCH(int, changedSize);
        QFETCH(ChunkList, chunks);
        EngineFixture f;
        // Both versions are cut from one pattern, so the bytes they share are equal and one array
        // serves for checking either case.
        const QByteArray contents = patternBytes(qMax(openedSize, changedSize));
        f.writeFile("PROGRAM", contents.left(openedSize));
        f.open(0, "PROGRAM");
        // The file is rewritten while the engine has it open, before any size or data is asked
        // for.
        f.writeFile("PROGRAM", contents.left(changedSize));
        f.engine.processGetOpenFileSize();
        // The size is that of the moment of opening: 600 is 0x0258 and gives 02 58, even when the
        // file has shrunk since.
        QCOMPARE(f.notify.takeReplies(),
                 QByteArray("S") + char(openedSize >> 8) + char(openedSize & 0xff));
        int offset = 0;
        for (int i = 0; i < chunks.size(); ++i) {
            expectChunk(f, 0, contents.mid(offset, chunks[i]), i == chunks.size() - 1);
            offset += chunks[i];
        }
        f.notify.events.clear();
        f.engine.processCloseFile();
        QCOMPARE(f.notify.events, QStringList{"fileClosed PROGRAM"});
        // A load cut short by the change tells the user why.
        const QString cutShort = QStringLiteral("%1 ended after %2 of the %3 bytes it had when "
                                                "opened: it changed meanwhile.")
                                     .arg(f.path("PROGRAM"))
                                     .arg(changedSize)
                                     .arg(openedSize);
        // The comparison works both ways: a shrunken file must be logged, and a grown one must not
        // be.
        QCOMPARE(f.log.contains("NATIVEFS", Logging::warning, cutShort), changedSize < openedSize);
    }

    void chunkSizeWithoutRoomForDataKeepsTheLastOne()
    {
        EngineFixture f;
        f.writeFile("PROGRAM", "abcdefgh");
        f.open(0, "PROGRAM");
        // Five bytes less the marker and the count leave three for data. The later request for 2
        // would leave none, so it is answered as if it had not named a size, and the last chunk
        // holds the two bytes that remain.
        expectChunk(f, 5, "abc", false);
        expectChunk(f, 2, "def", false); // 5 stays in force
        expectChunk(f, 0, "gh", true);
    }

    void sizeIsSixteenBitBigEndian_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("4660") << 4660 << QByteArray("S\x12\x34", 3);
        QTest::newRow("255") << 255 << QByteArray("S\x00\xff", 3);
        // 70000 is 0x11170; two bytes can hold 0x1170, so the reply is short of the real size. The
        // log line checked below still gives the full number.
        QTest::newRow("70000 keeps the low 16 bits") << 70000 << QByteArray("S\x11\x70", 3);
    }
    void sizeIsSixteenBitBigEndian()
    {
        QFETCH(int, fileSize);
        QFETCH(QByteArray, reply);
        EngineFixture f;
        f.writeFile("PROGRAM", QByteArray(fileSize, 'x'));
        f.open(0, "PROGRAM");
        f.engine.processGetOpenFileSize();
        QCOMPARE(f.notify.takeReplies(), reply);
        QVERIFY(f.log.contains(
            "IFACE", Logging::debug,
            QStringLiteral("GetOpenFileSize: Returning file size: %1").arg(fileSize)));
    }

    void saveStoresEveryByte()
    {
        EngineFixture f;
        const QByteArray data = patternBytes(700);
        f.open(1, "NEW");
        f.notify.events.clear();
        // The writes carry 253, 0 and 447 bytes, 700 together. The empty one is reported as 0
        // bytes and must not disturb the data on either side of it.
        f.engine.processWriteFileRequest(data.left(253));
        f.engine.processWriteFileRequest(QByteArray());
        f.engine.processWriteFileRequest(data.mid(253));
        // Written data is not acknowledged; the first reply of a save after its open is the one to
        // the close.
        QVERIFY(f.notify.replies.isEmpty());
        f.engine.processCloseFile();
        // The file gets the extension of its type.
        QCOMPARE(f.notify.takeReplies(), QByteArray("n\x07NEW.PRG", 9));
        QCOMPARE(f.readFile("NEW.PRG"), data);
        QCOMPARE(f.notify.events, QStringList({"bytesWritten 253", "bytesWritten 0",
                                               "bytesWritten 447", "fileClosed NEW.PRG"}));
        QCOMPARE(f.engine.status(), 0);
    }

    // A byte the driver refuses is a write error the computer can read, and an error record.
    void refusedWriteIsReported()
    {
        EngineFixture f;
        f.writeFile("PROGRAM", "abc");
        f.open(0, "PROGRAM"); // open for reading: the driver refuses every byte
        f.engine.processWriteFileRequest("xy");
        // The write itself gets no reply that could tell of the failure, so it is kept as status
        // 25.
        QCOMPARE(f.engine.status(), 25);
        QVERIFY(f.log.contains("IFACE", Logging::error,
                               "Write error: 2 of 2 byte(s) could not be stored in PROGRAM."));
        QCOMPARE(f.readFile("PROGRAM"), QByteArray("abc"));
        f.engine.processCloseFile();
        // 0x19 is 25: closing the file has not wiped the error, and the computer can still fetch
        // it afterwards.
        QCOMPARE(f.open(15, QByteArray()), QByteArray(">\x19\r", 3));
    }

    void closeReplies_data()
    {
        QTest::addColumn<QByteArray>("openName");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closedNotified");
        // The first letter tells what was closed: 'N' a load, 'n' a save, each with the length and
        // the name. 'C' means that no file was open, and the device number takes the place of the
        // length.
        QTest::newRow("after a read") << QByteArray("GAME") << 0 << QByteArray("N\x04GAME") << true;
        QTest::newRow("after a save")
            << QByteArray("NEW") << 1 << QByteArray("n\x07NEW.PRG") << true;
        // A replaced file keeps the name it has, here without an extension, whereas the new file
        // in the row above is given .PRG.
        QTest::newRow("after a replace")
            << QByteArray("@GAME") << 1 << QByteArray("n\x04GAME") << true;
        QTest::newRow("after a listing") << QByteArray("$") << 0 << QByteArray("C\x09") << false;
        QTest::newRow("after a failed load")
            << QByteArray("NOPE") << 0 << QByteArray("C\x09") << false;
        QTest::newRow("after a failed save")
            << QByteArray("GAME") << 1 << QByteArray("C\x09") << false;
        QTest::newRow("after a status read") << QByteArray() << 15 << QByteArray("C\x09") << false;
    }
    void closeReplies()
    {
        QFETCH(QByteArray, openName);
        QFETCH(int, channel);
        QFETCH(QByteArray, reply);
        QFETCH(bool, closedNotified);
        EngineFixture f;
        // A number other than the usual 8 shows that the reply takes the device from the notify
        // target.
        f.notify.device = 9;
        f.writeFile("GAME", "\x01\x08");
        f.open(static_cast<quint8>(channel), openName);
        f.notify.events.clear();
        f.engine.processCloseFile();
        QCOMPARE(f.notify.takeReplies(), reply);
        // The name begins behind the letter and the length byte, so the event must carry the same
        // name that the board was sent.
        QCOMPARE(f.notify.events.contains(QStringLiteral("fileClosed ") + reply.mid(2)),
                 closedNotified);
        QCOMPARE(f.engine.transferState(), FileTransfer::State::None);
        f.engine.processCloseFile(); // a second close has nothing to close
        QCOMPARE(f.notify.takeReplies(), QByteArray("C\x09"));
    }

    void closeWithoutTargetUsesDevice8()
    {
        EngineFixture f;
        f.writeFile("GAME", "x");
        f.open(0, "GAME");
        f.engine.setFileOpsNotify(nullptr);
        // With no target there is nowhere to send the reply, but the transfer has to end all the
        // same. The close after the target is back then finds nothing open and answers 'C'.
        f.engine.processCloseFile();
        QCOMPARE(f.engine.transferState(), FileTransfer::State::None);
        f.engine.setFileOpsNotify(&f.notify);
        f.engine.processCloseFile();
        QCOMPARE(f.notify.takeReplies(), QByteArray("C\x08"));
    }

    // The length byte cannot count more than 255 name bytes: the name is cut on a character.
    void longCloseNameIsCut()
    {
        EngineFixture f;
        // 201 letters and the slash take 202 bytes. Another 17 characters of three bytes make 253;
        // an eighteenth would need 256, more than the length byte can count.
        const QString folder(201, QLatin1Char('a'));
        f.makeFolder(folder);
        const QString name = folder + QLatin1Char('/') + QString(60, QChar(0xE9));
        f.open(1, name.toLatin1());
        QCOMPARE(f.engine.status(), 0);
        f.engine.processCloseFile();
        const QByteArray reply = f.notify.takeReplies();
        QCOMPARE(reply.at(0), 'n');
        // 202 + 17 of the three-byte characters the host name holds for 0xE9.
        const QByteArray saved =
            (folder + QLatin1Char('/') + PetsciiName::toHost(QByteArray(60, '\xE9')) + ".PRG")
                .toUtf8();
        QCOMPARE(static_cast<uchar>(reply.at(1)), 253);
        // The cut is measured in UTF-8 bytes, and 253 rather than 255 shows that no character has
        // been split.
        QCOMPARE(reply.mid(2), saved.left(253));
    }

    void folderListing()
    {
        EngineFixture f;
        f.writeFile("A.PRG", QByteArray(2048, 'a'));
        f.writeFile("B.PRG", "b");
        // No filter is set, so both files are listed.
        f.engine.setImageFilters(QString(), false);
        QCOMPARE(f.open(0, "$"), QByteArray(">\x03\r", 3));
        QCOMPARE(f.engine.status(), 0);
        QStringList lines;
        // Four frames are expected: the header, the two files and the line of free blocks.
        for (int i = 0; i < 4; ++i) {
            f.engine.processLineRequest();
            const QByteArray frame = f.notify.takeReplies();
            QCOMPARE(frame.at(0), 'L');
            // The count leaves out the 'L' and itself, hence the 2.
            QCOMPARE(static_cast<uchar>(frame.at(1)), frame.size() - 2);
            lines << QStringLiteral("%1 %2")
                         .arg(static_cast<uchar>(frame.at(2)) | static_cast<uchar>(frame.at(3))
                                                                    << 8)
                         .arg(QString::fromLatin1(frame.mid(4)));
        }
        // 2048 bytes are 8 blocks of 254 and 16 bytes more, so 9 blocks; the single byte of B
        // still takes one. Of the four blanks after the number, one comes from the format string
        // above.
        QCOMPARE(lines.value(1), QStringLiteral("9    \"A\"                PRG  "));
        QCOMPARE(lines.value(2), QStringLiteral("1    \"B\"                PRG  "));
        QVERIFY(lines.value(3).endsWith(QStringLiteral(" BLOCKS FREE.             ")));
        // The end mark is repeated for as long as the board goes on asking; the listing does not
        // close by itself.
        for (int i = 0; i < 2; ++i) {
            f.engine.processLineRequest();
            QCOMPARE(f.notify.takeReplies(), QByteArray("l"));
        }
        QVERIFY(
            f.log.contains("IFACE", Logging::debug, "Last directory line written to the board."));
    }

    void newListingDropsOldFrames()
    {
        EngineFixture f;
        f.writeFile("A.PRG", "a");
        f.open(0, "$");
        f.engine.processLineRequest(); // header
        f.notify.replies.clear();
        f.open(0, "$");
        f.engine.processLineRequest();
        // The header has line number 0 and begins with 0x12, the reverse-on code. A frame left
        // over from the first listing would be the line of A.PRG, with number 1 for its one block.
        QCOMPARE(f.notify.takeReplies().mid(2, 3), QByteArray("\x00\x00\x12", 3));
    }

    // The board's reset in the middle of a listing: the drive answers line requests as a fresh
    // one does, with the end mark, and no line of the listing it had.
    void resetDropsAnUnreadListing()
    {
        EngineFixture f;
        f.writeFile("A.PRG", "a");
        f.open(0, "$");
        f.engine.processLineRequest(); // header
        f.notify.replies.clear();
        // The reset puts the drive back to an open but empty media information, so the request is
        // answered with the end mark. After a close, by contrast, no listing is open and the
        // request gets no answer at all.
        f.engine.reset(false);
        f.engine.processLineRequest();
        QCOMPARE(f.notify.takeReplies(), QByteArray("l"));
    }

    void lineRequestWithoutListing()
    {
        EngineFixture f;
        f.open(0, "$");
        // Closing ends the listing with its lines unread; the request that follows is only noted
        // in the log.
        f.engine.processCloseFile();
        f.notify.replies.clear();
        f.engine.processLineRequest();
        QVERIFY(f.notify.replies.isEmpty());
        QVERIFY(f.log.contains("IFACE", Logging::debug,
                               "Listing line asked for while no listing is open: not answered."));
    }

    void mediaInfo()
    {
        EngineFixture f;
        QCOMPARE(f.open(0, "!!"), QByteArray(">\x01\r", 3));
        QList<int> numbers;
        for (int i = 0; i < 3; ++i) {
            f.engine.processLineRequest();
            // Byte 2 of the frame is the low byte of the line number, enough for numbers this
            // small. The three lines are counted up from 0, and the next request gets the end
            // mark.
            numbers << f.notify.takeReplies().at(2);
        }
        QCOMPARE(numbers, QList<int>({0, 1, 2}));
        f.engine.processLineRequest();
        QCOMPARE(f.notify.takeReplies(), QByteArray("l"));
    }
};

// As these tests call the engine directly, a core application without a display is all they need.
QTEST_GUILESS_MAIN(TestEngineTransfer)
#include "tst_enginetransfer.moc"
