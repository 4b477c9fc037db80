// Sizes of many host files at once: what the file system says for each kind of name, in the
// order given, whether looked up on the calling thread or in parallel.
#include "drivers/hostfilesizes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// More than the count from which the look-ups run in parallel.
constexpr int manyFiles = 100;

bool makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
} // namespace

class TestHostFileSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (int i = 0; i < manyFiles; ++i)
            QVERIFY(makeFile(numbered(i), i));
        QVERIFY(makeFile(folder.filePath("GAME.PRG"), 300));
        QVERIFY(makeFile(folder.filePath("EMPTY.PRG"), 0));
        QVERIFY(makeFile(folder.filePath(QStringLiteral("Spiel \u00e4\u00df.prg")), 77));
        QVERIFY(makeFile(folder.filePath("BIG.D81"), qint64(5) << 32));
        QVERIFY(QDir(folder.path()).mkdir("SUB"));
        QVERIFY(QFile::link(folder.filePath("GAME.PRG"), folder.filePath("LINK.PRG")));
        QVERIFY(QFile::link(folder.filePath("GONE.PRG"), folder.filePath("DANGLING.PRG")));
    }

    void sizeOfEachKindOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("file") << "GAME.PRG" << qint64(300);
        QTest::newRow("empty file") << "EMPTY.PRG" << qint64(0);
        QTest::newRow("missing") << "NONE.PRG" << qint64(0);
        QTest::newRow("name outside ASCII")
            << QStringLiteral("Spiel \u00e4\u00df.prg") << qint64(77);
        QTest::newRow("beyond 4 GiB") << "BIG.D81" << (qint64(5) << 32);
        QTest::newRow("link to a file") << "LINK.PRG" << qint64(300);
        QTest::newRow("dangling link") << "DANGLING.PRG" << qint64(0);
        // What the file system keeps as a folder's size differs between file systems.
        QTest::newRow("folder, as QFileInfo tells it") << "SUB" << qint64(-1);
        // The system call would see only "GAME.PRG".
        QTest::newRow("NUL inside") << QString::fromLatin1("GAME.PRG\0X", 10) << qint64(0);
        QTest::newRow("empty name") << "" << qint64(0);
    }
    void sizeOfEachKindOfName()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const QString path = name.isEmpty() ? name : folder.filePath(name);
        if (size < 0)
            size = QFileInfo(path).size();
        QCOMPARE(hostFileSizes({path}), QVector<qint64>{size});

        // Among many others, where the look-ups run in parallel: each size in its place.
        QStringList paths;
        QVector<qint64> expected;
        for (int i = 0; i < manyFiles; ++i) {
            paths << numbered(i);
            expected << i;
        }
        paths.insert(manyFiles / 2, path);
        expected.insert(manyFiles / 2, size);
        QCOMPARE(hostFileSizes(paths), expected);
    }

    // The listing passes names relative to the folder it lists, the process's current one.
    void relativeNamesAreLookedUpInTheCurrentFolder()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const QVector<qint64> sizes = hostFileSizes({"GAME.PRG", "NONE.PRG"});
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(sizes, (QVector<qint64>{300, 0}));
    }

private:
    QString numbered(int i) const
    {
        return folder.filePath(QStringLiteral("N%1.PRG").arg(i, 3, 10, QLatin1Char('0')));
    }

    QTemporaryDir folder;
};

QTEST_GUILESS_MAIN(TestHostFileSizes)
#include "tst_hostfilesizes.moc"
