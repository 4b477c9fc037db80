// The event log view on its own: coloured runs per record, batches, the cap, pause, clear and
// saving the log.
#include "logging/logger.h"
#include "ui/logview.h"
#include "ui/logviewwriter.h"
#include "windowfixture.h"

#include <QSignalSpy>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

using namespace WindowFixture;
using Logging::Log;

namespace {

// One stretch of equally formatted text, copied out of the document by value, so it stays valid
// when the view is edited later. The weight is on Qt 5's QFont scale, where 50 is normal and 75 is
// bold.
struct Run
{
    QString text;
    QColor color;
    int weight;
};

// The character runs of the last record (the block before the trailing empty one).
QList<Run> lastRecordRuns(QPlainTextEdit& log)
{
    // Each record ends with a line break, which leaves an empty block at the end of the document.
    // One step back from it reaches the newest record.
    QTextBlock block = log.document()->lastBlock();
    if (block.text().isEmpty())
        block = block.previous();
    QList<Run> runs;
    // The block iterator yields one fragment per change of character format. Neighbouring texts
    // with equal formats would merge into one run, so the number of runs is itself something the
    // tests can check.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // A run without a foreground of its own reports a default brush's colour here, not the
        // colour it is drawn in. The theme test therefore checks for the property first.
        runs.append({fragment.text(), fragment.charFormat().foreground().color(),
                     fragment.charFormat().fontWeight()});
    }
    return runs;
}

// Records reach the view in batches: waits until the text shows up there. Ten thousand
// records take the sanitized build on a busy machine well over the usual five seconds.
bool shows(QPlainTextEdit& log, const QString& text)
{
    // qWaitFor() runs the event loop between checks, which gives queued records the chance to be
    // written, and returns false after 60 seconds. The text may stand anywhere in the view, so
    // "burst 1" would also be found in "burst 10"; callers that count append a line break to the
    // text.
    return QTest::qWaitFor([&] { return log.toPlainText().contains(text); }, 60000);
}

// The contrast ratio of two colours as WCAG defines it, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel is made linear, then weighted. The three weights add up to
    // 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& color) {
        const auto channel = [](qreal value) {
            // Dark values lie on the straight part of the sRGB curve, the others on the power
            // part: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker makes the order of the arguments irrelevant and the result at least 1.
    // The 0.05 also keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The record goes to the shared logger, so it reaches the view only between addTransport() in
// init() and removeTransport() in cleanup().
void logInfo(const QString& message)
{
    Log(QStringLiteral("TESTFAC"), Logging::info, message);
}

// Returns an empty string for a file that cannot be opened, so a missing file fails a comparison
// with the expected text. The file is read without text mode, which keeps its line ends as they
// are on disk.
QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Every test gets a fresh view, registered as a transport of the one logger that all tests share.
// Log() only queues a record for the view; the document changes once the event loop runs. Tests
// therefore log first, wait with shows(), and then read the document.
class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    // The dock's view and buttons, with a view that takes the logger's records.
    void init()
    {
        // cleanup() leaves this folder in place; assigning the new one deletes the folder of the
        // test before.
        images = std::make_unique<QTemporaryDir>();
        dock = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(dock.get());
        // The dock is the parent of the log and of the buttons and deletes them, so these raw
        // pointers are good until dock.reset().
        log = new QPlainTextEdit(dock.get());
        layout->addWidget(log);
        // button() finds the buttons by these object names, and the save test takes two of them as
        // data, so a name changed here must change there too.
        for (const char* name : {"pauseLog", "clearLog", "filterSetup", "saveLog", "saveHtml"}) {
            auto* button = new QPushButton(dock.get());
            button->setObjectName(QString::fromLatin1(name));
            layout->addWidget(button);
        }
        // A plain QPushButton is not checkable; with this set, each click switches between paused
        // and running.
        button("pauseLog")->setCheckable(true);
        view = std::make_unique<LogView>(LogControls{*log, *button("pauseLog"), *button("clearLog"),
                                                     *button("filterSetup"), *button("saveLog"),
                                                     *button("saveHtml")});
        // The logger is handed a bare pointer while the test keeps ownership, so each
        // addTransport() needs its removeTransport() before the view is deleted.
        Logging::Logger::instance().addTransport(view.get());
        dock->show();
        // A first record, as the window's start gives one: the day's line stands above it.
        logInfo(QStringLiteral("view open"));
        // Waiting here empties the queue, so the tests start from a settled document of three
        // blocks: the day, this record and the empty last block.
        QVERIFY(shows(*log, QStringLiteral("view open")));
    }
    void cleanup()
    {
        // The order matters: the logger must let go of the view before the view is deleted, and
        // the view works on widgets that the dock owns, so it goes before the dock.
        Logging::Logger::instance().removeTransport(view.get());
        view.reset();
        dock.reset();
    }

    void recordShowsTimeLevelAndMessageRuns_data()
    {
        // The level is passed as an int, a type QTest can store without registering the enum, and
        // is cast back in the test.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("letter");
        QTest::newRow("error") << int(Logging::error) << "E";
        QTest::newRow("warning") << int(Logging::warning) << "W";
        QTest::newRow("info") << int(Logging::info) << "I";
        QTest::newRow("success") << int(Logging::success) << "S";
    }
    void recordShowsTimeLevelAndMessageRuns()
    {
        QFETCH(int, level);
        QFETCH(QString, letter);
        Log(QStringLiteral("TESTFAC"), Logging::LogLevel(level), QStringLiteral("hello there"));
        QVERIFY(shows(*log, QStringLiteral("hello there")));

        const QList<Run> runs = lastRecordRuns(*log);
        QCOMPARE(runs.size(), 3);
        // A time with milliseconds such as 09:05:07.123, with nothing around it: the space before
        // the level letter belongs to the next run.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                     .match(runs.at(0).text)
                     .hasMatch(),
                 qPrintable(runs.at(0).text));
        QCOMPARE(runs.at(0).weight, 50);
        QCOMPARE(runs.at(1).text, QStringLiteral(" %1 TESTFAC ").arg(letter));
        QCOMPARE(runs.at(1).weight, 75);
        QCOMPARE(runs.at(2).text, QStringLiteral("hello there"));
        QCOMPARE(runs.at(2).weight, 50);
        // The day of the records stands on the view's first line, once.
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        // Two records have been written by now, the one from init() and this one, so a count of 1
        // shows that the day is not repeated for each record.
        QCOMPARE(log->document()->firstBlock().text(), day);
        QCOMPARE(log->toPlainText().count(day), 1);
    }

    // Every run stands out from the view's background in a light and in a dark theme (the
    // contrast that WCAG asks of body text), and the levels differ from each other.
    void runsAreReadableInLightAndDarkThemes_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(42, 42, 42) << QColor(235, 235, 235);
        QTest::newRow("dark grey") << QColor(83, 83, 83) << QColor(255, 255, 255);
    }
    void runsAreReadableInLightAndDarkThemes()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QPalette palette = log->palette();
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        log->setPalette(palette);
        // The filter is consulted while a record is logged, so debug needs to be on just for the
        // loop below.
        Logging::Logger::instance().levelFilter()[Logging::debug] = true;
        const QList<Logging::LogLevel> levels{Logging::error, Logging::warning, Logging::info,
                                              Logging::success, Logging::debug};
        for (const Logging::LogLevel level : levels)
            Log(QStringLiteral("TESTFAC"), level, QStringLiteral("level %1").arg(level));
        // The logger outlives this test, so debug is switched off again before a failing check can
        // leave the function.
        Logging::Logger::instance().levelFilter()[Logging::debug] = false;
        // Debug is the last level in the list and records keep their order, so once it shows the
        // other four are there too.
        QVERIFY(shows(*log, QStringLiteral("level %1").arg(Logging::debug)));

        QSet<QRgb> levelColors;
        // The walk runs backwards from the newest record: the block before the empty last one
        // holds debug, and four steps further back is error.
        QTextBlock block = log->document()->lastBlock().previous();
        for (int i = 0; i < levels.size(); ++i, block = block.previous()) {
            QList<QTextFragment> fragments;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                fragments.append(it.fragment());
            // Time, level with facility, and message. The check also guards the access to fragment
            // 1 below.
            QCOMPARE(fragments.size(), 3);
            for (const QTextFragment& fragment : qAsConst(fragments)) {
                const QTextCharFormat format = fragment.charFormat();
                // A run without a colour of its own is drawn in the palette's text colour.
                const QColor drawn = format.hasProperty(QTextFormat::ForegroundBrush)
                                         ? format.foreground().color()
                                         : text;
                // 4.5 is the ratio WCAG asks of normal-sized text. White on the grey of 83 has
                // 1.05 / (0.087 + 0.05), about 7.7, which leaves coloured runs less room than the
                // darker base does.
                QVERIFY2(contrast(drawn, base) >= 4.5,
                         qPrintable(QStringLiteral("%1 on %2: %3")
                                        .arg(drawn.name(), base.name(), fragment.text())));
            }
            levelColors.insert(fragments.at(1).charFormat().foreground().color().rgb());
        }
        // The set drops duplicates, so it reaches five entries only if no two levels share a
        // colour.
        QCOMPARE(levelColors.size(), levels.size());
    }

    void pausedRecordsAreDropped()
    {
        auto* pause = button("pauseLog");
        // Queued before the pause, not yet written: dropped with the pause too.
        logInfo(QStringLiteral("while paused, queued"));
        // click() works synchronously and no event loop has run since the record above was logged,
        // so that record is still waiting in the queue.
        pause->click();
        // The caption names what the next click does, not the present state.
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        for (int i = 0; i < 3; ++i)
            Log(QStringLiteral("TESTFAC"), Logging::info, QStringLiteral("while paused %1").arg(i));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        logInfo(QStringLiteral("after resume"));

        // Records are written in the order they were logged, so when this one shows, any kept
        // earlier record would already stand above it. The text searched for next is the common
        // start of the queued record and the three paused ones.
        QVERIFY(shows(*log, QStringLiteral("after resume")));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("while paused")));
    }

    // A burst reaches the document in whole batches, each one edit, never record by record.
    void burstIsWrittenInBatches_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("edits");
        // The expected number of edits is the number of records divided by maxBatch, with no batch
        // left partly filled.
        QTest::newRow("one batch") << LogViewWriter::maxBatch << 1;
        QTest::newRow("three batches") << 3 * LogViewWriter::maxBatch << 3;
    }
    void burstIsWrittenInBatches()
    {
        QFETCH(int, records);
        QFETCH(int, edits);
        const int before = log->document()->blockCount();
        // The document emits contentsChanged once per finished edit block, so the signal count is
        // the number of batches.
        QSignalSpy written(log->document(), &QTextDocument::contentsChanged);
        for (int i = 0; i < records; ++i)
            logInfo(QStringLiteral("burst %1").arg(i));
        // The loop above never returns to the event loop, so nothing may have been written yet,
        // even with several batches waiting.
        QCOMPARE(written.count(), 0);
        QVERIFY(shows(*log, QStringLiteral("burst %1\n").arg(records - 1)));
        QCOMPARE(written.count(), edits);
        // One block per record: a batch adds no blank lines and no second day line.
        QCOMPARE(log->document()->blockCount(), before + records);
    }

    void oldestRecordsGoInLargeSteps()
    {
        // The limits come from the writer, so the test follows when they are changed.
        const int cap = LogViewWriter::maxRecords;
        const int step = LogViewWriter::trimStep;
        // Two bursts fill the view to one step beyond the cap.
        const int before = log->document()->blockCount() - 1;
        // The day line and the first record already fill blocks 0 and 1, so counting starts at 2
        // and "record i" lands in block i. After this loop the view holds exactly cap filled
        // blocks.
        for (int i = before; i < cap; ++i)
            logInfo(QStringLiteral("record %1").arg(i));
        // The wait drains the queue between the bursts. It keeps at most maxQueued records, so one
        // long burst could lose its oldest ones before they are written.
        QVERIFY(shows(*log, QStringLiteral("record %1\n").arg(cap - 1)));
        for (int i = cap; i < cap + step; ++i)
            logInfo(QStringLiteral("record %1").arg(i));
        QVERIFY(shows(*log, QStringLiteral("record %1\n").arg(cap + step - 1)));
        // Exactly cap + step blocks are still allowed; trimming starts with the next record.
        QCOMPARE(log->document()->blockCount() - 1, cap + step);

        logInfo(QStringLiteral("one more"));
        QVERIFY(shows(*log, QStringLiteral("one more")));
        // One record more makes cap + step + 1 blocks, and the view is cut back to cap at once.
        // That removes step + 1 blocks, so appends that follow need no trimming for a while.
        QCOMPARE(log->document()->blockCount() - 1, cap);
        // Trimmed records must not live on in an undo history.
        QVERIFY(!log->document()->isUndoAvailable());
        // Blocks 0 to step are gone, and because block numbers match record numbers, the first one
        // left is "record step + 1". The time and level stand before the message, hence
        // endsWith().
        QVERIFY(log->document()->firstBlock().text().endsWith(
            QStringLiteral("record %1").arg(step + 1)));
    }

    void queueKeepsTheNewestRecords()
    {
        const int overflow = 5;
        // With an overflow of 5, records 0 to maxQueued + 4 are logged without a pause for the
        // event loop. The five oldest, 0 to 4, have to give way.
        for (int i = 0; i < LogViewWriter::maxQueued + overflow; ++i)
            logInfo(QStringLiteral("queued %1").arg(i));
        const QString last =
            QStringLiteral("queued %1\n").arg(LogViewWriter::maxQueued + overflow - 1);
        QVERIFY(shows(*log, last));
        // The two checks enclose the border: record 4 is gone and record 5 is the oldest kept. The
        // line break keeps "queued 4" from matching "queued 40".
        QVERIFY(!log->toPlainText().contains(QStringLiteral("queued %1\n").arg(overflow - 1)));
        QVERIFY(log->toPlainText().contains(QStringLiteral("queued %1\n").arg(overflow)));
    }

    void clearDisablesButtonsUntilNextRecord()
    {
        const QList<QPushButton*> buttons{button("saveHtml"), button("saveLog"), button("clearLog"),
                                          button("pauseLog")};
        // A record still queued when the view is cleared goes with it.
        logInfo(QStringLiteral("queued at the clear"));
        clearLog(QStringLiteral("Clear"));
        // Empty means the day line is gone as well, not only the records.
        QVERIFY(log->toPlainText().isEmpty());
        for (QPushButton* button : buttons)
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        // Records are written in order: had the queued one survived, it would come first.
        logInfo(QStringLiteral("next"));
        QVERIFY(shows(*log, QStringLiteral("next")));
        QVERIFY2(!log->toPlainText().contains(QStringLiteral("queued at the clear")),
                 qPrintable(log->toPlainText()));
        // A single new record is enough to enable all four buttons again.
        for (QPushButton* button : buttons)
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }

    // Clearing cannot be undone: it asks first, and Cancel keeps every record.
    void clearAsksFirst()
    {
        logInfo(QStringLiteral("kept"));
        QVERIFY(shows(*log, QStringLiteral("kept")));
        clearLog(QStringLiteral("Cancel"));
        QVERIFY(log->toPlainText().contains(QStringLiteral("kept")));
        // A cancelled question must also leave the buttons alone, since there is still something
        // to clear.
        QVERIFY(button("clearLog")->isEnabled());
    }

    // Clearing normally disables Pause until the next record is written. While paused no record is
    // written, so a disabled button could never be clicked to resume.
    void clearWhilePausedLeavesPauseUsable()
    {
        auto* pause = button("pauseLog");
        pause->click();
        clearLog(QStringLiteral("Clear"));
        QVERIFY(pause->isEnabled());
        pause->click();
        logInfo(QStringLiteral("back again"));
        QVERIFY(shows(*log, QStringLiteral("back again")));
    }

    void saveWritesTheView_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("html");
        QTest::newRow("text") << "saveLog" << false;
        QTest::newRow("html") << "saveHtml" << true;
    }
    void saveWritesTheView()
    {
        QFETCH(QString, button);
        QFETCH(bool, html);
        Log(QStringLiteral("TESTFAC"), Logging::warning, QStringLiteral("first record"));
        Log(QStringLiteral("TESTFAC"), Logging::error, QStringLiteral("second record"));
        // The file is named after the button, inside the folder that init() made for this row.
        const QString path = images->filePath(button + QStringLiteral(".out"));

        // Saved straight away: the queued records are written out first.
        const auto answer = answerFileDialog(path);
        // The fetched variable hides the member function button(), so the widget is looked up
        // directly.
        widget<QPushButton>(*dock, qPrintable(button))->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));

        const QString saved = fileText(path);
        // The document is read after the save, so both sides would agree even if the queued
        // records were lacking in both. The checks below for the two records rule that out.
        QCOMPARE(saved, html ? log->document()->toHtml() : log->toPlainText());
        if (html) {
            // Qt 5 writes a font weight to HTML as eight times its value, so the bold 75 appears
            // as 600.
            QVERIFY(saved.contains(QStringLiteral("font-weight:600")));
            QVERIFY(
                saved.contains(LogViewWriter::levelColor(Logging::error, log->palette()).name()));
        } else {
            // The text ends with a line break; skipping empty parts makes the last entry the last
            // record.
            const QStringList lines = saved.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(lines.last().endsWith(QStringLiteral(" E TESTFAC second record")));
            QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral(" W TESTFAC first record")));
        }
    }

    void cancelledSaveWritesNothing()
    {
        // An empty path plays the user who closes the dialog without choosing a file.
        const auto answer = answerFileDialog(QString());
        button("saveLog")->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));
        // The folder is new for each test, so any file in it would come from the save.
        QCOMPARE(QDir(images->path()).entryList(QDir::Files), QStringList());
    }

    void unwritableFileIsReported()
    {
        // Neither parent folder exists, and opening a QFile does not create folders, so the write
        // must fail.
        const QString path = images->filePath(QStringLiteral("missing/folder/log.txt"));
        const auto answer = answerFileDialog(path);
        button("saveLog")->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));

        QVERIFY(!QFile::exists(path));
        // The failure is reported through the log itself, so it arrives like any other record and
        // needs the same wait.
        QVERIFY(shows(*log, QStringLiteral("Could not write the log file ")));
        const QList<Run> runs = lastRecordRuns(*log);
        QCOMPARE(runs.size(), 3);
        // The error comes from the program's own facility, MAIN, not from the TESTFAC of the test
        // records.
        QCOMPARE(runs.at(1).text, QStringLiteral(" E MAIN "));
        QVERIFY2(runs.at(2).text.startsWith(QStringLiteral("Could not write the log file ")),
                 qPrintable(runs.at(2).text));
        QVERIFY(runs.at(2).text.contains(QStringLiteral("log.txt")));
    }

private:
    QPushButton* button(const char* name) { return widget<QPushButton>(*dock, name); }

    // Clicks Clear Log and answers its question with the button of that text (mnemonics aside).
    void clearLog(const QString& answer)
    {
        // Set up before the click, since the question blocks inside click() until this function
        // has pressed one of its buttons. The answer is captured by value and compared without the
        // "&" that marks a mnemonic.
        ModalAnswer reply([answer](QWidget* modal) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (QString(button->text()).remove(QLatin1Char('&')) == answer)
                    button->click();
            }
        });
        button("clearLog")->click();
        // Confirms that a question was really asked; without it, a view that cleared silently
        // would pass.
        QCOMPARE(reply.seen(), QStringLiteral("QMessageBox"));
    }

    // Members are destroyed in reverse order, so the view goes before the dock it works on, as in
    // cleanup().
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<QWidget> dock;
    // Owned by the dock and replaced in each init(); it must not be used after dock.reset().
    QPlainTextEdit* log = nullptr;
    std::unique_ptr<LogView> view;
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
