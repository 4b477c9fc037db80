// A scratch in the running program (korvent, or korvent-serve when KORVENT_PROGRAM names it):
// files go to the user's trash, or are deleted for good when the settings ask for that.
#include "boardsession.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

// Runs one scratch per data row against a fresh image folder, fake board and program, so no row
// sees the files or settings of another. The settings have to be stored before the program starts,
// and the handshake comes before the first command. The outcome is then checked three ways: the
// status the board reads, the files left in the folder and the content of the trash.
class TestKorventScratch : public QObject
{
    Q_OBJECT

private slots:
    void scratchFollowsTheSettings_data()
    {
        QTest::addColumn<QVariant>("forGood"); // invalid: the key is not in the store
        // Expects the same as the explicit false below: a missing key must mean the trash.
        QTest::newRow("default") << QVariant();
        QTest::newRow("to the trash") << QVariant(false);
        QTest::newRow("for good") << QVariant(true);
    }
    void scratchFollowsTheSettings()
    {
        QFETCH(QVariant, forGood);
        QTemporaryDir images;
        FakeBoard board;
        BoardSession session(board);
        KorventProcess program(programUnderTest(QStringLiteral(KORVENT_EXECUTABLE)));
        QVERIFY(writeHostFile(images.filePath("GAME.PRG"), "game"));
        QVERIFY(writeHostFile(images.filePath("KEEP.PRG"), "keep"));
        QVariantMap settings{{"portName", board.portName()},
                             {"imageDirectory", images.path()},
                             {"lastProgramVersion", KORVENT_VERSION}};
        // An invalid QVariant leaves the key out altogether, which is not the same store as one
        // holding false.
        if (forGood.isValid())
            settings.insert("scratchDeletesForGood", forGood);
        program.writeSettings(settings);
        QVERIFY2(program.startAndWaitForPort(board.portName()), program.output().constData());
        QVERIFY(session.handshake().startsWith("OK>"));

        session.command("S:GAME.PRG");
        QCOMPARE(session.readStatus(), 1);
        // The first 01 is the status code, the second the number of files scratched.
        QCOMPARE(session.statusText(1), QByteArray("01,FILES SCRATCHED,01,00"));
        // KEEP.PRG must survive, so a scratch that took more than the named file fails here.
        QCOMPARE(QDir(images.path()).entryList(QDir::Files), QStringList({"KEEP.PRG"}));
        const QString trashed = program.dataHome() + "/Trash/files/GAME.PRG";
        // An invalid QVariant converts to false, so the default row takes the trash branch too.
        if (forGood.toBool())
            QVERIFY(!QFile::exists(trashed));
        else
            QCOMPARE(readHostFile(trashed), QByteArray("game"));
        QVERIFY(program.terminate());
    }
};

QTEST_GUILESS_MAIN(TestKorventScratch)
#include "tst_korventscratch.moc"
