// Which entries a host folder shows: patterns in any case, folders, the way up, links.
#include "drivers/folderentries.h"
#include "drivers/hostfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Builds a small folder tree on disk and checks which names a FolderEntries rule returns for a
// HostFolder positioned in it. init() makes the tree afresh before each test function and data
// row, so no row sees another's files. entries() serves and enters a folder for each row of
// entries_data(), then compares the sorted names from namesOf() with the row's list.
class TestFolderEntries : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> dir;
    QString top; // the served folder, holding the folder listed below it

    QStringList namesOf(const FolderEntries& rule, const HostFolder& folder) const
    {
        QStringList names;
        for (const QFileInfo& entry : rule.of(folder))
            names << entry.fileName();
        // Sorts by character code, so the expected lists must follow that order: ".." first,
        // capitals before small letters, and "GAME1.PRG" before "GAME12.PRG" because '.' comes
        // before '2'.
        names.sort();
        return names;
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        // Resolves links in the temporary path itself, so that the links made below are the only
        // ones on the way to an entry.
        top = QDir(dir->path()).canonicalPath() + QStringLiteral("/top");
        const QString listed = top + QStringLiteral("/listed");
        QVERIFY(QDir().mkpath(listed + QStringLiteral("/SUB")));
        QVERIFY(QDir().mkpath(listed + QStringLiteral("/.HIDDEN")));
        for (const char* name : {"a.d64", "B.PRG", "GAME1.PRG", "GAME12.PRG", "X.T64", "C.TXT",
                                 ".hidden.d64", "game2.prg", "outside.prg"}) {
            QFile file(dir->path() +
                       (qstrcmp(name, "outside.prg") == 0 ? QStringLiteral("/")
                                                          : QStringLiteral("/top/listed/")) +
                       QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // One link stays inside the served folder, two lead out of it, one leads nowhere.
        QVERIFY(QFile::link(listed + "/B.PRG", listed + "/INSIDE.PRG"));
        // OUT.PRG matches "*.PRG", so its absence from the first row's list is due to where it
        // leads, not to its name.
        QVERIFY(QFile::link(dir->path() + "/outside.prg", listed + "/OUT.PRG"));
        QVERIFY(QFile::link(dir->path(), listed + "/OUTDIR"));
        QVERIFY(QFile::link(listed + "/GONE.PRG", listed + "/DANGLING.PRG"));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("filters");
        QTest::addColumn<bool>("showDirectories");
        QTest::addColumn<bool>("atTop");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("suffixes in any case")
            << "*.d64,*.PRG" << false << false
            << QStringList{"B.PRG", "GAME1.PRG", "GAME12.PRG", "INSIDE.PRG", "a.d64", "game2.prg"};
        QTest::newRow("question mark")
            << "GAME?.PRG" << false << false << QStringList{"GAME1.PRG", "game2.prg"};
        // Splitting at the commas gives "", "[AB].*" and ""; the set also matches the small a of
        // "a.d64".
        QTest::newRow("character set, empty patterns dropped")
            << ",[AB].*," << false << false << QStringList{"B.PRG", "a.d64"};
        // SUB matches neither pattern yet is expected.
        QTest::newRow("folders ignore the patterns, the way up below the top")
            << "*.T64,GAME*" << true << false
            << QStringList{"..", "GAME1.PRG", "GAME12.PRG", "SUB", "X.T64", "game2.prg"};
        QTest::newRow("no way up from the top")
            << "*.T64" << true << true << QStringList{"SUB", "X.T64"};
        QTest::newRow("everything")
            << "" << true << false
            << QStringList{"..",         "B.PRG", "C.TXT", "GAME1.PRG", "GAME12.PRG",
                           "INSIDE.PRG", "SUB",   "X.T64", "a.d64",     "game2.prg"};
    }
    void entries()
    {
        QFETCH(QString, filters);
        QFETCH(bool, showDirectories);
        QFETCH(bool, atTop);
        QFETCH(QStringList, names);
        HostFolder folder;
        // With atTop the listed folder is itself the one served, so ".." would lead out of it;
        // otherwise its parent is served.
        QVERIFY(folder.serve(atTop ? top + QStringLiteral("/listed") : top));
        QVERIFY(folder.enter(top + QStringLiteral("/listed")));
        QCOMPARE(namesOf(FolderEntries(filters, showDirectories), folder), names);
    }

    void nothingServedShowsNothing()
    {
        // An empty filter with folders shown is the widest rule, so the empty result comes from
        // the folder not being served.
        QVERIFY(FolderEntries(QString(), true).of(HostFolder()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFolderEntries)
#include "tst_folderentries.moc"
