// LOAD of a cbmconvert-made P00 and SAVE then LOAD on an M2I index, through the drive engine.
#include "engine/driveengine.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "recordingnotify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readHostFile;
using TestSupport::writeHostFile;

namespace {

// Runs the drive engine on files in a temporary host folder and compares its replies, and the
// files it leaves, with the expected bytes. One test loads a program wrapped by cbmconvert, the
// other saves to an index file and loads the program back. Both attach a recording notify first,
// then send a request and take the replies before sending the next, so that each check sees the
// answer to its own step.
QByteArray programBytes(int length)
{
    QByteArray bytes("\x01\x08", 2);
    // The odd step takes the pattern through all 256 byte values, CR and NUL among them, before it
    // repeats.
    for (int i = 0; bytes.size() < length; ++i)
        bytes.append(static_cast<char>(i * 13 + 5));
    return bytes;
}

// Pulls the open file in chunks, as the board does, until the chunk marked as the last one.
QByteArray loadThroughEngine(DriveEngine& engine, TestSupport::RecordingNotify& notify)
{
    QByteArray delivered;
    // The bound turns a load that never ends into a failed comparison instead of a hang.
    for (int chunk = 0; chunk < 10000; ++chunk) {
        engine.processReadFileRequest(256);
        const QByteArray reply = notify.takeReplies();
        // A chunk is its mark, a count and that many bytes. The count is read as uchar because one
        // above 127 would be negative as a char. The returned text cannot equal the program, so
        // the caller's comparison fails and shows it.
        if (reply.size() < 2 || reply.size() != 2 + static_cast<uchar>(reply.at(1)))
            return "malformed chunk: " + reply.toHex();
        delivered += reply.mid(2);
        if (reply.at(0) == 'E')
            return delivered;
    }
    return "no last chunk";
}

// An open is answered with '>', the code and a CR.
QByteArray openReply(int code)
{
    return QByteArray(1, '>') + static_cast<char>(code) + '\r';
}

} // namespace

class TestContainerIndexEngine : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, but the folder is one for the whole class: files of the first test
    // are still there in the second.
    void init() { QVERIFY(m_dir.isValid()); }

    void loadOfP00DeliversTheContainedProgram()
    {
        const QByteArray program = programBytes(700);
        QVERIFY(writeHostFile(m_dir.filePath("game.prg"), program));
        const auto tool =
            TestSupport::runTool("cbmconvert", {"-P", "-n", "game.prg"}, m_dir.path());
        QVERIFY2(tool.started && tool.exitCode == 0, qPrintable(tool.output));
        QVERIFY(QFile::exists(m_dir.filePath("game.p00")));

        TestSupport::RecordingNotify notify;
        DriveEngine engine;
        QVERIFY(engine.setImageDirectory(m_dir.path()));
        engine.setFileOpsNotify(&notify);
        // Empties the record, so the next check sees the open's reply alone.
        notify.takeReplies();
        engine.processOpenCommand(0, "game.p00", false);
        QCOMPARE(notify.takeReplies(), openReply(int(OpenOutcome::File)));
        engine.processGetOpenFileSize();
        // The size reply counts the host file with its 26 header bytes: 26 + 700 = 726, sent as
        // 0x02 0xD6. The load below delivers just the 700.
        const int hostSize = 26 + program.size();
        QCOMPARE(notify.takeReplies(),
                 QByteArray("S") + char(hostSize >> 8) + char(hostSize & 0xFF));
        QCOMPARE(loadThroughEngine(engine, notify), program);
        engine.processCloseFile();
        QCOMPARE(notify.takeReplies().left(1), QByteArray("N"));
        QCOMPARE(engine.activeDriver()->extensionsJoined(), QString());
    }

    void saveOnM2IThenLoadGivesBackTheBytes()
    {
        // An index with its title line and no entries.
        QVERIFY(writeHostFile(m_dir.filePath("DISK.M2I"), "DISK\r\n"));
        TestSupport::RecordingNotify notify;
        DriveEngine engine;
        QVERIFY(engine.setImageDirectory(m_dir.path()));
        engine.setFileOpsNotify(&notify);
        // Opening the index as a file makes it the active medium, on which the save below lands.
        engine.processOpenCommand(0, "DISK.M2I", false);
        QCOMPARE(notify.takeReplies(), openReply(int(OpenOutcome::Directory)));
        QCOMPARE(engine.activeDriver()->extensionsJoined(), QStringLiteral("M2I"));

        const QByteArray program = programBytes(600);
        engine.processOpenCommand(1, "NEW", false);
        QCOMPARE(notify.takeReplies(), openReply(0));
        // Two writes of 254 and 346 bytes must join without a gap.
        engine.processWriteFileRequest(program.left(254));
        engine.processWriteFileRequest(program.mid(254));
        engine.processCloseFile();
        // A closed save answers with a small n, a closed load with a capital N.
        QCOMPARE(notify.takeReplies(), QByteArray("n\x03NEW", 5));
        QCOMPARE(engine.status(), 0);
        // The program lies in a host file of its own next to the index.
        QCOMPARE(readHostFile(m_dir.filePath("NEW")), program);

        engine.processOpenCommand(0, "NEW", false);
        QCOMPARE(notify.takeReplies(), openReply(int(OpenOutcome::File)));
        QCOMPARE(loadThroughEngine(engine, notify), program);
        engine.processCloseFile();
        QCOMPARE(notify.takeReplies(), QByteArray("N\x03NEW", 5));
        QCOMPARE(engine.activeDriver()->extensionsJoined(), QStringLiteral("M2I"));

        // A hostile name is refused and the next request is still served.
        engine.processOpenCommand(1, "../ESCAPE", false);
        QCOMPARE(notify.takeReplies(), openReply(30));
        // The refused save must leave nothing outside the folder.
        QVERIFY(!QFile::exists(QDir(m_dir.path()).filePath("../ESCAPE")));
        engine.processOpenCommand(0, "NEW", false);
        QCOMPARE(notify.takeReplies(), openReply(int(OpenOutcome::File)));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestContainerIndexEngine)
#include "tst_containerindexengine.moc"
