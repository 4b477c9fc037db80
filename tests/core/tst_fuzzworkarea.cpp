// Tests the fuzz harness's work folder: every change a run can make is undone by one restore.
#include "fuzzharnessworkarea.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <QtTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using FuzzHarness::WorkArea;

namespace {

using Change = std::function<void(const QString& root)>;

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Every entry below the root: folders by name, files with their mode and content.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        struct stat status
        {
        };
        lstat(QFile::encodeName(path).constData(), &status);
        QByteArray description = QByteArray::number(status.st_mode, 8);
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                description += ' ' + file.readAll();
        }
        entries.insert(path.mid(root.size()), description);
    }
    return entries;
}

// The fixtures of init() by their paths relative to the work folder ("" is the folder).
QStringList fixtureNames()
{
    return {QString(), "note", "D", "D/image", "D/E", "D/E/inner"};
}

ino_t inode(const QString& path)
{
    struct stat status
    {
    };
    lstat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestFuzzWorkArea : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoreUndoes_data();
    void restoreUndoes();
    void restoreKeepsWhatIsUntouched();
    void runFileIsOverwrittenAndKept();
    void provenUnchangedOnlyWhenTimesProveIt();

private:
    std::unique_ptr<WorkArea> m_area;
    QMap<QString, QByteArray> m_pristine;
};

void TestFuzzWorkArea::init()
{
    m_area = std::make_unique<WorkArea>();
    QVERIFY(m_area->isValid());
    m_area->addFile(QStringLiteral("note"), "left alone\n");
    m_area->addFolder(QStringLiteral("D"));
    m_area->addFile(QStringLiteral("D/image"), QByteArray(4096, 'i'));
    m_area->addFolder(QStringLiteral("D/E"));
    m_area->addFile(QStringLiteral("D/E/inner"), "inner");
    QVERIFY2(m_area->restore(), qPrintable(m_area->failure()));
    m_pristine = snapshot(m_area->path());
    QCOMPARE(m_pristine.size(), 5);
}

void TestFuzzWorkArea::cleanup()
{
    m_area.reset();
}

void TestFuzzWorkArea::restoreUndoes_data()
{
    QTest::addColumn<bool>("later");
    QTest::addColumn<Change>("change");
    const QList<QPair<const char*, Change>> changes{
        // The same size and, in the same clock tick, the same times: only the content differs.
        {"file rewritten in place",
         [](const QString& root) {
             write(root + "/D/image", QByteArray(4096, 'j'), QIODevice::ReadWrite);
         }},
        {"file grown",
         [](const QString& root) { write(root + "/note", "more", QIODevice::Append); }},
        {"file removed", [](const QString& root) { QVERIFY(QFile::remove(root + "/note")); }},
        {"file made read-only",
         [](const QString& root) {
             QVERIFY(chmod(QFile::encodeName(root + "/note").constData(), 0444) == 0);
         }},
        {"file renamed over another",
         [](const QString& root) {
             QVERIFY(::rename(QFile::encodeName(root + "/D/E/inner").constData(),
                              QFile::encodeName(root + "/note").constData()) == 0);
         }},
        {"folder removed with its content",
         [](const QString& root) { QVERIFY(QDir(root + "/D").removeRecursively()); }},
        {"file replaced by a folder holding a file",
         [](const QString& root) {
             QVERIFY(QFile::remove(root + "/D/image"));
             QVERIFY(QDir(root).mkpath("D/image/deeper"));
             write(root + "/D/image/deeper/x", "x", QIODevice::WriteOnly);
         }},
        {"folder replaced by a link to another",
         [](const QString& root) {
             QVERIFY(QDir(root + "/D/E").removeRecursively());
             QVERIFY(QFile::link(root + "/D", root + "/D/E"));
         }},
        {"new entries at every level",
         [](const QString& root) {
             write(root + "/new", "n", QIODevice::WriteOnly);
             write(root + "/D/E/.hidden", "h", QIODevice::WriteOnly);
             QVERIFY(QDir(root).mkpath("D/F/G"));
         }},
    };
    for (const auto& change : changes) {
        QTest::newRow(qPrintable(QStringLiteral("%1, at once").arg(change.first)))
            << false << change.second;
        QTest::newRow(qPrintable(QStringLiteral("%1, later").arg(change.first)))
            << true << change.second;
    }
}

// "At once" changes land in the clock tick of the restore before; "later" ones after it.
void TestFuzzWorkArea::restoreUndoes()
{
    QFETCH(bool, later);
    QFETCH(Change, change);
    if (later)
        QThread::msleep(30);
    change(m_area->path());
    QVERIFY(snapshot(m_area->path()) != m_pristine);
    // Whatever the times prove unchanged is as the restore left it.
    const QMap<QString, QByteArray> now = snapshot(m_area->path());
    for (const QString& entry : fixtureNames()) {
        if (!m_area->provenUnchanged(entry))
            continue;
        const QString prefix = entry.isEmpty() ? QString() : QLatin1Char('/') + entry;
        const auto below = [&](const QMap<QString, QByteArray>& state) {
            QMap<QString, QByteArray> own; // the entry itself and the names right below it
            for (auto it = state.cbegin(); it != state.cend(); ++it) {
                if (it.key() == prefix)
                    own.insert(it.key(), it.value());
                else if (it.key().startsWith(prefix + QLatin1Char('/')) &&
                         !it.key().mid(prefix.size() + 1).contains(QLatin1Char('/')))
                    own.insert(it.key(), QByteArray());
            }
            return own;
        };
        QVERIFY2(below(now) == below(m_pristine), qPrintable(entry));
    }
    QVERIFY2(m_area->restore(), qPrintable(m_area->failure()));
    QCOMPARE(snapshot(m_area->path()), m_pristine);
    // A second restore right away finds nothing to do and keeps it so.
    QVERIFY(m_area->restore());
    QCOMPARE(snapshot(m_area->path()), m_pristine);
}

void TestFuzzWorkArea::restoreKeepsWhatIsUntouched()
{
    const QString root = m_area->path();
    const ino_t image = inode(root + "/D/image");
    const ino_t inner = inode(root + "/D/E/inner");
    write(root + "/note", "changed\n", QIODevice::WriteOnly);
    QVERIFY(m_area->restore());
    QCOMPARE(snapshot(root), m_pristine);
    QCOMPARE(inode(root + "/D/image"), image);
    QCOMPARE(inode(root + "/D/E/inner"), inner);
}

void TestFuzzWorkArea::runFileIsOverwrittenAndKept()
{
    const QString root = m_area->path();
    QVERIFY(m_area->overwrite(QStringLiteral("D/input"), QByteArray(300, 'a')));
    QVERIFY(m_area->restore());
    QFile input(root + "/D/input");
    QVERIFY(input.open(QIODevice::ReadOnly));
    QCOMPARE(input.readAll(), QByteArray(300, 'a'));
    input.close();

    // A shorter input leaves nothing of the longer one behind.
    QVERIFY(m_area->overwrite(QStringLiteral("D/input"), "bb"));
    QVERIFY(input.open(QIODevice::ReadOnly));
    QCOMPARE(input.readAll(), QByteArray("bb"));
    input.close();

    // Another file put in its place, with or without a restore since: the next input goes to
    // the file at the path, not to the one the last input went to.
    const auto replace = [&] {
        write(root + "/D/other", "other file", QIODevice::WriteOnly);
        QVERIFY(::rename(QFile::encodeName(root + "/D/other").constData(),
                         QFile::encodeName(root + "/D/input").constData()) == 0);
    };
    for (const bool restoring : {true, false}) {
        replace();
        if (restoring)
            QVERIFY(m_area->restore());
        QVERIFY(m_area->overwrite(QStringLiteral("D/input"), "cc"));
        QVERIFY(input.open(QIODevice::ReadOnly));
        QCOMPARE(input.readAll(), QByteArray("cc"));
        input.close();
    }

    // Once it is no longer a file, it goes like any stranger.
    QVERIFY(QFile::remove(root + "/D/input"));
    QVERIFY(QDir(root).mkdir("D/input"));
    QVERIFY(m_area->restore());
    QCOMPARE(snapshot(root), m_pristine);
}

// Entries restored in the clock tick of the restore cannot be proven; once a later restore has
// run, every entry left alone is.
void TestFuzzWorkArea::provenUnchangedOnlyWhenTimesProveIt()
{
    QVERIFY(m_area->overwrite(QStringLiteral("input"), "run"));
    QThread::msleep(30);
    QVERIFY(m_area->restore());
    for (const QString& entry : fixtureNames())
        QVERIFY2(m_area->provenUnchanged(entry), qPrintable(entry));
    // The run's own file proves nothing, nor does a name that is no fixture.
    QVERIFY(!m_area->provenUnchanged(QStringLiteral("input")));
    QVERIFY(!m_area->provenUnchanged(QStringLiteral("D/stranger")));

    write(m_area->path() + "/D/E/inner", "other", QIODevice::ReadWrite);
    QVERIFY(!m_area->provenUnchanged(QStringLiteral("D/E/inner")));
    QVERIFY(m_area->provenUnchanged(QStringLiteral("D/E")));
    write(m_area->path() + "/D/new", "n", QIODevice::WriteOnly);
    QVERIFY(!m_area->provenUnchanged(QStringLiteral("D")));
    QVERIFY(m_area->provenUnchanged(QString()));
}

QTEST_GUILESS_MAIN(TestFuzzWorkArea)
#include "tst_fuzzworkarea.moc"
