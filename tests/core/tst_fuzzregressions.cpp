// Replays every input kept in tests/fuzz-corpus through the fuzz targets' harness.
#include "fuzzharness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void replay_data();
    void replay();
};

void TestFuzzRegressions::initTestCase()
{
    FuzzHarness::initialise();
}

void TestFuzzRegressions::cleanupTestCase()
{
    FuzzHarness::releaseWorkArea();
}

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    const QString corpus = QFINDTESTDATA("../fuzz-corpus");
    QVERIFY2(!corpus.isEmpty(), "tests/fuzz-corpus not found");
    for (const QString& target : FuzzHarness::targetNames()) {
        const QFileInfoList inputs =
            QDir(corpus + QLatin1Char('/') + target).entryInfoList(QDir::Files, QDir::Name);
        QVERIFY2(!inputs.isEmpty(), qPrintable(target + QStringLiteral(": no inputs kept")));
        for (const QFileInfo& input : inputs)
            QTest::newRow(qPrintable(target + QLatin1Char('/') + input.fileName()))
                << target << input.absoluteFilePath();
    }
}

// Each input runs in a confined child process, as under the fuzzer: a violated invariant
// aborts the child after printing what went wrong, and the next input still runs.
void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    std::fflush(nullptr);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Without Landlock the replay still runs: the kept inputs are known, not generated.
        FuzzHarness::confineWrites();
        _exit(FuzzHarness::runTarget(target, input) ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(
        WIFEXITED(status) && WEXITSTATUS(status) == 0,
        qPrintable(
            QStringLiteral("%1 broke an invariant or crashed (see the message above)").arg(path)));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
