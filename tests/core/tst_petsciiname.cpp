// PetsciiName: every code both ways, host names as the computer lists them, and a folder of real
// files (names that are not UTF-8 among them) found again by their listed names.
#include "drivers/petsciiname.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The replacement, by a short name: many expected names hold it.
const QByteArray R(1, PetsciiName::replacement);

QByteArray codeText(int code)
{
    return "code 0x" + QByteArray::number(code, 16);
}

// The folder's entries as the file system holds their names: QDir would hand them over
// through QFile::decodeName, which is what this test must not rely on.
QList<QByteArray> fileNamesIn(const QString& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool writeThroughBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

QByteArray readThroughBytes(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

struct FolderName
{
    const char* tag;
    QByteArray fileName; // as the file system holds it
    QByteArray listed;
};

// One folder holds all of them at once, so a name that lists like another shows.
QList<FolderName> folderNames()
{
    const QByteArray saved("AC/DC\xA0\xC1\x00", 8);
    return {
        {"collection name", "The Great Giana Sisters (1987)(Rainbow Arts).prg",
         "THE GREAT GIANA SISTERS (1987)(RAINBOW ARTS).PRG"},
        {"accents and brackets", QString::fromUtf8("Déjà Vu [cr Triad].prg").toUtf8(),
         "DEJA VU [CR TRIAD].PRG"},
        {"142 characters",
         "Last Ninja 2 - Back with a Vengeance (1988)(System 3 Software)(Side 1 of 2)"
         "[cr Fairlight][t +3 Remember][h Legend][a Ikari][f PAL]{de}{uk}.prg",
         "LAST NINJA 2 - BACK WITH A VENGEANCE (1988)(SYSTEM 3 SOFTWARE)(SIDE 1 OF 2)"
         "[CR FAIRLIGHT][T +3 REMEMBER][H LEGEND][A IKARI][F PAL]" +
             R + "DE" + R + R + "UK" + R + ".PRG"},
        {"saved with a slash, a shifted space, a graphic and NUL",
         QFile::encodeName(PetsciiName::toHost(saved)), saved},
        {"not UTF-8: a Latin-1 accent", "caf\xE9.prg", "CAF\xE9.PRG"},
        {"not UTF-8: another Latin-1 accent", "caf\xE8.prg", "CAF\xE8.PRG"},
        {"the valid twin QFile::decodeName makes of both", "caf\xEF\xBF\xBD.prg",
         "CAF" + R + ".PRG"},
        {"not UTF-8: PETSCII written byte for byte", "GAME\xC1\xA0", "GAME\xC1\xA0"},
        {"not UTF-8: a sequence cut short by ASCII", "m\xC3(1).prg", "M\xC3(1).PRG"},
        {"a byte order mark QFile::decodeName drops", "\xEF\xBB\xBFgame.prg", R + "GAME.PRG"},
        {"the name it would be taken for", "game.prg", "GAME.PRG"},
        {"emoji", QString::fromUtf8("🎮 Games.d64").toUtf8(), R + " GAMES.D64"},
    };
}

} // namespace

class TestPetsciiName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        const QByteArray path = QFile::encodeName(folder.path()) + '/';
        for (const FolderName& name : folderNames())
            QVERIFY2(writeThroughBytes(path + name.fileName, name.tag), name.tag);
    }

    // QTemporaryDir removes through decoded names, which miss the ones that are not UTF-8.
    void cleanupTestCase()
    {
        const QByteArray path = QFile::encodeName(folder.path()) + '/';
        for (const QByteArray& name : fileNamesIn(folder.path()))
            QVERIFY2(::unlink((path + name).constData()) == 0, name.constData());
    }

    void everyCodeBothWays()
    {
        QSet<uint> seen;
        QByteArray all;
        for (int code = 0; code < 256; ++code) {
            const QByteArray byte(1, char(code));
            const QString host = PetsciiName::hostCharacter(quint8(code));
            all += byte;
            QCOMPARE(PetsciiName::toHost(byte), host);
            const QVector<uint> points = host.toUcs4();
            QVERIFY2(points.size() == 1, codeText(code));
            const uint c = points.first();
            QVERIFY2(!seen.contains(c), codeText(code) + " shares its host character");
            seen.insert(c);
            // Something a host file name can hold and a reader sees: no slash, no control
            // character, no blank but the space itself.
            QVERIFY2(c != '/' && QChar::category(c) != QChar::Other_Control &&
                         (code == 0x20 || !QChar::isSpace(c)),
                     codeText(code));
            QVERIFY2(PetsciiName::fromHost(host) == byte, codeText(code));
            QVERIFY2(PetsciiName::fromFileName(QFile::encodeName(host)) == byte, codeText(code));
            const bool asInAscii = code >= 0x20 && code <= 0x5D && code != 0x2F && code != 0x5C;
            if (asInAscii)
                QVERIFY2(c == uint(code), codeText(code) + " is not the ASCII character");
        }
        QCOMPARE(PetsciiName::fromHost(PetsciiName::toHost(all)), all);
    }

    // Every host character on a real disk: the names are created through QFile and found
    // again through their bytes, sixteen codes to a name.
    void everyCodeNamesAHostFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QSet<QByteArray> written;
        for (int first = 0; first < 256; first += 16) {
            QByteArray codes;
            for (int code = first; code < first + 16; ++code)
                codes += char(code);
            QFile file(dir.filePath(PetsciiName::toHost(codes)));
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
            written.insert(codes);
        }
        QSet<QByteArray> listed;
        for (const QByteArray& name : fileNamesIn(dir.path()))
            listed.insert(PetsciiName::fromFileName(name));
        QCOMPARE(listed, written);
    }

    void fromHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("listed");
        QTest::newRow("both cases of a letter") << "aA Giana" << QByteArray("AA GIANA");
        QTest::newRow("sharp s grows") << QString::fromUtf8("Straße") << QByteArray("STRASSE");
        QTest::newRow("accents, composed") << QString::fromUtf8("Déjà vu") << QByteArray("DEJA VU");
        QTest::newRow("accents, decomposed")
            << QString::fromUtf8("De\u0301ja\u0300 vu") << QByteArray("DEJA VU");
        QTest::newRow("full-width, ligature, no-break space")
            << QString::fromUtf8("\uFF27\uFF41me\u00A0\uFB01le") << QByteArray("GAME FILE");
        QTest::newRow("ASCII without a PETSCII character of its own")
            << QString::fromUtf8("my_game^2 a\\b|c`d")
            << QByteArray("MY_GAME^2 A\xCD"
                          "B\xDD"
                          "C'D");
        QTest::newRow("typographic quote and dash")
            << QString::fromUtf8("Don’t – stop") << QByteArray("DON'T - STOP");
        QTest::newRow("a slash and its look-alike")
            << QString::fromUtf8("AC/DC \u2215") << QByteArray("AC/DC /");
        QTest::newRow("the table's own characters")
            << QString::fromUtf8("♠π£←␣") << QByteArray("\xC1\xFF\x5C\x5F\xA0");
        QTest::newRow("no PETSCII form") << QString::fromUtf8("~{}漢\uFFFD\t") << R.repeated(6);
        QTest::newRow("an emoji and its presentation selector")
            << QString::fromUtf8("\u2764\uFE0F 1") << QByteArray(R + " 1");
    }
    void fromHost()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, listed);
        QCOMPARE(PetsciiName::fromHost(host), listed);
        QCOMPARE(PetsciiName::fromFileName(QFile::encodeName(host)), listed);
    }

    void folderNameToListedAndBack_data()
    {
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("listed");
        for (const FolderName& name : folderNames())
            QTest::newRow(name.tag) << name.fileName << name.listed;
    }
    void folderNameToListedAndBack()
    {
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, listed);
        QCOMPARE(PetsciiName::fromFileName(fileName), listed);

        // The listed name leads back to this one file, opened through its bytes.
        QList<QByteArray> listedAlike;
        for (const QByteArray& entry : fileNamesIn(folder.path())) {
            if (PetsciiName::fromFileName(entry) == listed)
                listedAlike.append(entry);
        }
        QCOMPARE(listedAlike, QList<QByteArray>{fileName});
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + fileName;
        QCOMPARE(readThroughBytes(path), QByteArray(QTest::currentDataTag()));

        // A name QFile can reach lists the same through its decoded text.
        const QString decoded = QFile::decodeName(fileName);
        if (QFile::encodeName(decoded) == fileName)
            QCOMPARE(PetsciiName::fromHost(decoded), listed);
    }

private:
    QTemporaryDir folder;
};

QTEST_GUILESS_MAIN(TestPetsciiName)
#include "tst_petsciiname.moc"
