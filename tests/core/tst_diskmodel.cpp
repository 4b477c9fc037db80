// A long random sequence of saves, replaces, scratches, renames, copies and validates on one
// image, checked after every step against an in-memory model of the files it must hold.
#include "drivers/diskdriver.h"
#include "drivers/dosstatus.h"

#include "diskcheck.h"
#include "driverreader.h"
#include "externaltool.h"
#include "listingrecorder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

// What the model knows of one file; its name is the key in the map. Blocks are not stored but
// worked out from the data whenever they are needed.
struct ModelFile
{
    QByteArray data;
    char type; // 'P', 'S' or 'U'
};
using Model = QMap<QString, ModelFile>;

// A sector carries 254 data bytes beside its two link bytes, and the division rounds up: 254 bytes
// take (254 + 253) / 254 = 1 block, 255 bytes take 2. An empty file still occupies one block,
// hence the minimum.
int blocksOf(const QByteArray& data)
{
    return qMax(1, int((data.size() + 253) / 254));
}

// Gives the extension under which compare() looks for a file among those cbmconvert extracted.
// Anything but 'S' and 'U' counts as a program.
QString extensionOf(char type)
{
    return type == 'S' ? "seq" : type == 'U' ? "usr" : "prg";
}

// Each byte takes a draw from the shared generator, so a change of size or order here shifts every
// later operation of the run.
QByteArray randomData(QRandomGenerator& random, int size)
{
    QByteArray data(size, '\0');
    for (char& c : data)
        c = char(random.bounded(256));
    return data;
}

} // namespace

Q_DECLARE_METATYPE(TestSupport::BamLayout)

class TestDiskModel : public QObject
{
    Q_OBJECT

private slots:
    void randomOperationsAgreeWithTheModel_data();
    void randomOperationsAgreeWithTheModel();

private:
    void compare(DiskDriver& driver, const QString& path, const Model& model, int capacity,
                 BamLayout format, bool withTools);
};

// The image against the model: an independent sector walk, the listing, every file's bytes;
// with the tools also each file loaded through the driver, cbmconvert's extraction and cc1541's
// free count.
void TestDiskModel::compare(DiskDriver& driver, const QString& path, const Model& model,
                            int capacity, BamLayout format, bool withTools)
{
    // The host file is read afresh instead of asking the driver, so a change that never reached
    // the disk image file is noticed.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    QCOMPARE(diskFault(image, format), QString());

    int used = 0;
    for (const ModelFile& stored : model)
        used += blocksOf(stored.data);
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    // The two extra lines are the disk's header and the closing line with the free blocks: three
    // files give five lines.
    QCOMPARE(listing.lines.size(), model.size() + 2);
    QCOMPARE(int(listing.lines.last().number), capacity - used);

    // This loop goes from the image to the model. A model file missing from the directory is
    // noticed by the line count above instead.
    for (const DiskImage::Entry& entry : driver.image().entries()) {
        if (!entry.isUsed())
            continue;
        QVERIFY(entry.isClosed());
        // Directory names are padded with 0xA0, which Latin-1 keeps as the same character, so
        // cutting at the first one leaves the bare name.
        const QString name = QString::fromLatin1(entry.name).section(QChar(0xA0), 0, 0);
        QVERIFY2(model.contains(name), qPrintable(name));
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the loop's pass.
        const ModelFile& expected = model.value(name);
        QCOMPARE(int(entry.blocks), blocksOf(expected.data));
        // The chain's bytes every step; the engine's byte by byte read with the tools' checks
        // (USR files do not load).
        QCOMPARE(driver.image().fileData(entry), expected.data);
        if (expected.type == 'U' || !withTools)
            continue;
        QVERIFY(driver.fopen(name));
        QCOMPARE(readOpenFile(driver), expected.data);
        driver.close();
    }
    if (!withTools)
        return;
    // cbmconvert reads the first 35 tracks: files reaching further are the model's alone.
    const bool d64 = path.endsWith(".d64");
    const QStringList beyond = d64 ? d64FilesBeyondTrack35(image) : QStringList();
    const QMap<QString, QByteArray> extracted = cbmconvertExtract(path);
    // F07 of type 'S' is looked up as f07.seq. A name that was not extracted yields an empty
    // array, which for an empty file looks like a match; the count after the loop is there for
    // such gaps.
    for (auto it = model.cbegin(); it != model.cend(); ++it) {
        const QString extractedName = it.key().toLower() + '.' + extensionOf(it.value().type);
        if (!beyond.contains(it.key()))
            QCOMPARE(extracted.value(extractedName), it.value().data);
    }
    QVERIFY(extracted.size() >= model.size() - beyond.size());
    // cc1541 does not count every free block of the larger layouts, so the ones it leaves out are
    // added before comparing.
    QCOMPARE(cc1541Listing(path).blocksFree + blocksFreeBeyondCc1541(image, format),
             capacity - used);
}

void TestDiskModel::randomOperationsAgreeWithTheModel_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("formatOptions"); // for cc1541
    QTest::addColumn<int>("capacity");
    QTest::addColumn<BamLayout>("format");
    QTest::addColumn<quint32>("seed");
    // A 35-track disk has 683 sectors, and the 19 of directory track 18 are not offered for files:
    // 683 - 19 = 664.
    QTest::newRow("D64, 35 tracks") << "m.d64" << QStringList() << 664 << BamLayout::D64 << 1541u;
    // Five more tracks of 17 sectors add 85 blocks: 664 + 85 = 749.
    QTest::newRow("D64, 40 tracks, SpeedDOS BAM")
        << "m.d64" << QStringList{"-4"} << 749 << BamLayout::D64SpeedDos << 40u;
    // Two sides of 664 blocks each, as track 53 on the second side is kept from files just as
    // track 18 is.
    QTest::newRow("D71") << "m.d71" << QStringList() << 1328 << BamLayout::D71CountsBesideBitmaps
                         << 1571u;
    // Eighty tracks of 40 sectors make 3200, less the 40 of the directory track.
    QTest::newRow("D81") << "m.d81" << QStringList() << 3160 << BamLayout::D81 << 1581u;
}

void TestDiskModel::randomOperationsAgreeWithTheModel()
{
    QFETCH(QString, image);
    QFETCH(QStringList, formatOptions);
    QFETCH(int, capacity);
    QFETCH(BamLayout, format);
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    // No files are passed to cc1541, so the image starts out empty, as the model does.
    const ToolResult made =
        runTool("cc1541", QStringList{"-q"} + formatOptions + QStringList{image}, dir.path());
    QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
    const QString path = dir.filePath(image);
    std::unique_ptr<DiskDriver> mounted;
    if (image.endsWith(".d71"))
        mounted = std::make_unique<DiskDriver>(DiskFormat::d71());
    else if (image.endsWith(".d81"))
        mounted = std::make_unique<DiskDriver>(DiskFormat::d81());
    else
        mounted = std::make_unique<DiskDriver>(DiskFormat::d64());
    DiskDriver& driver = *mounted;
    QVERIFY(driver.mountHostImage(path));

    // The seed is fixed per row, so a failing step can be reached again by running the same row
    // with the same number of operations.
    QRandomGenerator random(seed);
    Model model;
    // Summed from the model on each call, so there is no separate count to keep in step. Every
    // branch must call it before it changes the model.
    const auto freeBlocks = [&] {
        int used = 0;
        for (const ModelFile& stored : qAsConst(model))
            used += blocksOf(stored.data);
        return capacity - used;
    };
    // Only 24 names exist, F00 to F23, so saves, renames and copies often meet a name already
    // taken.
    const auto someName = [&] {
        return QStringLiteral("F%1").arg(random.bounded(24), 2, 10, QChar('0'));
    };
    // qMax keeps the bound above zero. An empty model would give an empty name, which the main
    // loop avoids by saving whenever the model is empty.
    const auto existing = [&] { return model.keys().value(random.bounded(qMax(1, model.size()))); };
    const auto save = [&](const QString& name, const QByteArray& data, bool replace) {
        return saveThroughDriver(driver, name, data, replace);
    };
    constexpr int operations = KORVENT_MODEL_OPERATIONS;
    for (int step = 1; step <= operations; ++step) {
        // Out of 100 draws about 40 save, 15 replace, 17 scratch, 12 rename, 8 copy, 4 validate
        // and 4 save too much.
        const int kind = random.bounded(100);
        QString what;
        int code = -1;
        int expected = DosStatus::ok;
        if (kind < 40 || model.isEmpty()) {
            const QString name = someName();
            const char type = "PPSU"[random.bounded(4)];
            // Sizes run from 0 to 30720 bytes, that is from 1 to 121 blocks.
            const QByteArray data = randomData(random, random.bounded(30 * 1024 + 1));
            what = QStringLiteral("save %1 (%2 bytes)").arg(name).arg(data.size());
            // The type travels in the name, as in "F07,S". A name already taken is expected to be
            // refused before space matters, so that check comes first.
            code = save(name + ',' + type, data, false);
            if (model.contains(name))
                expected = DosStatus::fileExists;
            else if (blocksOf(data) > freeBlocks())
                expected = DosStatus::diskFull;
            else
                model.insert(name, {data, type});
        } else if (kind < 55) {
            const QString name = existing();
            const QByteArray data = randomData(random, random.bounded(30 * 1024 + 1));
            what = QStringLiteral("replace %1 (%2 bytes)").arg(name).arg(data.size());
            // No type is given here, so the model records 'P' whatever the old file was. With 10
            // blocks free, replacing a 5-block file by a 12-block one is expected to fail.
            code = save(name, data, true);
            // The old file stays allocated until the new one is written.
            if (blocksOf(data) > freeBlocks())
                expected = DosStatus::diskFull;
            else
                model.insert(name, {data, 'P'});
        } else if (kind < 72) {
            const bool pattern = random.bounded(3) == 0;
            // Two characters and a star, such as "F1*", take every file from F10 to F19 at once.
            const QString name = pattern ? existing().left(2) + '*' : existing();
            what = QStringLiteral("scratch %1").arg(name);
            QStringList removed;
            const int status = driver.scratchFiles(ListingFilter::parsePatterns(name), removed);
            // The answer is how many files went; a refusal shows as its code, negated.
            code = status == DosStatus::ok ? int(removed.size()) : -status;
            expected = 0;
            // keys() returns a list of its own, so removing from the model inside the loop is
            // fine.
            for (const QString& key : model.keys()) {
                if (pattern ? key.startsWith(name.left(2)) : key == name) {
                    model.remove(key);
                    ++expected;
                }
            }
        } else if (kind < 84) {
            const QString from = existing();
            const QString to = someName();
            what = QStringLiteral("rename %1 to %2").arg(from, to);
            // Both names can be the same draw. The model then holds the target already, and
            // fileExists is expected.
            code = driver.renameFile(from, to);
            if (model.contains(to))
                expected = DosStatus::fileExists;
            else
                model.insert(to, model.take(from));
        } else if (kind < 92) {
            const QString first = existing();
            const QString second = existing();
            const QString to = someName();
            what = QStringLiteral("copy %1,%2 to %3").arg(first, second, to);
            code = driver.copyFiles({first, second}, to);
            // Blocks are counted on the joined data and not summed per file: 100 and 100 bytes
            // make 200, one block and not two. Both sources may be the same file.
            const QByteArray joined = model.value(first).data + model.value(second).data;
            if (model.contains(to))
                expected = DosStatus::fileExists;
            else if (blocksOf(joined) > freeBlocks())
                expected = DosStatus::diskFull;
            else
                model.insert(to, {joined, model.value(first).type});
        } else if (kind < 96) {
            what = QStringLiteral("validate");
            code = driver.validateDisk();
        } else {
            const QString name = QStringLiteral("FULL");
            // (free + 1) * 254 bytes fill exactly one block more than there is. FULL is outside
            // the F00 to F23 names and never enters the model, so compare() fails if any part of
            // it stays behind.
            const QByteArray data = randomData(random, (freeBlocks() + 1) * 254);
            what = QStringLiteral("save %1 one block too large").arg(name);
            code = save(name, data, false);
            expected = DosStatus::diskFull;
        }
        if (code != expected)
            QFAIL(qPrintable(QStringLiteral("step %1, %2: answered %3, expected %4")
                                 .arg(step)
                                 .arg(what)
                                 .arg(code)
                                 .arg(expected)));
        // The external tools join in at steps 100, 200 and so on, so a run of fewer than 100
        // operations never uses them.
        compare(driver, path, model, capacity, format, step % 100 == 0);
        // A failed check inside compare() returns from that function only, so the loop has to ask
        // for the failure itself or it would go on.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after step %1, %2").arg(step).arg(what)));
    }
}

QTEST_GUILESS_MAIN(TestDiskModel)
#include "tst_diskmodel.moc"
