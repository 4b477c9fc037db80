// Replays every input kept in tests/fuzz-corpus through the fuzz targets' harness.
#include "fuzzharness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replay_data();
    void replay();
};

void TestFuzzRegressions::initTestCase()
{
    // Without Landlock the replay still runs: the kept inputs are known, not generated.
    FuzzHarness::initialise();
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

// A violated invariant aborts inside the harness after printing what went wrong.
void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(FuzzHarness::runTarget(target, file.readAll()), qPrintable(target));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
