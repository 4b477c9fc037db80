// Generates the benchmark data: host files, disk and tape images and index files.
#include "benchdata.h"

#include "externaltool.h"
#include "hostfiles.h"
#include "t64builder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

using TestSupport::writeHostFile;

namespace {
// Fills a temporary folder with the files the benchmarks read. The first call of instance() runs
// the constructor, which creates the subfolders and then one group of fixtures after another.
// Problems are not thrown: fail() records them in a shared text that error() hands out, so a
// caller has to check it before using the data. Disk images with real content come from the
// external tool cc1541, tapes from T64Builder, and index files are put together here.
constexpr qint64 d64Size = 174848;

// Position-dependent bytes, so that a transfer that skips or repeats bytes is not invisible.
QByteArray gameBytes(int size)
{
    QByteArray bytes(size, '\0');
    // 13 is odd, so i * 13 alone would repeat every 256 bytes, and a lost block of that size would
    // go unseen. The i / 251 term shifts the pattern: byte 0 is 0, but byte 256 is (3328 + 1) &
    // 0xFF = 1.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 251) & 0xFF);
    return bytes;
}

// A file of the given size without writing its bytes; the folder scans read only its size.
bool writeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Negative widths pad on the right, so GAME.PRG gets four blanks and GAME twelve. Longer names are
// not cut, they only push the columns.
QString m2iLine(char type, const QString& dosName, const QString& cbmName)
{
    return QStringLiteral("%1:%2:%3\r\n")
        .arg(QLatin1Char(type))
        .arg(dosName, -12)
        .arg(cbmName, -16);
}
} // namespace

const BenchData& BenchData::instance()
{
    // A local static is built once, on the first call, and lives until the program ends; its
    // QTemporaryDir then removes the folder.
    static const BenchData data;
    return data;
}

BenchData::BenchData()
{
    if (!root.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    // The folders must exist before the fixtures are made, since opening a file for writing does
    // not create its folder.
    for (const QString& folder :
         {serveFolder(), imageFolder(), largeImageFolder(), bigImagesFolder(), manyFilesFolder()})
        QDir().mkpath(folder);
    makeServeFolder();
    makeImageFolder(imageFolder(), imageCount);
    makeImageFolder(largeImageFolder(), largeImageCount);
    makeBigImages();
    makeManyFiles();
}

void BenchData::fail(const QString& why)
{
    // The first message stays, because later failures are often its consequence: without GAME.PRG,
    // cc1541 has nothing to put on the disk.
    if (failure.isEmpty())
        failure = why;
}

void BenchData::makeManyFiles()
{
    for (int i = 0; i < manyFileCount; ++i) {
        const QString name = QStringLiteral("Game %1.prg").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeHostFile(manyFilesFolder() + QLatin1Char('/') + name, gameBytes(200)))
            return fail(QStringLiteral("cannot write ") + name);
    }
    // Changed an hour ago, as a collection is that the user is not filling right now.
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // Has to follow the loop, because each new file sets the folder's modification time to the
    // present. Only the folder's own times are changed, not those of the files.
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, QFile::encodeName(manyFilesFolder()).constData(), times, 0) != 0)
        fail(QStringLiteral("cannot set the time of ") + manyFilesFolder());
}

void BenchData::makeServeFolder()
{
    const QString folder = serveFolder();
    // The same bytes go into the plain file, the disk and the tape, and the index points at the
    // plain file, so every format delivers an equal load. GAME.PRG is written first because cc1541
    // reads it.
    const QByteArray game = gameBytes(gameSize);
    if (!writeHostFile(folder + QStringLiteral("/GAME.PRG"), game))
        fail(QStringLiteral("cannot write GAME.PRG"));

    // cc1541 turns lower-case names into the PETSCII capitals the computer sends.
    const auto disk =
        TestSupport::runTool(QStringLiteral("cc1541"),
                             {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("bench"),
                              QStringLiteral("-f"), QStringLiteral("game"), QStringLiteral("-w"),
                              QStringLiteral("GAME.PRG"), QStringLiteral("DISK.D64")},
                             folder);
    if (!disk.started || disk.exitCode != 0)
        fail(QStringLiteral("cc1541 failed: ") + disk.output);

    TestSupport::T64Builder tape;
    tape.files.append({"GAME", 0x0801, game, 0x82});
    if (!writeHostFile(folder + QStringLiteral("/TAPE.T64"), tape.build()))
        fail(QStringLiteral("cannot write TAPE.T64"));

    const QString index = QStringLiteral("BENCH\r\n") +
                          m2iLine('P', QStringLiteral("GAME.PRG"), QStringLiteral("GAME"));
    if (!writeHostFile(folder + QStringLiteral("/INDEX.M2I"), index.toLatin1()))
        fail(QStringLiteral("cannot write INDEX.M2I"));
}

void BenchData::makeImageFolder(const QString& path, int count)
{
    // A collection of images as a user keeps it: mostly disks, some tapes and programs.
    const QString folder = path + QLatin1Char('/');
    // Of every four files two are disks, one a tape and one a program: 10000 give 5000, 2500 and
    // 2500. Sizes of tapes and programs grow with i, so file 2 has 65538 bytes and file 3 has
    // 1033.
    for (int i = 0; i < count; ++i) {
        const QString stem = QStringLiteral("game_%1").arg(i, 5, 10, QLatin1Char('0'));
        bool written = false;
        switch (i % 4) {
        case 0:
        case 1:
            written = writeSparseFile(folder + stem + QStringLiteral(".d64"), d64Size);
            break;
        case 2:
            written = writeSparseFile(folder + stem + QStringLiteral(".t64"), 65536 + i);
            break;
        default:
            written = writeSparseFile(folder + stem + QStringLiteral(".prg"), 1024 + i * 3);
            break;
        }
        if (!written) {
            fail(QStringLiteral("cannot write the image folder"));
            return;
        }
    }
}

void BenchData::makeBigImages()
{
    const QString folder = bigImagesFolder();
    // A full 1541 directory: 18 sectors of 8 entries, one block each.
    if (!writeHostFile(folder + QStringLiteral("/one.prg"), gameBytes(200)))
        fail(QStringLiteral("cannot write one.prg"));
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-n"),
                          QStringLiteral("full disk")};
    // Each round adds one directory entry with its own name but the same content, so one.prg must
    // already be there. With 144 rounds the names run from file 000 to file 143, and the image's
    // name comes last.
    for (int i = 0; i < d64Entries; ++i)
        arguments << QStringLiteral("-f")
                  << QStringLiteral("file %1").arg(i, 3, 10, QLatin1Char('0'))
                  << QStringLiteral("-w") << QStringLiteral("one.prg");
    arguments << QStringLiteral("FULL.D64");
    const auto disk = TestSupport::runTool(QStringLiteral("cc1541"), arguments, folder);
    if (!disk.started || disk.exitCode != 0)
        fail(QStringLiteral("cc1541 failed: ") + disk.output);

    TestSupport::T64Builder tape;
    tape.slotCount = t64Slots;
    // As many files as slots are appended. Their sizes cycle from 100 to 149 bytes; file 73 has
    // 123.
    for (int i = 0; i < t64Slots; ++i)
        tape.files.append(
            {QStringLiteral("TAPE FILE %1").arg(i, 4, 10, QLatin1Char('0')).toLatin1(), 0x0801,
             gameBytes(100 + i % 50), 0x82});
    if (!writeHostFile(folder + QStringLiteral("/MANY.T64"), tape.build()))
        fail(QStringLiteral("cannot write MANY.T64"));

    QString index = QStringLiteral("BIG INDEX\r\n");
    // Host file and index line are made from the same dosName, so each entry finds its file. Sizes
    // run from 300 to 1299 bytes. A failed write does not end the loop, but its message is kept.
    for (int i = 0; i < m2iEntries; ++i) {
        const QString dosName = QStringLiteral("f%1.prg").arg(i, 4, 10, QLatin1Char('0'));
        if (!writeHostFile(folder + QLatin1Char('/') + dosName, gameBytes(300 + i)))
            fail(QStringLiteral("cannot write the M2I host files"));
        index +=
            m2iLine('P', dosName, QStringLiteral("INDEX FILE %1").arg(i, 4, 10, QLatin1Char('0')));
    }
    if (!writeHostFile(folder + QStringLiteral("/BIG.M2I"), index.toLatin1()))
        fail(QStringLiteral("cannot write BIG.M2I"));
}
