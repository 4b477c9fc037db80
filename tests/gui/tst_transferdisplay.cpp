// The transfer display on its own: LOAD and SAVE echo on the screen, the progress label and bar
// drawn at display rate, and what quitting would break off.
#include "engine/openoutcome.h"
#include "session/appsettings.h"
#include "ui/qcmdtextedit.h"
#include "ui/screenview.h"
#include "ui/startup.h"
#include "ui/transferdisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtMath>
#include <QtTest>

#include <memory>

class TestTransferDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QCOMPARE(Startup::registerFonts(), QString());
    }
    // The label and the bar in their row, idle as the window's form makes them, and a C 64
    // screen for the echo.
    void init()
    {
        settings = AppSettings();
        row = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(row.get());
        label = new QLabel(row.get());
        progress = new QProgressBar(row.get());
        label->setEnabled(false);
        progress->setEnabled(false);
        layout->addWidget(label);
        layout->addWidget(progress);
        edit = std::make_unique<QCmdTextEdit>();
        screen = edit.get();
        view = std::make_unique<ScreenView>(*edit, settings);
        display = std::make_unique<TransferDisplay>(*label, *progress, *layout, *view, settings);
        edit->resize(672, 435);
        edit->show();
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        view->applyStyle();
    }
    void cleanup()
    {
        display.reset();
        view.reset();
        edit.reset();
        row.reset();
    }

    void loadIsEchoedAndCounted()
    {
        const int bootLines = screen->document()->blockCount();
        display->loadAnswered(QStringLiteral("DEMO"), OpenOutcome::File);
        display->loadStarted(QStringLiteral("DEMO"), 300);
        QTRY_VERIFY(progress->isEnabled());
        QVERIFY(label->isEnabled());
        QCOMPARE(progress->maximum(), 300);
        QCOMPARE(progress->value(), 0);
        QCOMPARE(screen->cursorWidth(), 0);

        display->bytesMoved(254);
        display->bytesMoved(46);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: DEMO (300 bytes)"));
        QCOMPARE(progress->value(), 300);

        display->closed();
        QTRY_COMPARE(label->text(), QStringLiteral("READY. (DEMO 300 bytes)"));
        QVERIFY(!progress->isEnabled());
        // A finished transfer ends on a full bar.
        QCOMPARE(progress->value(), progress->maximum());
        // Visible again as a block over one character cell.
        QCOMPARE(screen->cursorWidth(),
                 qCeil(QFontMetricsF(screen->font()).horizontalAdvance(QLatin1Char('A'))));

        const QStringList lines = screen->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(bootLines - 1), (QStringList{"LOAD\"DEMO\",8", "", "SEARCHING FOR DEMO",
                                                        "LOADING", "READY.", ""}));
    }

    // A chunk per request must not redraw the bar per request.
    void progressIsDrawnAtDisplayRate()
    {
        QSignalSpy drawn(progress, &QProgressBar::valueChanged);
        display->loadStarted(QStringLiteral("LONG"), 200 * 254);
        for (int i = 0; i < 200; ++i)
            display->bytesMoved(254);
        QCOMPARE(drawn.count(), 0);
        QTRY_COMPARE(label->text(), QStringLiteral("LOADING: LONG (50800 bytes)"));
        QCOMPARE(progress->value(), 200 * 254);
        QVERIFY2(drawn.count() <= 2, qPrintable(QString::number(drawn.count())));
    }

    // The screen shows what the computer's would: the command as typed, the search for what
    // was typed, then the drive's answer.
    void loadEchoesWhatWasTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OpenOutcome>("outcome");
        QTest::addColumn<QStringList>("tail");
        const QStringList found{"LOADING", "READY."};
        QTest::newRow("directory") << "$" << OpenOutcome::Directory << found;
        QTest::newRow("folder") << "GAMES" << OpenOutcome::Directory << found;
        QTest::newRow("media info") << "!!" << OpenOutcome::MediaInfo << found;
        QTest::newRow("pattern") << "*" << OpenOutcome::File << found;
        QTest::newRow("not found")
            << "NOPE" << OpenOutcome::NotFound << QStringList{"?FILE NOT FOUND  ERROR", "READY."};
        QTest::newRow("broken image")
            << "BAD.D64" << OpenOutcome::Failed << QStringList{"?FILE NOT FOUND  ERROR", "READY."};
    }
    void loadEchoesWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(OpenOutcome, outcome);
        QFETCH(QStringList, tail);
        display->loadAnswered(typed, outcome);
        if (outcome == OpenOutcome::File) {
            display->loadStarted(QStringLiteral("BOULDER DASH"), 10);
            display->bytesMoved(10);
            display->closed();
        }
        const QStringList expected =
            QStringList{"LOAD\"" + typed + "\",8", "", "SEARCHING FOR " + typed} + tail;
        QTRY_VERIFY2(screen->toPlainText().endsWith(expected.join('\n') + '\n'),
                     qPrintable(screen->toPlainText()));
        // Ready again: the cursor shows.
        QTRY_VERIFY(screen->cursorWidth() > 0);
    }

    void transferEndsAsItWent_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("brokenOff");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("load") << false << 300 << 300 << false << "LOADING: DEMO (300 bytes)"
                              << "READY. (DEMO 300 bytes)";
        QTest::newRow("load over 64 KiB")
            << false << 100000 << 100000 << false << "LOADING: DEMO (100000 bytes)"
            << "READY. (DEMO 100000 bytes)";
        QTest::newRow("empty load") << false << 0 << 0 << false << ""
                                    << "READY. (DEMO 0 bytes)";
        // A disk counts a file's size in blocks: its last one is seldom full.
        QTest::newRow("disk file, last block short")
            << false << 4 * 254 << 1000 << false << "LOADING: DEMO (1000 bytes)"
            << "READY. (DEMO 1000 bytes)";
        QTest::newRow("load broken off")
            << false << 3000 << 508 << true << "LOADING: DEMO (508 bytes)"
            << "BROKEN OFF: DEMO (508 of 3000 bytes)";
        QTest::newRow("save over 64 KiB")
            << true << 0 << 66000 << false << "SAVING: DEMO (66000 bytes)"
            << "READY. (DEMO 66000 bytes)";
    }
    void transferEndsAsItWent()
    {
        QFETCH(bool, save);
        QFETCH(int, size);
        QFETCH(int, sent);
        QFETCH(bool, brokenOff);
        QFETCH(QString, during);
        QFETCH(QString, after);
        if (save)
            display->saveStarted(QStringLiteral("DEMO"));
        else
            display->loadStarted(QStringLiteral("DEMO"), size);
        // A 'W' block carries 253 data bytes, an 'R' chunk 254.
        const int chunk = save ? 253 : 254;
        for (int left = sent; left > 0; left -= chunk) {
            display->bytesMoved(qMin(left, chunk));
        }
        // The echo, the bar and the label are drawn together, once per display interval.
        const QString echo = save ? QStringLiteral("SAVING DEMO\n") : QStringLiteral("LOADING\n");
        QTRY_VERIFY(screen->toPlainText().endsWith(echo));
        QCOMPARE(label->text(), during);
        QVERIFY(progress->isEnabled());
        // A save runs the bar as busy: its size is not known before its end.
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->maximum(), save ? 0 : size);

        if (brokenOff)
            display->loadGivenUp();
        display->closed();
        QTRY_COMPARE(label->text(), after);
        QVERIFY(progress->isVisible());
        QVERIFY(!progress->isEnabled());
        if (brokenOff) {
            QCOMPARE(progress->maximum(), size);
            QCOMPARE(progress->value(), sent);
        } else {
            QVERIFY(progress->maximum() > 0);
            QCOMPARE(progress->value(), progress->maximum());
        }
    }

    void emptyFileGivesABusyBar()
    {
        display->loadStarted(QStringLiteral("EMPTY"), 0);
        QTRY_VERIFY(progress->isEnabled());
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 0);
    }

    // A refused SAVE says why at once, on the label and on the screen, and leaves nothing open.
    void refusedSaveSaysWhy()
    {
        settings.deviceNumber = 9;
        display->saveStarted(QStringLiteral("NOTES"));
        QVERIFY(display->transferOpen());
        display->saveRefused(QStringLiteral("NOTES"), 26);
        QCOMPARE(label->text(), QStringLiteral("SAVE REFUSED: NOTES (26,WRITE PROTECT ON)"));
        QVERIFY(!display->transferOpen());
        QCOMPARE(display->quitWarning(), QString());
        QTRY_VERIFY2(screen->toPlainText().endsWith(
                         QStringLiteral("SAVE\"NOTES\",9\n\n?26,WRITE PROTECT ON\n")),
                     qPrintable(screen->toPlainText()));
        QVERIFY(screen->cursorWidth() > 0);
    }

    // What quitting would break off names the transfer and its bytes; a closed one, nothing.
    void quitWarningNamesTheOpenTransfer()
    {
        QCOMPARE(display->quitWarning(), QString());
        display->loadStarted(QStringLiteral("BOULDER DASH"), 50127);
        display->bytesMoved(13970);
        QVERIFY2(display->quitWarning().contains(
                     QStringLiteral("loading BOULDER DASH (13970 of 50127 bytes sent)")),
                 qPrintable(display->quitWarning()));
        display->closed();
        QCOMPARE(display->quitWarning(), QString());
        display->saveStarted(QStringLiteral("HISCORE"));
        display->bytesMoved(253);
        QVERIFY2(
            display->quitWarning().contains(QStringLiteral("saving HISCORE (253 bytes received)")),
            qPrintable(display->quitWarning()));
    }

private:
    AppSettings settings;
    std::unique_ptr<QWidget> row;
    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
    std::unique_ptr<QCmdTextEdit> edit;
    QCmdTextEdit* screen = nullptr;
    std::unique_ptr<ScreenView> view;
    std::unique_ptr<TransferDisplay> display;
};

QTEST_MAIN(TestTransferDisplay)
#include "tst_transferdisplay.moc"
