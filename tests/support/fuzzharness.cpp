// Fuzz harness: fixtures, the write sandbox, and the invariant checks of every fuzz target.
#include "fuzzharness.h"

#include "diskcheck.h"
#include "fuzzharnessworkarea.h"

#include "dos/command.h"
#include "drivers/archivefs.h"
#include "drivers/directory.h"
#include "drivers/diskdriver.h"
#include "drivers/diskgeometry.h"
#include "drivers/dosstatus.h"
#include "drivers/isendline.h"
#include "drivers/listingwriter.h"
#include "drivers/m2i.h"
#include "drivers/t64.h"
#include "drivers/x00fs.h"
#include "engine/driveengine.h"
#include "engine/replies.h"
#include "link/boardlink.h"
#include "logging/logger.h"
#include "session/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Older kernel headers lack the truncate right of Landlock ABI 3.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace FuzzHarness {

namespace {

const QString scratchName = QStringLiteral("scratch");
const QString sentinelName = QStringLiteral("sentinel");
const QByteArray sentinelContent = "left alone by every request\n";

// What a run's scratch folder holds; each fixture more costs every run a look at it. The board
// finds programs, folders and images of each kind; an index image names files of its folder
// (a program, a folder with a file); a disk, tape or container image reads nothing but itself.
enum class Fixtures
{
    Folder,
    Index,
    Bare
};
constexpr std::array<Fixtures, 3> fixtureSets{Fixtures::Folder, Fixtures::Index, Fixtures::Bare};

// The process-wide work areas, one per fixture set: <root>/sentinel beside <root>/scratch,
// restored before every run. workArea is the current run's.
std::array<WorkArea*, fixtureSets.size()> workAreas{};
WorkArea* workArea = nullptr;

[[noreturn]] void violation(const char* target, const QString& what)
{
    std::fprintf(stderr, "fuzz invariant violated (%s): %s\n", target, qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

QString rootPath()
{
    return workArea->path();
}

QString scratchPath()
{
    return rootPath() + QLatin1Char('/') + scratchName;
}

// A program with its load address 0x0801 and a recognisable body.
QByteArray program(int bodySize, char seed)
{
    QByteArray bytes("\x01\x08", 2);
    for (int i = 0; i < bodySize; ++i)
        bytes.append(char(seed + i));
    return bytes;
}

int d64SectorsOnTrack(int track)
{
    return DiskGeometry::drive1541().sectorsOnTrack(track);
}

int d64Offset(int track, int sector)
{
    return (DiskGeometry::drive1541().sectorsBefore(track) + sector) * 256;
}

void putPadded(QByteArray& image, int offset, const QByteArray& text, int width, char fill)
{
    for (int i = 0; i < width; ++i)
        image[offset + i] = i < text.size() ? text[i] : fill;
}

// A 35-track image: HELLO in one sector (17/0), WORLD in a two-sector chain (17/1, 17/2).
QByteArray buildD64()
{
    QByteArray image(d64Offset(36, 0), '\0');
    const int bam = d64Offset(18, 0);
    image[bam] = 18;
    image[bam + 1] = 1;
    image[bam + 2] = 0x41;
    for (int track = 1; track <= 35; ++track) {
        const int entry = bam + 4 * track;
        const int used = track == 18 ? 2 : track == 17 ? 3 : 0;
        const quint32 bits = ((1u << d64SectorsOnTrack(track)) - 1) & ~((1u << used) - 1);
        image[entry] = char(d64SectorsOnTrack(track) - used);
        image[entry + 1] = char(bits & 0xFF);
        image[entry + 2] = char((bits >> 8) & 0xFF);
        image[entry + 3] = char((bits >> 16) & 0xFF);
    }
    putPadded(image, bam + 0x90, "FUZZ DISK", 16, char(0xA0));
    putPadded(image, bam + 0xA0,
              "\xA0\xA0"
              "01\xA0"
              "2A\xA0\xA0\xA0\xA0",
              11, char(0xA0));

    const int dir = d64Offset(18, 1);
    image[dir + 1] = char(0xFF);
    const struct
    {
        const char* name;
        int sector;
        int blocks;
    } files[] = {{"HELLO", 0, 1}, {"WORLD", 1, 2}};
    for (int i = 0; i < 2; ++i) {
        const int entry = dir + 2 + 32 * i;
        image[entry] = char(0x82);
        image[entry + 1] = 17;
        image[entry + 2] = char(files[i].sector);
        putPadded(image, entry + 3, files[i].name, 16, char(0xA0));
        image[entry + 28] = char(files[i].blocks);
    }
    const QByteArray hello = program(29, 'A');
    image[d64Offset(17, 0) + 1] = char(hello.size() + 1);
    image.replace(d64Offset(17, 0) + 2, hello.size(), hello);
    const QByteArray world = program(298, 'a');
    image[d64Offset(17, 1)] = 17;
    image[d64Offset(17, 1) + 1] = 2;
    image.replace(d64Offset(17, 1) + 2, 254, world.left(254));
    image[d64Offset(17, 2) + 1] = char(world.size() - 254 + 1);
    image.replace(d64Offset(17, 2) + 2, world.size() - 254, world.mid(254));
    return image;
}

void putLittleEndian(QByteArray& bytes, int offset, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// A tape with two directory slots, one used: TAPEPROG, 98 bytes from 0x0801.
QByteArray buildT64()
{
    QByteArray tape(0x40 + 2 * 32, '\0');
    putPadded(tape, 0, "C64 tape image file", 32, '\0');
    putLittleEndian(tape, 0x20, 0x0100, 2);
    putLittleEndian(tape, 0x22, 2, 2);
    putLittleEndian(tape, 0x24, 1, 2);
    putPadded(tape, 0x28, "FUZZ TAPE", 24, ' ');
    const QByteArray body = program(98, '0').mid(2);
    tape[0x40] = 1;
    tape[0x41] = char(0x82);
    putLittleEndian(tape, 0x42, 0x0801, 2);
    putLittleEndian(tape, 0x44, 0x0801 + body.size(), 2);
    putLittleEndian(tape, 0x48, quint32(tape.size()), 4);
    putPadded(tape, 0x50, "TAPEPROG", 16, ' ');
    return tape + body;
}

QByteArray buildP00()
{
    QByteArray header("C64File\0", 8);
    header.append(QByteArray("CONTAINED").leftJustified(17, '\0'));
    header.append('\0');
    return header + program(40, 'p');
}

// What every run starts from: the sentinel beside the scratch folder and in it, as the set
// asks, a program, a folder with a file, and one image of each kind.
void addFixtures(WorkArea& area, Fixtures set)
{
    area.addFile(sentinelName, sentinelContent);
    area.addFolder(scratchName);
    if (set == Fixtures::Bare)
        return;
    area.addFolder(scratchName + QStringLiteral("/D"));
    const QString base = scratchName + QLatin1Char('/');
    area.addFile(base + QStringLiteral("PROG"), program(298, 'x'));
    area.addFile(base + QStringLiteral("D/INNER"), program(8, 'i'));
    if (set == Fixtures::Index)
        return;
    area.addFile(base + QStringLiteral("GAME.P00"), buildP00());
    area.addFile(base + QStringLiteral("DISK.D64"), buildD64());
    area.addFile(base + QStringLiteral("TAPE.T64"), buildT64());
    area.addFile(base + QStringLiteral("INDEX.M2I"), "INDEX\r\n"
                                                     "P:PROG        :PROG            \r\n"
                                                     "D:GONE        :GONE            \r\n");
}

void prepareScratch(Fixtures set)
{
    workArea = workAreas[size_t(set)];
    // A command run after moving up ('_') may legitimately change the root: restore it too.
    if (!workArea->restore())
        violation("fixture", workArea->failure());
}

// The work folder's entries as folderEntries() reads them after a restore.
QStringList pristineRootEntries()
{
    return {scratchName, sentinelName + QLatin1Char(':') + QString::number(sentinelContent.size())};
}

// Whether the times of the work folder and the sentinel prove both as the restore left them,
// which spares listing the one and reading the other.
bool rootProvenUnchanged()
{
    return workArea->provenUnchanged(QString()) && workArea->provenUnchanged(sentinelName);
}

// One folder's entries in a stable order, each file with its size (as its target shows it).
QStringList folderEntries(const QString& path)
{
    const QByteArray folder = QFile::encodeName(path);
    std::vector<QByteArray> names;
    folderNames(folder, names);
    QStringList entries;
    for (const QByteArray& name : names) {
        struct stat info
        {
        };
        const bool isFolder =
            stat((folder + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        const QString text = QFile::decodeName(name);
        entries << (isFolder ? text : text + QLatin1Char(':') + QString::number(info.st_size));
    }
    entries.sort();
    return entries;
}

// Nothing beside the scratch folder may have been created, renamed or removed.
void checkConfinement(const char* target)
{
    if (rootProvenUnchanged())
        return;
    const QStringList entries = folderEntries(rootPath());
    if (entries != pristineRootEntries())
        violation(target, QStringLiteral("the folder above the image folder changed: %1")
                              .arg(entries.join(QLatin1Char(' '))));
    QFile sentinel(rootPath() + QLatin1Char('/') + sentinelName);
    if (!sentinel.open(QIODevice::ReadOnly) || sentinel.readAll() != sentinelContent)
        violation(target, QStringLiteral("the sentinel file beside the image folder changed"));
}

// The folders around the drive's current one, inside the work root: each folder from the root
// down to the current folder's parent, with its entries.
QStringList surroundings(const DriveEngine& engine)
{
    QString folder = engine.currentFolder();
    QStringList state;
    if (!folder.startsWith(rootPath() + QLatin1Char('/')))
        return state;
    if (folder == scratchPath() && rootProvenUnchanged())
        return QStringList{rootPath()} + pristineRootEntries();
    while (folder.size() > rootPath().size()) {
        folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
        state << folder << folderEntries(folder);
    }
    return state;
}

void checkDriveMemory(const char* target, const DriveEngine& engine)
{
    if (engine.ram().size() != 2048 || engine.io().size() != 16)
        violation(target, QStringLiteral("drive memory resized to %1 + %2 bytes")
                              .arg(engine.ram().size())
                              .arg(engine.io().size()));
}

// Returns what is wrong with one reply to the board, or an empty text.
QString malformedReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return QStringLiteral("empty reply");
    const int size = reply.size();
    const int second = size > 1 ? quint8(reply[1]) : -1;
    switch (reply[0]) {
    case '>':
        return size == 3 && reply[2] == '\r' ? QString() : QStringLiteral("open reply");
    case 'B':
    case 'E':
        return second == size - 2 && second <= 254 ? QString() : QStringLiteral("data chunk");
    case 'L':
        return size >= 4 && second == size - 2 ? QString() : QStringLiteral("listing frame");
    case 'l':
        return size == 1 ? QString() : QStringLiteral("end marker");
    case 'S':
        return size == 3 ? QString() : QStringLiteral("size reply");
    case 'N':
    case 'n':
        return second == size - 2 ? QString() : QStringLiteral("close reply");
    case 'C':
        return size == 2 ? QString() : QStringLiteral("device number reply");
    case ':': {
        // The track field is 00 but for a scratch, which puts its file count there.
        static const QRegularExpression trailer(QStringLiteral(",\\d{2,},00\r$"));
        const bool shaped = size >= 5 && reply.indexOf('\r') == size - 1 && reply[3] == ',' &&
                            trailer.match(QString::fromLatin1(reply)).hasMatch();
        return shaped ? QString() : QStringLiteral("status text");
    }
    default:
        return QStringLiteral("unknown reply");
    }
}

// The notification target: never write protected, checks every reply the engine sends.
class CheckingTarget : public IFileOpsNotify
{
public:
    // replyBudget < 0: the engine must not send anything at all.
    CheckingTarget(const char* target, int replyBudget) : m_target(target), m_budget(replyBudget) {}

    void hostDirectoryChanged(const QString& path) override
    {
        if (!QDir::isAbsolutePath(path))
            violation(m_target, QStringLiteral("folder change to a relative path: %1").arg(path));
    }
    void imageMounted(const QString&, FileDriverBase* driver, const DirectoryLines&) override
    {
        if (!driver)
            violation(m_target, QStringLiteral("mount without a driver"));
    }
    void bytesRead(int count) override { checkCount(count, 254); }
    void bytesWritten(int count) override { checkCount(count, 253); }
    int deviceNumber() const override { return m_device; }
    void setDeviceNumber(int number) override
    {
        if (number < 4 || number > 30)
            violation(m_target, QStringLiteral("device number set to %1").arg(number));
        m_device = number;
    }
    void writeResponse(const QByteArray& bytes) override
    {
        const QString hex = QString::fromLatin1(bytes.left(16).toHex(' '));
        if (m_budget < 0)
            violation(m_target, QStringLiteral("unexpected reply %1").arg(hex));
        if (++m_replies > m_budget)
            violation(m_target, QStringLiteral("more replies than request bytes"));
        const QString fault = malformedReply(bytes);
        if (!fault.isEmpty())
            violation(
                m_target,
                QStringLiteral("malformed %1: %2 (%3 bytes)").arg(fault, hex).arg(bytes.size()));
        m_lastReply = bytes;
    }

    const QByteArray& lastReply() const { return m_lastReply; }

private:
    void checkCount(int count, int most) const
    {
        if (count < 0 || count > most)
            violation(m_target, QStringLiteral("transfer progress of %1 bytes").arg(count));
    }

    const char* m_target;
    int m_budget;
    int m_replies = 0;
    int m_device = 8;
    QByteArray m_lastReply;
};

// Collects media information lines; one that does not end is caught by the line budget.
class LineRecorder : public ISendLine
{
public:
    LineRecorder(const char* target, int budget) : m_target(target), m_budget(budget) {}

    void sendLine(short lineNumber, const QString& text) override
    {
        if (m_lines.size() >= m_budget)
            violation(m_target, QStringLiteral("listing does not end (%1 lines)").arg(m_budget));
        m_numbers.append(lineNumber);
        m_lines.append(text);
    }

    void clear()
    {
        m_numbers.clear();
        m_lines.clear();
    }
    const QStringList& lines() const { return m_lines; }
    const QList<short>& numbers() const { return m_numbers; }

private:
    const char* m_target;
    int m_budget;
    QList<short> m_numbers;
    QStringList m_lines;
};

// The quoted names of the entry lines (the first line is the header).
QStringList listedNames(const QStringList& lines)
{
    QStringList names;
    for (int i = 1; i < lines.size(); ++i) {
        const int open = lines[i].indexOf(QLatin1Char('"'));
        const int close = lines[i].indexOf(QLatin1Char('"'), open + 1);
        if (open >= 0 && close > open)
            names << lines[i].mid(open + 1, close - open - 1);
    }
    return names;
}

void readToEnd(const char* target, FileDriverBase& driver, qint64 budget)
{
    if (driver.openedFileSize() < 0)
        violation(target, QStringLiteral("negative file size"));
    // In chunks, as the engine reads: a chunk comes back short only at the file's end.
    char chunk[Replies::maxChunkData];
    qint64 count = 0;
    while (!driver.isEOF()) {
        const int got = driver.getBytes(chunk, Replies::maxChunkData);
        if (got < 0 || got > Replies::maxChunkData ||
            (got < Replies::maxChunkData && !driver.isEOF()))
            violation(target, QStringLiteral("a chunk of %1 read %2 bytes before its end")
                                  .arg(driver.openedFileName())
                                  .arg(got));
        count += got;
        if (count > budget)
            violation(target, QStringLiteral("reading %1 does not end (%2 bytes)")
                                  .arg(driver.openedFileName())
                                  .arg(budget));
    }
}

// SAVE of data under name through the driver; the DOS code of the outcome.
int saveOnDisk(DiskDriver& driver, const QString& name, const QByteArray& data)
{
    const int code = driver.fopenWrite(name, false, CbmFileType::Prg);
    if (code != 0)
        return code;
    for (const char c : data)
        driver.putc(c);
    driver.close();
    return driver.saveStatus();
}

// Every change to a fuzzed disk image (save, append, rename, scratch, copy, validate) either is
// refused with the host file unchanged or, on a sound image, leaves it sound (an independent walk
// finds nothing wrong and the saved file reads back). A validate mends any image whose directory
// chain is sound, after which the disk takes a new file again (or is full). Cross-linked files are
// no fault: a validate keeps them.
void checkDiskWrites(const char* target, DiskDriver& driver, const QString& path,
                     const QStringList& names)
{
    // What the host file holds before and after each change.
    static std::vector<char> before;
    static std::vector<char> after;
    const QByteArray hostPath = QFile::encodeName(path);
    readWhole(hostPath, before);
    const QByteArray saved = program(300, 's');
    const QString first = names.value(0, QStringLiteral("*"));
    const auto faultOf = [&](const std::vector<char>& bytes) {
        return TestSupport::diskFault(QByteArray::fromRawData(bytes.data(), int(bytes.size())),
                                      TestSupport::formatOf(driver.image().geometry()), true);
    };
    const QList<std::pair<QString, std::function<int()>>> operations = {
        {QStringLiteral("save"),
         [&] { return saveOnDisk(driver, QStringLiteral("FUZZ SAVE"), saved); }},
        {QStringLiteral("append"),
         [&] {
             const int code = driver.fopenAppend(first, CbmFileType::None);
             if (code != 0)
                 return code;
             for (const char c : saved)
                 driver.putc(c);
             driver.close();
             return driver.saveStatus();
         }},
        {QStringLiteral("rename"),
         [&] { return driver.renameFile(first, QStringLiteral("FUZZ RENAMED")); }},
        {QStringLiteral("scratch"),
         [&] {
             QStringList removed;
             return driver.scratchFiles(ListingFilter::parsePatterns(first), removed);
         }},
        {QStringLiteral("copy"),
         [&] {
             return driver.copyFiles({QStringLiteral("FUZZ SAVE")}, QStringLiteral("FUZZ COPY"));
         }},
        {QStringLiteral("validate"), [&] { return driver.validateDisk(); }},
    };
    for (const auto& operation : operations) {
        const bool validating = operation.first == QLatin1String("validate");
        const bool soundBefore = faultOf(before).isEmpty();
        const int code = operation.second();
        readWhole(hostPath, after);
        if (code != 0 && after != before)
            violation(target, QStringLiteral("%1 answered %2 but changed the image")
                                  .arg(operation.first)
                                  .arg(code));
        // A scratch or rename works on a damaged disk too and mends nothing there.
        const QString fault = code == 0 && (soundBefore || validating) ? faultOf(after) : QString();
        if (!fault.isEmpty() && !(validating && fault.startsWith(QLatin1String("directory"))))
            violation(
                target,
                QStringLiteral("%1 left the image inconsistent: %2").arg(operation.first, fault));
        if (validating && code == 0 && fault.isEmpty()) {
            const int taken = saveOnDisk(driver, QStringLiteral("FUZZ AFTER V"), saved);
            if (taken != 0 && taken != DosStatus::diskFull)
                violation(target, QStringLiteral("a save after validate answered %1").arg(taken));
            readWhole(hostPath, after);
            const QString left = faultOf(after);
            if (!left.isEmpty())
                violation(target, QStringLiteral("a save after validate left: %1").arg(left));
        }
        // Nothing but the operations touches the file: what one left, the next starts from.
        before.swap(after);
    }
    if (driver.fopen(QStringLiteral("FUZZ SAVE"))) {
        QByteArray read;
        while (!driver.isEOF() && read.size() <= saved.size())
            read += driver.getc();
        driver.close();
        if (read != saved)
            violation(target, QStringLiteral("a saved file reads back differently"));
    }
}

// A medium the image targets mount an input as: one for each registered disk format, then the
// tape, the container, the index and the archives.
struct ImageTarget
{
    QString name;      // the target's name, also its tests/fuzz-corpus folder
    QString extension; // the input's host file is named FUZZ.<extension>
    std::function<std::unique_ptr<FileDriverBase>(const HostFolder&)> makeDriver;
    Fixtures fixtures = Fixtures::Bare;
    bool readsOnMount = false; // a container is served whole: its file opens with the mount
};

const QVector<ImageTarget>& imageTargets()
{
    static const QVector<ImageTarget> targets = [] {
        QVector<ImageTarget> list;
        for (const DiskFormat* format : DiskFormat::registered())
            list.append(
                {format->name.toLower(), format->extensions.constFirst(),
                 [format](const HostFolder&) { return std::make_unique<DiskDriver>(*format); }});
        list.append({QStringLiteral("t64"), QStringLiteral("T64"),
                     [](const HostFolder&) { return std::make_unique<T64>(); }});
        list.append({QStringLiteral("x00"), QStringLiteral("P00"),
                     [](const HostFolder& folder) { return std::make_unique<x00FS>(folder); },
                     Fixtures::Bare, true});
        list.append({QStringLiteral("m2i"), QStringLiteral("M2I"),
                     [](const HostFolder&) { return std::make_unique<M2I>(); }, Fixtures::Index});
        for (const QString& extension : {QStringLiteral("ZIP"), QStringLiteral("7Z")})
            list.append({extension.toLower(), extension,
                         [](const HostFolder&) { return std::make_unique<ArchiveFS>(); }});
        return list;
    }();
    return targets;
}

bool knownStatusCode(int code)
{
    // The status table does not change while the process runs.
    static const std::array<bool, 99> known = [] {
        std::array<bool, 99> codes{};
        for (int i = 0; i < int(codes.size()); ++i)
            codes[size_t(i)] = StatusTable::text(i).startsWith(
                QStringLiteral("%1,").arg(i, 2, 10, QLatin1Char('0')));
        return codes;
    }();
    return code >= 0 && code < int(known.size()) && known[size_t(code)];
}

// Landlock: writes (create, remove, rename, truncate, write) only beneath the given folders.
bool confineWritesTo(const QStringList& writable)
{
    const long abi =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return false;
    __u64 handled = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                    LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                    LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                    LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        handled |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        handled |= LANDLOCK_ACCESS_FS_TRUNCATE;
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = handled;
    const int rulesetFd = int(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rulesetFd < 0)
        return false;
    bool ok = true;
    const auto allow = [&](const QString& path, __u64 access) {
        const int fd = open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        landlock_path_beneath_attr rule{};
        rule.allowed_access = access;
        rule.parent_fd = fd;
        ok = ok && fd >= 0 &&
             syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
        if (fd >= 0)
            ::close(fd);
    };
    for (const QString& folder : writable)
        allow(folder, handled);
    allow(QStringLiteral("/dev/null"),
          handled & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE));
    ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_landlock_restrict_self, rulesetFd, 0) == 0;
    ::close(rulesetFd);
    return ok;
}

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void initialise()
{
    if (workAreas.front())
        return;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "korvent-fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    for (const Fixtures set : fixtureSets) {
        auto* area = new WorkArea;
        if (!area->isValid())
            violation("fixture", QStringLiteral("no temporary folder"));
        addFixtures(*area, set);
        workAreas[size_t(set)] = area;
    }
}

bool confineWrites()
{
    QStringList writable;
    for (const WorkArea* area : workAreas)
        writable << area->path();
    writable +=
        qEnvironmentVariable("KORVENT_FUZZ_WRITABLE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return confineWritesTo(writable);
}

void releaseWorkArea()
{
    for (WorkArea*& area : workAreas) {
        delete area;
        area = nullptr;
    }
    workArea = nullptr;
}

void prepareFuzzing()
{
    qInstallMessageHandler(quietHandler);
    // No sink listens to the event log here, and time-stamping each record costs more than
    // serving the request it tells of.
    Logging::Logger::instance().levelFilter().fill(false);
    initialise();
    if (!confineWrites() && !qEnvironmentVariableIsSet("KORVENT_FUZZ_UNCONFINED")) {
        std::fprintf(stderr, "no Landlock sandbox: refusing to fuzz the host file system\n");
        std::exit(2);
    }
}

void runDecoder(const QByteArray& input)
{
    const char* target = "decoder";
    prepareScratch(Fixtures::Folder);
    // The first byte sets how the rest arrives: in pieces of 1 to 64 bytes.
    const int piece = input.isEmpty() ? 1 : quint8(input[0]) % 64 + 1;
    const QByteArray stream = input.mid(1);
    // A probe whose filler completes any pending request (the longest waits for 253 more
    // bytes) and, beginning no request itself, goes as one line; then it asks for the file
    // size: the decoder must answer it and keep nothing back.
    const QByteArray probe = QByteArray(300, 'x') + "\rS";
    {
        DriveEngine engine;
        engine.setImageDirectory(scratchPath());
        // A scratch deletes: inputs by the million must not fill a trash.
        engine.setScratchDeletesForGood(true);
        CheckingTarget notify(target, stream.size() + probe.size());
        engine.setFileOpsNotify(&notify);
        AppSettings settings;
        BoardLink link(engine, settings.handshake());
        QByteArray buffer;
        for (int offset = 0; offset < stream.size(); offset += piece) {
            buffer.append(stream.mid(offset, piece));
            link.decodeRequests(buffer);
        }
        buffer.append(probe);
        link.decodeRequests(buffer);
        if (!buffer.isEmpty() || !notify.lastReply().startsWith('S'))
            violation(target, QStringLiteral("the decoder stalls: %1 bytes kept, last reply %2")
                                  .arg(buffer.size())
                                  .arg(QString::fromLatin1(notify.lastReply().toHex(' '))));
        checkDriveMemory(target, engine);
        engine.setFileOpsNotify(nullptr);
    }
}

void runDosCommands(const QByteArray& input)
{
    const char* target = "dos";
    prepareScratch(Fixtures::Folder);
    {
        DriveEngine engine;
        engine.setImageDirectory(scratchPath());
        engine.setScratchDeletesForGood(true);
        CheckingTarget notify(target, -1);
        engine.setFileOpsNotify(&notify);
        const QList<QByteArray> lines = input.split('\n').mid(0, 16);
        // What lies around the current folder; only a command can change either.
        QString folder;
        QStringList around;
        for (const QByteArray& line : lines) {
            QByteArray params;
            CBMDos::Command* command = CBMDos::Command::parseCommand(line, params);
            if (!command)
                continue;
            if (params.size() > line.size())
                violation(target, QStringLiteral("parameters longer than the command line"));
            if (folder.isEmpty()) {
                folder = engine.currentFolder();
                around = surroundings(engine);
            }
            const int code = command->execute(params, engine);
            // A command that does not move the drive acts on the current folder only.
            const QString after = engine.currentFolder();
            const QStringList now = surroundings(engine);
            if (after == folder && now != around)
                violation(target, QStringLiteral("%1 changed a folder above the current one")
                                      .arg(QString::fromLatin1(line.toHex(' '))));
            folder = after;
            around = now;
            if (!knownStatusCode(code))
                violation(target, QStringLiteral("command %1 answered status %2")
                                      .arg(command->keywords())
                                      .arg(code));
        }
        checkDriveMemory(target, engine);
        engine.setFileOpsNotify(nullptr);
    }
}

void runImageDriver(const ImageTarget& kind, const QByteArray& input)
{
    const QByteArray targetName = kind.name.toLatin1();
    const char* target = targetName.constData();
    prepareScratch(kind.fixtures);
    const QString name = scratchName + QStringLiteral("/FUZZ.") + kind.extension;
    if (!workArea->overwrite(name, input))
        violation("fixture", workArea->failure());
    const QString path = rootPath() + QLatin1Char('/') + name;
    // Generous bounds: no medium holds more lines than a line per 8 bytes of its image, and
    // no file of it is larger than the image itself.
    const int lineBudget = 256 + input.size() / 8;
    const qint64 byteBudget = (1 << 20) + 2 * qint64(input.size());
    {
        HostFolder folder;
        folder.serve(scratchPath());
        std::unique_ptr<FileDriverBase> driver = kind.makeDriver(folder);
        const bool mounted = driver->mountHostImage(path);
        if (kind.readsOnMount && mounted)
            readToEnd(target, *driver, byteBudget);

        QStringList names;
        if (driver->supportsListing()) {
            Directory directory;
            driver->readDirectory({}, directory);
            const DirectoryLines listing = ListingWriter::lines(directory);
            if (listing.size() > lineBudget)
                violation(target,
                          QStringLiteral("listing does not end (%1 lines)").arg(listing.size()));
            QStringList texts;
            for (const DirectoryLine& line : listing)
                texts << QString::fromLatin1(line.text);
            names = listedNames(texts);
        }
        LineRecorder sink(target, lineBudget);
        if (driver->supportsMediaInfo() && driver->sendMediaInfo(sink) &&
            sink.numbers() != QList<short>{0, 1, 2})
            violation(target,
                      QStringLiteral("media information of %1 lines").arg(sink.lines().size()));

        for (const QString& name : names) {
            if (driver->fopen(name)) {
                readToEnd(target, *driver, byteBudget);
                driver->close();
            }
        }
        if (auto* disk = dynamic_cast<DiskDriver*>(driver.get()); disk && mounted)
            checkDiskWrites(target, *disk, path, names);
        driver->unmountHostImage();
        if (!driver->isEOF())
            violation(target, QStringLiteral("more to read after the image was unmounted"));
    }
    checkConfinement(target);
}

QStringList targetNames()
{
    QStringList names{QStringLiteral("decoder"), QStringLiteral("dos")};
    for (const ImageTarget& image : imageTargets())
        names.append(image.name);
    return names;
}

bool runTarget(const QString& name, const QByteArray& input)
{
    if (name == QLatin1String("decoder")) {
        runDecoder(input);
        return true;
    }
    if (name == QLatin1String("dos")) {
        runDosCommands(input);
        return true;
    }
    for (const ImageTarget& image : imageTargets()) {
        if (image.name == name) {
            runImageDriver(image, input);
            return true;
        }
    }
    return false;
}

} // namespace FuzzHarness
