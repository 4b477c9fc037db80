// The Commodore screen: looks and palettes, the look menus, listings in reverse video and the
// 25-line screen of the printed texts.
#include "drivers/filedriverbase.h"
#include "drivers/isendline.h"
#include "ui/screenlooks.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>

using namespace WindowFixture;

namespace {

// A medium whose listing is a fixed list of lines.
class ListingDriver : public FileDriverBase
{
public:
    QList<QPair<short, QString>> lines;
    bool listingWorks = true;

    const QStringList& extensions() const override
    {
        static const QStringList none;
        return none;
    }
    bool mountHostImage(const QString&) override { return true; }
    void unmountHostImage() override {}
    bool supportsListing() const override { return true; }
    bool sendListing(ISendLine& out) override
    {
        for (const auto& line : qAsConst(lines))
            out.sendLine(line.first, line.second);
        return listingWorks;
    }
    QString openedFileName() const override { return QString(); }
    qint64 openedFileSize() const override { return 0; }
    char getc() override { return 0; }
    bool isEOF() const override { return true; }
    bool close() override { return true; }
};

// Text and whether it is drawn reversed, per run of one screen line.
using Runs = QList<QPair<QString, bool>>;

Runs lineRuns(const QTextBlock& block, const ScreenColors& colors)
{
    Runs runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        const QColor background = format.background().color();
        const bool reversed = background == colors.text;
        if (!reversed && background != colors.background)
            qWarning("run %s has an unexpected background", qPrintable(it.fragment().text()));
        runs.append({it.fragment().text(), reversed});
    }
    return runs;
}

QStringList screenLines(QTextEdit& screen)
{
    return screen.toPlainText().split(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Runs)

class TestScreenView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
    }
    void cleanup() { window.reset(); }

    void lookAndPaletteGiveTheStyleSheet_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("border");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("cursorWidth");
        QTest::addColumn<QString>("checkedMachine");
        QTest::newRow("internal") << "Plus 4"
                                  << "internal" << 60
                                  << "background-color: rgb(64,64,224);\ncolor: rgb(160,160,255);\n"
                                     "border: 60px solid #a0a0ff;\npadding: -4px;\n"
                                     "font: 12pt \"Pet Me 64\";\n"
                                  << 16 << "actionPlus_4";
        QTest::newRow("C 64 vice") << "C 64"
                                   << "vice" << 60
                                   << "background-color: rgb(53,40,121);\ncolor: rgb(108,94,181);\n"
                                      "border: 60px solid #6c5eb5;\npadding: -4px;\n"
                                      "font: 12pt \"Pet Me 64\";\n"
                                   << 16 << "actionCommodore_64";
        QTest::newRow("VIC 20 vic20")
            << "VIC 20"
            << "vic20" << 60
            << "background-color: rgb(255,255,255);\ncolor: rgb(0,0,240);\n"
               "border: 60px solid #00f0f0;\npadding: -4px;\nfont: 12pt \"Pet Me 2X\";\n"
            << 32 << "actionVic_20";
        QTest::newRow("C 128 80 columns frodo, no border")
            << "C 128 (80 Col)"
            << "frodo" << 0
            << "background-color: rgb(0,0,0);\ncolor: rgb(0,255,204);\n"
               "border: 0px solid #000000;\npadding: -4px;\nfont: 12pt \"Pet Me 128 2Y\";\n"
            << 8 << "actionC_128_80_Col";
        // The menu matches names ignoring case, the look table does not.
        QTest::newRow("lower-case machine falls back")
            << "c 64"
            << "ccs64" << 60
            << "background-color: rgb(64,64,224);\ncolor: rgb(160,160,255);\n"
               "border: 60px solid #a0a0ff;\npadding: -4px;\nfont: 12pt \"Pet Me 64\";\n"
            << 16 << "actionCommodore_64";
    }
    void lookAndPaletteGiveTheStyleSheet()
    {
        QFETCH(QString, machine);
        QFETCH(QString, palette);
        QFETCH(int, border);
        QFETCH(QString, sheet);
        QFETCH(int, cursorWidth);
        QFETCH(QString, checkedMachine);
        resetStore({{"imageDirectory", images.path()},
                    {"cbmMachine", machine},
                    {"emulatorPalette", palette},
                    {"cbmBorderWidth", border}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");

        QCOMPARE(screen->styleSheet(), sheet);
        QCOMPARE(screen->cursorWidth(), cursorWidth);
        QVERIFY(widget<QAction>(*window, qPrintable(checkedMachine))->isChecked());
        const QString bootText = machineLooks().value(machine, fallbackMachineLook()).bootText;
        QCOMPARE(screen->toPlainText(), bootText);
        QVERIFY(screen->textCursor().atEnd());
    }

    void choosingALookRedrawsThePowerOnText()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        screen->setPlainText(QStringLiteral("0 \"SOME LISTING\""));

        widget<QAction>(*window, "actionPlus_4")->trigger();
        QCOMPARE(screen->toPlainText(), machineLooks().value(QStringLiteral("Plus 4")).bootText);
        widget<QAction>(*window, "actionPlus4")->trigger();
        QVERIFY(screen->styleSheet().startsWith(
            QStringLiteral("background-color: rgb(164,167,162);\ncolor: rgb(0,0,0);\n")));
        QVERIFY(widget<QAction>(*window, "actionPlus4")->isChecked());
        QVERIFY(!widget<QAction>(*window, "actionCcs64")->isChecked());
    }

    void bootTextsOfTheC128()
    {
        const QStringList narrow =
            machineLooks().value(QStringLiteral("C 128")).bootText.split(QLatin1Char('\n'));
        const QStringList wide = machineLooks()
                                     .value(QStringLiteral("C 128 (80 Col)"))
                                     .bootText.split(QLatin1Char('\n'));
        QCOMPARE(narrow.size(), wide.size());
        QCOMPARE(narrow.at(1), QStringLiteral(" COMMODORE BASIC V7.0 122365 BYTES FREE"));
        QCOMPARE(narrow.at(narrow.size() - 2), QStringLiteral("READY."));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(wide.at(i), QString(20, QLatin1Char(' ')) + narrow.at(i));
    }

    void listingLinesSwitchToReverseAtCode12_data()
    {
        QTest::addColumn<int>("lineNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("plain entry")
            << 12 << "  \"GAME\"            PRG" << Runs{{"12   \"GAME\"            PRG", false}};
        QTest::newRow("disk header") << 0 << "\x12\"TEST DISK       \" 2A"
                                     << Runs{{"0 ", false}, {"\"TEST DISK       \" 2A", true}};
        QTest::newRow("two codes") << 1
                                   << "A\x12"
                                      "B\x12"
                                      "C"
                                   << Runs{{"1 A", false}, {"B", true}, {"C", false}};
        QTest::newRow("negative line number") << -1 << "X" << Runs{{"-1 X", false}};
    }
    void listingLinesSwitchToReverseAtCode12()
    {
        QFETCH(int, lineNumber);
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        resetStore({{"imageDirectory", images.path()}, {"emulatorPalette", "vice"}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        ListingDriver driver;
        driver.lines = {{short(lineNumber), text}, {3, QStringLiteral("BLOCKS FREE.")}};

        static_cast<Interface::IFileOpsNotify&>(*window).imageMounted(QStringLiteral("X.D64"),
                                                                      &driver);

        const ScreenColors colors = screenColorsFor(QStringLiteral("C 64"), QStringLiteral("vice"));
        QTextBlock first = screen->document()->firstBlock();
        QCOMPARE(lineRuns(first, colors), runs);
        QCOMPARE(lineRuns(first.next(), colors), (Runs{{"3 BLOCKS FREE.", false}}));
        QCOMPARE(screen->document()->blockCount(), 3);
        QCOMPARE(widget<QWidget>(*window, "unmountCurrent")->isEnabled(), true);
        QCOMPARE(widget<QLabel>(*window, "nowMounted")->text(), QStringLiteral("X.D64"));
    }

    void failingListingLeavesTheScreenEmpty()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        ListingDriver driver;
        driver.lines = {{0, QStringLiteral("\x12\"HALF\"")}};
        driver.listingWorks = false;
        static_cast<Interface::IFileOpsNotify&>(*window).imageMounted(QStringLiteral("X.D64"),
                                                                      &driver);
        QCOMPARE(widget<QTextEdit>(*window, "imageDirList")->toPlainText(), QString());
    }

    void printedLinesScrollOffAFullScreen()
    {
        resetStore({{"imageDirectory", images.path()}});
        window = openWindow(images.path());
        auto* screen = widget<QTextEdit>(*window, "imageDirList");
        QStringList full;
        for (int i = 1; i <= 25; ++i)
            full << QStringLiteral("LINE %1").arg(i);
        screen->setPlainText(full.join(QLatin1Char('\n')));
        screen->moveCursor(QTextCursor::End);

        // The close of a transfer prints READY. over the cursor line.
        static_cast<Interface::IFileOpsNotify&>(*window).fileClosed(QStringLiteral("X"));
        QTRY_VERIFY(screen->toPlainText().contains(QStringLiteral("READY.")));

        const QStringList lines = screenLines(*screen);
        QCOMPARE(lines.size(), 25);
        QCOMPARE(lines.first(), QStringLiteral("LINE 2"));
        QCOMPARE(lines.at(23), QStringLiteral("READY."));
        QCOMPARE(lines.last(), QString());
        QVERIFY(screen->textCursor().atEnd());
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestScreenView)
#include "tst_screenview.moc"
