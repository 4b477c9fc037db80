// The host file writer: a new file never takes a name another file got during the save, and a
// full disk is told whatever the size of the save, with nothing of it left.
#include "drivers/dosstatus.h"
#include "drivers/hostsave.h"

#include "hostfiles.h"
#include "recordingnotify.h"
#include "smallfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {
QStringList present(const QDir& folder)
{
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

class TestHostSave : public QObject
{
    Q_OBJECT

private slots:
    // Another program creates the name while the new file is being written: the commit answers
    // 63 and leaves that file as it made it, with no staged copy beside it.
    void newFileNeverTakesANameThatAppeared()
    {
        LogCapture log;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("NEW.D64");
        HostSave save(QStringLiteral("TEST"));
        QCOMPARE(save.openNew(target), DosStatus::ok);
        QVERIFY(save.write(QByteArray(174848, 'n')));
        QVERIFY(!QFile::exists(target));
        QVERIFY(writeHostFile(target, "theirs"));

        QVERIFY(!save.commit(QStringLiteral("the folder")));
        QCOMPARE(save.status(), DosStatus::fileExists);
        QCOMPARE(readHostFile(target), QByteArray("theirs"));
        QCOMPARE(present(QDir(dir.path())), QStringList{"NEW.D64"});

        // With the name free the same save is named, and only its name is left.
        QVERIFY(QFile::remove(target));
        QCOMPARE(save.openNew(target), DosStatus::ok);
        QVERIFY(save.write("mine"));
        QVERIFY(save.commit(QStringLiteral("the folder")));
        QCOMPARE(readHostFile(target), QByteArray("mine"));
        QCOMPARE(present(QDir(dir.path())), QStringList{"NEW.D64"});
    }

    // A save that does not fit answers 72 also when it is small enough to sit in a buffer until
    // the commit; a replaced file keeps its contents and a new one leaves nothing.
    void fullDiskIsToldForEverySize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("small, new") << 5 << false;
        QTest::newRow("small, replacing") << 5 << true;
        QTest::newRow("large, new") << 100000 << false;
        QTest::newRow("large, replacing") << 100000 << true;
    }
    void fullDiskIsToldForEverySize()
    {
        QFETCH(int, size);
        QFETCH(bool, replacing);
        LogCapture log;
        SmallFolder small(256);
        if (!small.isMounted())
            QSKIP(qPrintable("needs a small file system: " + small.whyNot()));
        const QDir folder(small.path());
        const QString target = folder.filePath("FILE");
        if (replacing)
            QVERIFY(writeHostFile(target, "old"));
        QFile ballast(folder.filePath("BALLAST"));
        QVERIFY(ballast.open(QIODevice::WriteOnly));
        while (ballast.write(QByteArray(4096, 'b')) == 4096 && ballast.flush()) {
        }
        const QStringList before = present(folder);

        HostSave save(QStringLiteral("TEST"));
        QCOMPARE(replacing ? save.open(target) : save.openNew(target), DosStatus::ok);
        save.write(QByteArray(size, 's'));
        QVERIFY(!save.commit(QStringLiteral("the folder")));
        QCOMPARE(save.status(), DosStatus::diskFull);
        QCOMPARE(present(folder), before);
        if (replacing)
            QCOMPARE(readHostFile(target), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestHostSave)
#include "tst_hostsave.moc"
