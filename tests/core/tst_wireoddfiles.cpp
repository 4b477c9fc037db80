// Odd files in the served folder over the wire: FIFOs and other non-regular files are refused at
// once, images of a size no drive has are refused before they are read, and an image left is
// no longer held in memory.
#include "hostfiles.h"
#include "korventprocess.h"
#include "t64builder.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Should the drive block in an open of the FIFO after all, writers come after a while and free
// every such open, so that the test fails instead of hanging.
class FifoRescue
{
public:
    explicit FifoRescue(const QString& path)
        : worker([this, fifo = QFile::encodeName(path)] {
              std::unique_lock<std::mutex> lock(mutex);
              std::chrono::milliseconds wait = std::chrono::seconds(10);
              while (!done.wait_for(lock, wait, [this] { return finished; })) {
                  const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
                  wait = std::chrono::milliseconds(100);
              }
          })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        worker.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread worker;
};

qint64 residentKiB()
{
    return memoryOf(QCoreApplication::applicationPid()).residentKiB;
}

// A sparse host file of size bytes that starts with head.
bool writeSparse(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

constexpr qint64 hugeSize = qint64(600) << 20;

// AddressSanitizer keeps freed memory in quarantine: there the resident size never goes down.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVENT_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KORVENT_ADDRESS_SANITIZER)
constexpr bool freedMemoryReturns = false;
#else
constexpr bool freedMemoryReturns = true;
#endif

} // namespace

class TestWireOddFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void fifoIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("fifo");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("reply"); // -1: a command, which gets none
        QTest::addColumn<int>("status");
        QTest::newRow("program") << "GAME.PRG" << Requests::open(0, "GAME.PRG") << 0 << 62;
        QTest::newRow("disk image") << "DISK.D64" << Requests::open(0, "DISK.D64") << 0 << 62;
        QTest::newRow("disk image by CD")
            << "DISK.D81" << Requests::open(15, "CD:DISK.D81") << -1 << 62;
        QTest::newRow("tape image") << "TAPE.T64" << Requests::open(0, "TAPE.T64") << 0 << 62;
        QTest::newRow("index") << "DISK.M2I" << Requests::open(0, "DISK.M2I") << 0 << 62;
        QTest::newRow("container") << "GAME.P00" << Requests::open(0, "GAME.P00") << 0 << 62;
        QTest::newRow("copy source")
            << "GAME.PRG" << Requests::open(15, "C:NEW=GAME.PRG") << -1 << 62;
        QTest::newRow("index entry") << "ENTRY.PRG" << Requests::open(0, "ENTRY") << 0 << 62;
    }
    void fifoIsRefusedAtOnce()
    {
        QFETCH(QString, fifo);
        QFETCH(QByteArray, request);
        QFETCH(int, reply);
        QFETCH(int, status);
        Wire w;
        QVERIFY(::mkfifo(QFile::encodeName(w.f.path(fifo)).constData(), 0600) == 0);
        const QByteArray game = w.f.writeFile("OTHER.PRG", programBytes(300, 1));
        w.f.writeFile("INDEX.M2I", "DISK\r\nP:ENTRY.PRG   :ENTRY           \r\n");
        QVERIFY(w.handshake());
        const bool inIndex = fifo == "ENTRY.PRG";
        if (inIndex) {
            w.board.send(Requests::open(0, "INDEX.M2I"));
            QCOMPARE(w.board.receive(3), openReply(3));
            w.listing();
        }
        FifoRescue rescue(w.f.path(fifo));
        QElapsedTimer answered;
        answered.start();

        w.board.send(request);
        if (reply >= 0)
            QCOMPARE(w.board.receive(3, 30000), openReply(reply));
        QCOMPARE(w.statusRead(), status);
        QVERIFY2(answered.elapsed() < 5000, "the drive waited for a writer of the FIFO");
        QVERIFY(w.f.log.contains(inIndex ? "M2I" : "NATIVEFS", Logging::error,
                                 "Refused " + w.f.path(fifo) + ": it is not a regular file."));
        if (inIndex) {
            w.board.send(Requests::open(0, "_"));
            QCOMPARE(w.board.receive(3), openReply(3));
            w.listing();
        }
        QCOMPARE(w.load("OTHER.PRG"), game); // and the drive serves on
    }

    // An image no drive of its format can have is refused with its size in the log, before
    // anything of it is read: the sparse files here would take hundreds of MB.
    void impossibleSizeIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("what");
        T64Builder tape;
        tape.files = {{"GAME", 0x0801, programBytes(300, 2)}};
        const QByteArray archive = tape.build();
        QTest::newRow("D64, huge") << "BIG.D64" << QByteArray() << hugeSize << "D64"
                                   << "a D64 image (174848 to 201745 bytes)";
        QTest::newRow("D64, one byte past 41 tracks with error bytes")
            << "ODD.D64" << QByteArray() << qint64(201746) << "D64"
            << "a D64 image (174848 to 201745 bytes)";
        QTest::newRow("D64, one byte short")
            << "SHORT.D64" << QByteArray() << qint64(174847) << "D64"
            << "a D64 image (174848 to 201745 bytes)";
        QTest::newRow("D71, huge") << "BIG.D71" << QByteArray() << hugeSize << "D71"
                                   << "a D71 image (349696 to 351062 bytes)";
        QTest::newRow("D81, huge") << "BIG.D81" << QByteArray() << hugeSize << "D81"
                                   << "a D81 image (819200 to 822400 bytes)";
        QTest::newRow("T64, more than its slots can hold")
            << "BIG.T64" << archive << hugeSize << "T64"
            << QString("a tape archive of 30 slots (64 to %1 bytes)").arg(64 + 30 * (32 + 65535));
        QTest::newRow("M2I, huge") << "BIG.M2I" << QByteArray("DISK\r\n") << hugeSize << "M2I"
                                   << "an index (0 to 4194304 bytes)";
    }
    void impossibleSizeIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, facility);
        QFETCH(QString, what);
        Wire w;
        QVERIFY(writeSparse(w.f.path(name), head, size));
        const QByteArray game = w.f.writeFile("GAME.PRG", programBytes(300, 1));
        QVERIFY(w.handshake());
        const qint64 before = residentKiB();

        w.board.send(Requests::open(0, name.toLatin1()));
        QCOMPARE(w.board.receive(3, 30000), openReply(4));
        QCOMPARE(w.statusRead(), 74);
        QVERIFY(w.f.log.contains(facility, Logging::error,
                                 QString("Refused %1: %2 bytes is no size of %3.")
                                     .arg(w.f.path(name))
                                     .arg(size)
                                     .arg(what)));
        QVERIFY(residentKiB() - before < 64 * 1024);
        QCOMPARE(w.load("GAME.PRG"), game); // the folder is current again
    }

    // A tape archive is read as far as its slots name, and left behind when the drive leaves
    // it: memory goes back to what it was.
    void leftImageIsNotHeld()
    {
        Wire w;
        T64Builder tape;
        tape.slotCount = 1000;
        tape.files = {{"GAME", 0x0801, programBytes(300, 2)}};
        QByteArray archive = tape.build();
        // A thousand more files of 60,000 zero bytes each, in a sparse tail.
        const qint64 dataStart = T64Builder::headerSize + 1000 * T64Builder::slotSize + 4096;
        for (int slot = 1; slot < 1000; ++slot) {
            const qint64 offset = dataStart + qint64(slot) * 60000;
            QByteArray entry(T64Builder::slotSize, '\0');
            entry[0] = 1;
            entry[1] = char(0x82);
            entry[2] = 0x01;
            entry[3] = 0x08;
            entry[4] = char((0x0801 + 60000) & 0xFF);
            entry[5] = char((0x0801 + 60000) >> 8);
            for (int i = 0; i < 4; ++i)
                entry[8 + i] = char(offset >> (8 * i));
            entry.replace(16, 16, QByteArray("FILE").leftJustified(16, ' '));
            archive.replace(T64Builder::headerSize + slot * T64Builder::slotSize,
                            T64Builder::slotSize, entry);
        }
        QVERIFY(writeSparse(w.f.path("MANY.T64"), archive, dataStart + 1000 * qint64(60000)));
        QVERIFY(w.handshake());
        const qint64 before = residentKiB();

        w.board.send(Requests::open(0, "MANY.T64"));
        QCOMPARE(w.board.receive(3), openReply(3));
        QCOMPARE(w.listing().size(), 1003);          // header, 1000 files, end line, end marker
        QVERIFY(residentKiB() - before > 40 * 1024); // the archive's data is in memory
        w.board.send(Requests::open(0, "_"));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();
        if (!freedMemoryReturns)
            QSKIP("the sanitizer keeps freed memory: what is held after leaving is not seen");
        QVERIFY(residentKiB() - before < 20 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestWireOddFiles)
#include "tst_wireoddfiles.moc"
