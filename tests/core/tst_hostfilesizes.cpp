// Sizes of many host files at once: what the file system says for each kind of name, in the
// order given, whether looked up on the calling thread or in parallel.
#include "drivers/hostfilesizes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
// Far more than the count from which the look-ups run in parallel.
constexpr int manyFiles = 2000;

// Objects built on threads other than the test's while counting is on.
std::atomic<bool> counting{false};
std::atomic<int> otherThreadAllocations{0};
std::thread::id testThread;

bool makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
} // namespace

void* operator new(std::size_t size)
{
    if (counting && std::this_thread::get_id() != testThread)
        ++otherThreadAllocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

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

    // Memory a pool thread allocates comes from a malloc arena of that thread's own, whose
    // pages glibc keeps: a large folder listed again and again made the process grow. The pool's
    // own hand-over may build a few objects per call, the look-ups none per file.
    void poolThreadsBuildNothingPerFile()
    {
        QStringList paths;
        for (int i = 0; i < manyFiles; ++i)
            paths << numbered(i);
        // The pool's threads start on the first call.
        hostFileSizes(paths);
        testThread = std::this_thread::get_id();
        otherThreadAllocations = 0;
        counting = true;
        const QVector<qint64> sizes = hostFileSizes(paths);
        counting = false;
        QCOMPARE(sizes.size(), manyFiles);
        QVERIFY2(otherThreadAllocations < manyFiles / 20,
                 qPrintable(QString::number(otherThreadAllocations) + " objects"));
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
