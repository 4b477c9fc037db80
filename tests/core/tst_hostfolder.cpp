// The served host folder: serving, moving the current folder, names against it, confinement.
#include "drivers/hostfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Checks which folder HostFolder serves, where its current folder stands and which names it lets
// through. Before each test a new tree is made under root: TOP, with SUB/INNER and an empty FILE
// in it. The tests serve TOP or a link, move about with enter and compare the paths reported,
// while resolve is asked for names that stay inside the top or leave it. A refused move or serve
// has to return false and leave the earlier state as it was.
class TestHostFolder : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> dir;
    // Canonical, since HostFolder reports paths with links resolved: a temporary folder reached
    // through a link would otherwise not compare equal.
    QString root;

    QString path(const QString& name) const { return root + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        root = QDir(dir->path()).canonicalPath();
        QVERIFY(QDir(root).mkpath("TOP/SUB/INNER"));
        QFile file(path("TOP/FILE"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void nothingServedReachesNothing()
    {
        const HostFolder folder;
        QVERIFY(folder.current().isEmpty());
        QVERIFY(folder.filePath(QStringLiteral("GAME")).isNull());
        QVERIFY(folder.resolve(QStringLiteral("GAME")).isNull());
        QVERIFY(!folder.currentExists());
        QVERIFY(!folder.atRoot());
    }

    void enter_data()
    {
        QTest::addColumn<QString>("start");  // below TOP
        QTest::addColumn<QString>("target"); // as the drive names it
        QTest::addColumn<QString>("after");  // below TOP; empty: TOP itself
        QTest::newRow("subfolder") << ""
                                   << "SUB"
                                   << "SUB";
        QTest::newRow("two levels") << ""
                                    << "SUB/INNER"
                                    << "SUB/INNER";
        QTest::newRow("parent") << "SUB/INNER"
                                << ".."
                                << "SUB";
        // Qt Test calls the data function before init, so root isn't this row's folder yet;
        // enter() fills in the placeholder.
        QTest::newRow("absolute") << ""
                                  << "<root>/TOP/SUB"
                                  << "SUB";
        QTest::newRow("missing, stays") << "SUB"
                                        << "MISSING"
                                        << "SUB";
        QTest::newRow("a file, stays") << ""
                                       << "FILE"
                                       << "";
    }
    void enter()
    {
        QFETCH(QString, start);
        QFETCH(QString, target);
        QFETCH(QString, after);
        target.replace(QStringLiteral("<root>"), root);
        const QString processFolder = QDir::currentPath();
        HostFolder folder;
        QVERIFY(folder.serve(path("TOP")));
        if (!start.isEmpty())
            QVERIFY(folder.enter(start));
        const QString expected = after.isEmpty() ? path("TOP") : path("TOP/" + after);
        // Has to be worked out before enter is called. For start SUB and target MISSING, expected
        // and current are both TOP/SUB, so enter must refuse; for SUB from the top they differ and
        // it must succeed.
        const bool moves = expected != folder.current();
        QCOMPARE(folder.enter(target), moves);
        QCOMPARE(folder.current(), expected);
        QCOMPARE(folder.root(), path("TOP"));
        QCOMPARE(folder.atRoot(), after.isEmpty());
        QCOMPARE(folder.filePath(QStringLiteral("GAME")), expected + QStringLiteral("/GAME"));
        // The drive's folder is its own: the process stays where it was.
        QCOMPARE(QDir::currentPath(), processFolder);
    }

    void serveKeepsTheOldFolderWhenRefused()
    {
        HostFolder folder;
        QVERIFY(folder.serve(path("TOP")));
        QVERIFY(folder.enter(QStringLiteral("SUB")));
        QVERIFY(!folder.serve(path("TOP/FILE")));
        QVERIFY(!folder.serve(path("MISSING")));
        QCOMPARE(folder.root(), path("TOP"));
        QCOMPARE(folder.current(), path("TOP/SUB"));
    }

    void linksAreSeenThrough()
    {
        QVERIFY(QFile::link(path("TOP/SUB"), path("LINK")));
        // OUT lies inside TOP but leads to the folder above it, so a name can look inside the top
        // and still reach outside.
        QVERIFY(QFile::link(root, path("TOP/OUT")));
        HostFolder folder;
        QVERIFY(folder.serve(path("LINK")));
        QCOMPARE(folder.root(), path("TOP/SUB"));
        QVERIFY(folder.serve(path("TOP")));
        // The answer is the cleaned name relative to the current folder, not an absolute path;
        // null means that the name leaves the top.
        QCOMPARE(folder.resolve(QStringLiteral("SUB/../FILE")), QStringLiteral("FILE"));
        QVERIFY(folder.resolve(QStringLiteral("..")).isNull());
        QVERIFY(folder.resolve(QStringLiteral("OUT/x")).isNull());
        QVERIFY(folder.resolve(root + QStringLiteral("/TOP/../x")).isNull());
        // Entering a link is possible; the confinement judges what a name reaches.
        QVERIFY(folder.enter(QStringLiteral("OUT")));
        QCOMPARE(folder.current(), root);
        // Current is now above the top, so TOP/FILE leads back inside while x stays outside. The
        // answer keeps TOP/ because it is relative to the current folder, not to the top.
        QCOMPARE(folder.resolve(QStringLiteral("TOP/FILE")), QStringLiteral("TOP/FILE"));
        QVERIFY(folder.resolve(QStringLiteral("x")).isNull());
    }

    void folderWithoutSearchRightIsNotEntered()
    {
        if (geteuid() == 0)
            QSKIP("root enters every folder");
        // Read without execute lets the folder be listed but not entered, so its existence alone
        // must not satisfy enter or serve.
        QVERIFY(QFile::setPermissions(path("TOP/SUB"), QFile::ReadOwner));
        HostFolder folder;
        QVERIFY(folder.serve(path("TOP")));
        QVERIFY(!folder.enter(QStringLiteral("SUB")));
        QVERIFY(!folder.serve(path("TOP/SUB")));
        QCOMPARE(folder.current(), path("TOP"));
        // Without write and search rights, removing the temporary folder could not take INNER out
        // of SUB.
        QVERIFY(QFile::setPermissions(path("TOP/SUB"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A removed current folder keeps its path: names still resolve inside the top, and the
    // drive can tell that the folder is gone.
    void removedCurrentFolder()
    {
        HostFolder folder;
        QVERIFY(folder.serve(path("TOP")));
        QVERIFY(folder.enter(QStringLiteral("SUB/INNER")));
        QVERIFY(folder.currentExists());
        QVERIFY(QDir(path("TOP/SUB")).removeRecursively());
        QVERIFY(!folder.currentExists());
        QCOMPARE(folder.resolve(QStringLiteral("NEW")), QStringLiteral("NEW"));
        // The parent, TOP/SUB, went in the same removal, so one step up finds nothing; the top's
        // absolute path is the way out.
        QVERIFY(!folder.enter(QStringLiteral("..")));
        QVERIFY(folder.enter(folder.root()));
        QVERIFY(folder.currentExists());
    }
};

QTEST_GUILESS_MAIN(TestHostFolder)
#include "tst_hostfolder.moc"
