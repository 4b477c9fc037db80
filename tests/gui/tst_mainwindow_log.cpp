// The window's event log dock: the window's records reach it, each button is wired to its
// action, and nothing is written into the dock once the window is gone.
#include "logging/logger.h"
#include "ui/logview.h"
#include "windowfixture.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace WindowFixture;

class TestMainWindowLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid() && images.isValid());
        isolateSettings(store.path());
    }
    void init()
    {
        resetStore();
        window = openWindow(images.path());
        log = widget<QPlainTextEdit>(*window, "log");
        QVERIFY(log);
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Application Initialized.")));
    }
    void cleanup() { window.reset(); }

    // Each dialog button opens its own dialog, which is cancelled here.
    void dockButtonsOpenTheirDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("clear") << "clearLog"
                               << "QMessageBox"
                               << "Clear the Event Log?";
        QTest::newRow("save") << "saveLog"
                              << "QFileDialog"
                              << "Save Log";
        QTest::newRow("save as HTML") << "saveHtml"
                                      << "QFileDialog"
                                      << "Save Log as HTML";
        QTest::newRow("filters") << "filterSetup"
                                 << "LogFilterSetup"
                                 << "";
    }
    void dockButtonsOpenTheirDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QString shownTitle;
        QWidget* parent = nullptr;
        ModalAnswer answer([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            parent = modal->parentWidget();
            if (auto* box = qobject_cast<QDialog*>(modal))
                box->reject();
            else
                modal->close();
        });
        widget<QPushButton>(*window, qPrintable(button))->click();
        QCOMPARE(answer.seen(), dialog);
        if (!title.isEmpty())
            QCOMPARE(shownTitle, title);
        // Over the window, as its own dialogs are.
        QCOMPARE(parent ? parent->window() : nullptr, window.get());
        QVERIFY(log->toPlainText().contains(QStringLiteral("Application Initialized.")));
    }

    void pauseButtonPausesTheView()
    {
        auto* pause = widget<QPushButton>(*window, "pauseLog");
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        Logging::Log(QStringLiteral("TESTFAC"), Logging::info, QStringLiteral("while paused"));
        pause->click();
        Logging::Log(QStringLiteral("TESTFAC"), Logging::info, QStringLiteral("resumed"));
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("resumed")));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("while paused")));
    }

    // The dock's view takes the logger's records while the window lives and leaves the logger
    // with it: what is logged later never reaches a dead view.
    void theViewLeavesTheLoggerWithTheWindow()
    {
        auto* view = window->findChild<LogView*>();
        QVERIFY(view);
        // Taken already: a second registration is refused.
        QVERIFY(!Logging::Logger::instance().addTransport(view));
        window.reset();
        QVERIFY(!Logging::Logger::instance().removeTransport(view));
        Logging::Log(QStringLiteral("TESTFAC"), Logging::error, QStringLiteral("after the window"));
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
    QPlainTextEdit* log = nullptr;
};

QTEST_MAIN(TestMainWindowLog)
#include "tst_mainwindow_log.moc"
