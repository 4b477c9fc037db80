// The event log dock: coloured runs per record, pause, clear and saving the log.
#include "logging/logger.h"
#include "ui/logviewwriter.h"
#include "windowfixture.h"

#include <QSignalSpy>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

using namespace WindowFixture;
using Logging::Log;

namespace {

struct Run
{
    QString text;
    QColor color;
    int weight;
};

// The character runs of the last record (the block before the trailing empty one).
QList<Run> lastRecordRuns(QPlainTextEdit& log)
{
    QTextBlock block = log.document()->lastBlock();
    if (block.text().isEmpty())
        block = block.previous();
    QList<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        runs.append({fragment.text(), fragment.charFormat().foreground().color(),
                     fragment.charFormat().fontWeight()});
    }
    return runs;
}

// Records reach the view in batches: waits until the text shows up there. Ten thousand
// records take the sanitized build on a busy machine well over the usual five seconds.
bool shows(QPlainTextEdit& log, const QString& text)
{
    return QTest::qWaitFor([&] { return log.toPlainText().contains(text); }, 60000);
}

void logInfo(const QString& message)
{
    Log(QStringLiteral("TESTFAC"), Logging::info, message);
}

QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestMainWindowLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        isolateSettings(store.path());
    }
    void init()
    {
        resetStore();
        images = std::make_unique<QTemporaryDir>();
        window = openWindow(images->path());
        log = widget<QPlainTextEdit>(*window, "log");
        QVERIFY(log);
        QVERIFY(shows(*log, QStringLiteral("Application Initialized.")));
    }
    void cleanup() { window.reset(); }

    void recordShowsTimeLevelAndMessageRuns_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QColor>("levelColor");
        QTest::newRow("error") << int(Logging::error) << "E" << QColor(Qt::red);
        QTest::newRow("warning") << int(Logging::warning) << "W" << QColor("orange");
        QTest::newRow("info") << int(Logging::info) << "I" << QColor(Qt::blue);
        QTest::newRow("success") << int(Logging::success) << "S" << QColor(Qt::darkGreen);
    }
    void recordShowsTimeLevelAndMessageRuns()
    {
        QFETCH(int, level);
        QFETCH(QString, letter);
        QFETCH(QColor, levelColor);
        Log(QStringLiteral("TESTFAC"), Logging::LogLevel(level), QStringLiteral("hello there"));
        QVERIFY(shows(*log, QStringLiteral("hello there")));

        const QList<Run> runs = lastRecordRuns(*log);
        QCOMPARE(runs.size(), 3);
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
                .match(runs.at(0).text)
                .hasMatch());
        QCOMPARE(runs.at(0).color, QColor(Qt::darkGray));
        QCOMPARE(runs.at(0).weight, 50);
        QCOMPARE(runs.at(1).text, QStringLiteral(" %1 TESTFAC ").arg(letter));
        QCOMPARE(runs.at(1).color, levelColor);
        QCOMPARE(runs.at(1).weight, 75);
        QCOMPARE(runs.at(2).text, QStringLiteral("hello there"));
        QCOMPARE(runs.at(2).color, QColor(Qt::darkBlue));
        QCOMPARE(runs.at(2).weight, 50);
    }

    void pausedRecordsAreDropped()
    {
        auto* pause = widget<QPushButton>(*window, "pauseLog");
        // Queued before the pause, not yet written: dropped with the pause too.
        logInfo(QStringLiteral("while paused, queued"));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        for (int i = 0; i < 3; ++i)
            Log(QStringLiteral("TESTFAC"), Logging::info, QStringLiteral("while paused %1").arg(i));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        logInfo(QStringLiteral("after resume"));

        QVERIFY(shows(*log, QStringLiteral("after resume")));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("while paused")));
    }

    // A burst reaches the document in whole batches, each one edit, never record by record.
    void burstIsWrittenInBatches_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("edits");
        QTest::newRow("one batch") << LogViewWriter::maxBatch << 1;
        QTest::newRow("three batches") << 3 * LogViewWriter::maxBatch << 3;
    }
    void burstIsWrittenInBatches()
    {
        QFETCH(int, records);
        QFETCH(int, edits);
        const int before = log->document()->blockCount();
        QSignalSpy written(log->document(), &QTextDocument::contentsChanged);
        for (int i = 0; i < records; ++i)
            logInfo(QStringLiteral("burst %1").arg(i));
        QCOMPARE(written.count(), 0);
        QVERIFY(shows(*log, QStringLiteral("burst %1\n").arg(records - 1)));
        QCOMPARE(written.count(), edits);
        QCOMPARE(log->document()->blockCount(), before + records);
    }

    void oldestRecordsGoInLargeSteps()
    {
        const int cap = LogViewWriter::maxRecords;
        const int step = LogViewWriter::trimStep;
        // The window logged its start; two bursts fill the view to one step beyond the cap.
        const int before = log->document()->blockCount() - 1;
        for (int i = before; i < cap; ++i)
            logInfo(QStringLiteral("record %1").arg(i));
        QVERIFY(shows(*log, QStringLiteral("record %1\n").arg(cap - 1)));
        for (int i = cap; i < cap + step; ++i)
            logInfo(QStringLiteral("record %1").arg(i));
        QVERIFY(shows(*log, QStringLiteral("record %1\n").arg(cap + step - 1)));
        QCOMPARE(log->document()->blockCount() - 1, cap + step);

        logInfo(QStringLiteral("one more"));
        QVERIFY(shows(*log, QStringLiteral("one more")));
        QCOMPARE(log->document()->blockCount() - 1, cap);
        // Trimmed records must not live on in an undo history.
        QVERIFY(!log->document()->isUndoAvailable());
        QVERIFY(log->document()->firstBlock().text().endsWith(
            QStringLiteral("record %1").arg(step + 1)));
    }

    void queueKeepsTheNewestRecords()
    {
        const int overflow = 5;
        for (int i = 0; i < LogViewWriter::maxQueued + overflow; ++i)
            logInfo(QStringLiteral("queued %1").arg(i));
        const QString last =
            QStringLiteral("queued %1\n").arg(LogViewWriter::maxQueued + overflow - 1);
        QVERIFY(shows(*log, last));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("queued %1\n").arg(overflow - 1)));
        QVERIFY(log->toPlainText().contains(QStringLiteral("queued %1\n").arg(overflow)));
    }

    void clearDisablesButtonsUntilNextRecord()
    {
        const QList<QPushButton*> buttons{
            widget<QPushButton>(*window, "saveHtml"), widget<QPushButton>(*window, "saveLog"),
            widget<QPushButton>(*window, "clearLog"), widget<QPushButton>(*window, "pauseLog")};
        // A record still queued when the view is cleared goes with it.
        logInfo(QStringLiteral("queued at the clear"));
        clearLog(QStringLiteral("Clear"));
        QVERIFY(log->toPlainText().isEmpty());
        for (QPushButton* button : buttons)
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        // Records are written in order: had the queued one survived, it would come first.
        logInfo(QStringLiteral("next"));
        QVERIFY(shows(*log, QStringLiteral("next")));
        QVERIFY2(!log->toPlainText().contains(QStringLiteral("queued at the clear")),
                 qPrintable(log->toPlainText()));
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
        QVERIFY(widget<QPushButton>(*window, "clearLog")->isEnabled());
    }

    void clearWhilePausedLeavesPauseUsable()
    {
        auto* pause = widget<QPushButton>(*window, "pauseLog");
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
        const QString path = images->filePath(button + QStringLiteral(".out"));

        // Saved straight away: the queued records are written out first.
        const auto answer = answerFileDialog(path);
        widget<QPushButton>(*window, qPrintable(button))->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));

        const QString saved = fileText(path);
        QCOMPARE(saved, html ? log->document()->toHtml() : log->toPlainText());
        if (html) {
            QVERIFY(saved.contains(QStringLiteral("font-weight:600")));
            QVERIFY(saved.contains(QColor(Qt::red).name()));
        } else {
            const QStringList lines = saved.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(lines.last().endsWith(QStringLiteral(" E TESTFAC second record")));
            QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral(" W TESTFAC first record")));
        }
    }

    void cancelledSaveWritesNothing()
    {
        const auto answer = answerFileDialog(QString());
        widget<QPushButton>(*window, "saveLog")->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));
        QCOMPARE(QDir(images->path()).entryList(QDir::Files), QStringList());
    }

    void unwritableFileIsReported()
    {
        const QString path = images->filePath(QStringLiteral("missing/folder/log.txt"));
        const auto answer = answerFileDialog(path);
        widget<QPushButton>(*window, "saveLog")->click();
        QCOMPARE(answer->seen(), QStringLiteral("QFileDialog"));

        QVERIFY(!QFile::exists(path));
        QVERIFY(shows(*log, QStringLiteral("Could not write the log file ")));
        const QList<Run> runs = lastRecordRuns(*log);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(1).text, QStringLiteral(" E MAIN "));
        QVERIFY2(runs.at(2).text.startsWith(QStringLiteral("Could not write the log file ")),
                 qPrintable(runs.at(2).text));
        QVERIFY(runs.at(2).text.contains(QStringLiteral("log.txt")));
    }

private:
    // Clicks Clear Log and answers its question with the button of that text (mnemonics aside).
    void clearLog(const QString& answer)
    {
        ModalAnswer reply([answer](QWidget* modal) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (QString(button->text()).remove(QLatin1Char('&')) == answer)
                    button->click();
            }
        });
        widget<QPushButton>(*window, "clearLog")->click();
        QCOMPARE(reply.seen(), QStringLiteral("QMessageBox"));
    }

    QTemporaryDir store;
    std::unique_ptr<QTemporaryDir> images;
    std::unique_ptr<MainWindow> window;
    QPlainTextEdit* log = nullptr;
};

QTEST_MAIN(TestMainWindowLog)
#include "tst_mainwindow_log.moc"
