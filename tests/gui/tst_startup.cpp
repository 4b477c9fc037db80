// Start-up helpers and the embedded resources: font families, font registration, style choice,
// icons.
#include "ui/startup.h"

#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The trailing slash matters: file names are appended directly.
const QString fontFolder = QStringLiteral(":/fonts/fonts/");

// A file that cannot be opened gives an empty array, which the caller checks before using the
// data.
QByteArray fontData(const QString& fileName)
{
    QFile file(fontFolder + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns 0 both when the font lacks the character and when no glyph list comes back, since index
// 0 is the missing-glyph entry and value(0) defaults to 0.
quint32 glyphFor(const QRawFont& font, char32_t codePoint)
{
    const QVector<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
    return glyphs.value(0);
}

} // namespace

// QtTest finds the slots by name: a function ending in _data fills the rows for the test it is
// named after, and init() runs before each row.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fontResourcesRegisterTheirFamily_data();
    void fontResourcesRegisterTheirFamily();
    void registerFontsFromResources();
    void registerFontsFromEmptyFolderNamesTheFirst();
    void registerFontsNamesSecondAndStillRegistersThird_data();
    void registerFontsNamesSecondAndStillRegistersThird();

    void preferredStyle_data();
    void preferredStyle();
    void userChoiceOfStyle_data();
    void userChoiceOfStyle();

    void iconsLoad_data();
    void iconsLoad();
};

// Runs once before the tests, so that the ":/" paths used below can be opened even if the
// resources come from a static library.
void TestStartup::initTestCase()
{
    Q_INIT_RESOURCE(resources);
}

void TestStartup::init()
{
    // Each test starts with only the system's fonts, so a family found afterwards was
    // registered by that test.
    QFontDatabase::removeAllApplicationFonts();
}

void TestStartup::fontResourcesRegisterTheirFamily_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("family");
    // Cell width divided by cell height. At the 16 pixels used below, the three rows expect
    // advances of 16, 32 and 8.
    QTest::addColumn<qreal>("widthFactor");

    QTest::newRow("C 64") << "PetMe64.ttf"
                          << "Pet Me 64" << 1.0;
    QTest::newRow("VIC 20") << "PetMe2X.ttf"
                            << "Pet Me 2X" << 2.0;
    QTest::newRow("80 columns") << "PetMe1282Y.ttf"
                                << "Pet Me 128 2Y" << 0.5;
}

void TestStartup::fontResourcesRegisterTheirFamily()
{
    QFETCH(QString, fileName);
    QFETCH(QString, family);
    QFETCH(qreal, widthFactor);

    const QByteArray data = fontData(fileName);
    QVERIFY(!data.isEmpty());
    // Registration returns -1 for data that is not a usable font, and that id must not be used to
    // ask for families.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    QVERIFY(id != -1);
    // Compared as a one-entry list: the file must provide exactly this family name, because code
    // selects the font by it.
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{family});

    // One character cell is as high as the pixel size; its width follows the variant.
    const int pixelSize = 16;
    // Built from the bytes themselves, so the measurements cannot come from a substitute font
    // picked by family matching.
    const QRawFont font(data, pixelSize);
    QVERIFY(font.isValid());
    // Letter, sign, space and arrow must share one advance, or columns on the screen would not
    // line up.
    for (char32_t character : {U'A', U'@', U' ', U'\u2191'}) {
        const QVector<QPointF> advances = font.advancesForGlyphIndexes({glyphFor(font, character)});
        // If no advance is returned, value(0) is a zero point and the comparison fails rather than
        // reading past the end.
        QCOMPARE(advances.value(0).x(), pixelSize * widthFactor);
    }

    // The command line editor stores the circumflex and underscore keys as these code points;
    // they must show the Commodore up-arrow and left-arrow.
    QVERIFY(glyphFor(font, U'\u2191') != 0);
    QCOMPARE(glyphFor(font, 0xE01E), glyphFor(font, U'\u2191'));
    QCOMPARE(glyphFor(font, 0xE01F), glyphFor(font, U'\u2190'));
}

void TestStartup::registerFontsFromResources()
{
    // An empty string means success; otherwise the result is the file name of a font that could
    // not be registered.
    QCOMPARE(Startup::registerFonts(), QString());
    const QStringList families = QFontDatabase().families();
    for (const char* family : {"Pet Me 64", "Pet Me 2X", "Pet Me 128 2Y"})
        QVERIFY2(families.contains(family), qPrintable(family));
}

// With every font missing, the result is still a single name, the first one tried. The folder is
// passed with its slash because the file name is put straight after it.
void TestStartup::registerFontsFromEmptyFolderNamesTheFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QCOMPARE(Startup::registerFonts(folder.path() + QLatin1Char('/')),
             QStringLiteral("PetMe64.ttf"));
}

void TestStartup::registerFontsNamesSecondAndStillRegistersThird_data()
{
    QTest::addColumn<bool>("secondPresent");

    QTest::newRow("second missing") << false;
    QTest::newRow("second not a font") << true;
}

void TestStartup::registerFontsNamesSecondAndStillRegistersThird()
{
    QFETCH(bool, secondPresent);

    // If the system itself had this family installed, finding it at the end would prove nothing
    // about registerFonts(). init() has already removed what earlier rows registered.
    QVERIFY(!QFontDatabase().families().contains(QStringLiteral("Pet Me 128 2Y")));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(fontFolder + "PetMe64.ttf", folder.filePath("PetMe64.ttf")));
    QVERIFY(QFile::copy(fontFolder + "PetMe1282Y.ttf", folder.filePath("PetMe1282Y.ttf")));
    if (secondPresent) {
        // The file object lives in this block so that its destructor flushes and closes it before
        // registerFonts() reads the folder.
        QFile broken(folder.filePath("PetMe2X.ttf"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, '\x5a'));
    }

    // A missing file and an unreadable one are reported alike, and neither stops the fonts after
    // it from being registered.
    QCOMPARE(Startup::registerFonts(folder.path() + QLatin1Char('/')),
             QStringLiteral("PetMe2X.ttf"));
    const QStringList families = QFontDatabase().families();
    QVERIFY(families.contains(QStringLiteral("Pet Me 64")));
    QVERIFY(families.contains(QStringLiteral("Pet Me 128 2Y")));
    QVERIFY(!families.contains(QStringLiteral("Pet Me 2X")));
}

// An empty chosen string means the current style stays. The platform's name is in lower case while
// the available names are capitalised, so "windows" here stands for the listed "Windows".
void TestStartup::preferredStyle_data()
{
    QTest::addColumn<bool>("userChose");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("chosen");
    const QStringList both{"Windows", "Fusion"};
    QTest::newRow("bare fallback replaced by Fusion") << false << "windows" << both << "Fusion";
    QTest::newRow("desktop style kept")
        << false << "breeze" << QStringList{"Breeze", "Windows", "Fusion"} << QString();
    QTest::newRow("user's choice kept") << true << "windows" << both << QString();
    // The bare style is kept when Fusion is not on offer, so the result does not name a style that
    // is unavailable.
    QTest::newRow("no Fusion to fall back on")
        << false << "windows" << QStringList{"Windows"} << QString();
}

void TestStartup::preferredStyle()
{
    QFETCH(bool, userChose);
    QFETCH(QString, platform);
    QFETCH(QStringList, available);
    QFETCH(QString, chosen);
    QCOMPARE(Startup::preferredStyle(userChose, platform, available), chosen);
}

// Either source is enough to count as a choice: an argument, with its value separate or joined by
// "=", or a non-empty override. Other options, such as --folder, do not count.
void TestStartup::userChoiceOfStyle_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<bool>("chose");
    QTest::newRow("nothing") << QStringList{"korvent", "--folder", "x"} << QByteArray() << false;
    QTest::newRow("-style NAME") << QStringList{"korvent", "-style", "windows"} << QByteArray()
                                 << true;
    QTest::newRow("--style=NAME") << QStringList{"korvent", "--style=windows"} << QByteArray()
                                  << true;
    QTest::newRow("environment") << QStringList{"korvent"} << QByteArray("kvantum") << true;
}

// The override is handed in as a value, so these rows do not depend on the environment the tests
// run in.
void TestStartup::userChoiceOfStyle()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, override);
    QFETCH(bool, chose);
    QCOMPARE(Startup::userChoseStyle(arguments, override), chose);
}

void TestStartup::iconsLoad_data()
{
    QTest::addColumn<QString>("name");

    // The file name doubles as the row's tag, so a failure report says which icon is at fault.
    for (const char* name :
         {"exit.png", "1541.ico", "settings.png", "floppy_mount.png", "arrow_refresh.png",
          "floppy_unmount.png", "restart.png", "pause.png", "clear.png", "filter.png", "save.png",
          "html.png", "browse.png", "ok.png", "cancel.png"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestStartup::iconsLoad()
{
    QFETCH(QString, name);

    const QString path = QStringLiteral(":/icons/icons/") + name;
    // The buttons and the about dialog show them at 32 x 32 without scaling.
    const QPixmap pixmap(path);
    // A pixmap is null when the file is missing or cannot be decoded, so this covers both before
    // the size is compared.
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(32, 32));
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    // QIcon may load its file on demand, so a picture is requested to make it actually read one.
    QVERIFY(!icon.pixmap(32, 32).isNull());
}

// Creates the application object before the tests run; QFontDatabase and QPixmap need it.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
