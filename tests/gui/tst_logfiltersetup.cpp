// Log filter dialog: lists the logger's tables and switches records off at the next click.
#include "logging/logger.h"
#include "ui/logfiltersetup.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Logging;

namespace {

// Keeps the level letter and facility of every delivered record, e.g. "E MAIN".
class LevelSink : public ILogTransport
{
public:
    // Time and message are dropped, as the tests compare only which records arrive and in what
    // order.
    void appendTime(const QString&) override {}
    void appendLevel(LogLevel, const QString& levelText) override { received << levelText; }
    void appendMessage(const QString&) override {}

    QStringList received;
};

// Finds a list by its object name. A missing one aborts the run, so callers use the result without
// a null check.
QListWidget* list(QDialog& dialog, const char* name)
{
    auto* widget = dialog.findChild<QListWidget*>(QLatin1String(name));
    if (!widget)
        qFatal("no list %s", name);
    return widget;
}

// Returns null unless exactly one row has this whole text, so a duplicate counts as not found.
QListWidgetItem* rowWithText(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

// Toggles the row's check box the way a user does from the keyboard.
void toggle(QListWidget* list, QListWidgetItem* item)
{
    // The space key acts on the current row, so the row must be made current first.
    list->setCurrentItem(item);
    QTest::keyClick(list, Qt::Key_Space);
}

// Reads the rows from top to bottom as text plus state, for the severity list as well as the
// facilities. Any state other than checked reads as "off".
QStringList shownFacilities(QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked
                                             ? QLatin1String(" on")
                                             : QLatin1String(" off"));
    return rows;
}

// Sends one record per level. The expected lists in the tests follow this order: E, W, I, S, D.
void logEveryLevel(const QString& facility)
{
    Log(facility, error, QStringLiteral("e"));
    Log(facility, warning, QStringLiteral("w"));
    Log(facility, info, QStringLiteral("i"));
    Log(facility, success, QStringLiteral("s"));
    Log(facility, debug, QStringLiteral("d"));
}

} // namespace

// All tests work on the one Logger instance, whose filter tables the dialog edits in place. init()
// therefore puts the tables into a known state before each test, and a click is judged by what
// then reaches the sink.
class TestLogFilterSetup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Logger& logger = Logger::instance();
        // Facilities stay in the table once used, so those of an earlier test, such as T64, would
        // show up in the next one's list.
        logger.facilityFilter().clear();
        // As a fresh logger has them: the traces hidden.
        logger.levelFilter() = QVector<bool>({true, true, true, true, false});
        // A facility enters the table with its first record, so these three calls give the dialog
        // its rows. They come before the sink is attached.
        Log(QStringLiteral("MAIN"), info, QStringLiteral("known"));
        Log(QStringLiteral("R:GENERAL"), info, QStringLiteral("known"));
        Log(QStringLiteral("IFACE"), info, QStringLiteral("known"));
        // The sink lives as long as the test object and still holds the previous test's records.
        sink.received.clear();
        QVERIFY(logger.addTransport(&sink));
    }
    // The logger outlives the sink, so it must not keep a pointer to it.
    void cleanup() { Logger::instance().removeTransport(&sink); }

    void listsTablesInKeyOrder()
    {
        Logger& logger = Logger::instance();
        // Entered in the table directly, with no record logged: the list follows the table, and
        // D64 sorts first.
        logger.facilityFilter()[QStringLiteral("D64")] = false;
        logger.levelFilter()[warning] = false;
        LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());

        QCOMPARE(shownFacilities(list(dialog, "m_facilityFilterList")),
                 QStringList({"D64 off", "IFACE on", "MAIN on", "R:GENERAL on"}));
        // Severity rows run against the table's order: debug, at index 4, is on top and error, at
        // index 0, at the bottom.
        QCOMPARE(shownFacilities(list(dialog, "m_severityFilterList")),
                 QStringList({"[D]ebug off", "[I]nformation on", "[S]uccess on", "[W]arning off",
                              "[E]rror on"}));
    }

    void severityRowsAreStyled()
    {
        Logger& logger = Logger::instance();
        LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
        QListWidget* severities = list(dialog, "m_severityFilterList");
        // In row order, from debug to error.
        const QList<QColor> colours = {QColor(128, 128, 128), QColor(0, 64, 193),
                                       QColor(32, 117, 49), QColor(234, 114, 27),
                                       QColor(252, 0, 4)};
        for (int row = 0; row < colours.size(); ++row) {
            QCOMPARE(severities->item(row)->foreground().color(), colours.at(row));
            QCOMPARE(severities->item(row)->font().weight(), 75);
        }
    }

    // Every level's row is whole in its list, also in a large desktop font.
    void severityRowsAreNotCut()
    {
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(16);
        QApplication::setFont(large);
        Logger& logger = Logger::instance();
        LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
        // Restored before the first check, because a failing QVERIFY returns at once and would
        // leave the large font to later tests.
        QApplication::setFont(before);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget* severities = list(dialog, "m_severityFilterList");
        for (int row = 0; row < severities->count(); ++row) {
            const QRect shown = severities->visualItemRect(severities->item(row));
            // Measured in the row's own font, which can differ from the list's.
            const QFontMetrics metrics(severities->item(row)->font());
            // A row can be cut in two ways: by running past the visible area, or by being narrower
            // than its text.
            QVERIFY2(shown.right() <= severities->viewport()->width(),
                     qPrintable(severities->item(row)->text()));
            QVERIFY2(shown.width() >= metrics.horizontalAdvance(severities->item(row)->text()),
                     qPrintable(severities->item(row)->text()));
        }
    }

    // Filling the lists echoes every state through the change slots; nothing may move.
    void openAndCloseChangesNothing_data()
    {
        QTest::addColumn<QVector<bool>>("levels");
        QTest::addColumn<bool>("mainEnabled");
        // Four entries leave out the debug level. The comparison at the end includes the size, so
        // the dialog must not add a fifth.
        QTest::newRow("all on") << QVector<bool>(4, true) << true;
        QTest::newRow("some off") << QVector<bool>({false, true, false, true}) << false;
        QTest::newRow("hand-edited fifth level")
            << QVector<bool>({true, false, true, true, false}) << true;
    }
    void openAndCloseChangesNothing()
    {
        QFETCH(QVector<bool>, levels);
        QFETCH(bool, mainEnabled);
        Logger& logger = Logger::instance();
        logger.levelFilter() = levels;
        logger.facilityFilter()[QStringLiteral("MAIN")] = mainEnabled;
        // A copy by value, so later changes to the logger's table do not reach it.
        const QMap<QString, bool> facilitiesBefore = logger.facilityFilter();

        LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.close();

        QCOMPARE(logger.facilityFilter(), facilitiesBefore);
        QCOMPARE(logger.levelFilter(), levels);
    }

    // Each row names the one severity to click and the records that must still arrive. Debug
    // starts off, so its click adds a record where the others take one away.
    void severityClickFiltersNextRecord_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("[E]rror off") << "[E]rror" << QStringList({"W MAIN", "I MAIN", "S MAIN"});
        QTest::newRow("[W]arning off")
            << "[W]arning" << QStringList({"E MAIN", "I MAIN", "S MAIN"});
        QTest::newRow("[I]nformation off")
            << "[I]nformation" << QStringList({"E MAIN", "W MAIN", "S MAIN"});
        QTest::newRow("[S]uccess off")
            << "[S]uccess" << QStringList({"E MAIN", "W MAIN", "I MAIN"});
        QTest::newRow("[D]ebug on")
            << "[D]ebug" << QStringList({"E MAIN", "W MAIN", "I MAIN", "S MAIN", "D MAIN"});
    }
    void severityClickFiltersNextRecord()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, delivered);
        Logger& logger = Logger::instance();
        LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
        dialog.show();
        QListWidget* severities = list(dialog, "m_severityFilterList");
        QListWidgetItem* item = rowWithText(severities, row);
        QVERIFY(item);

        // Compared with the earlier state and not with a fixed one, as the click turns debug on
        // and the others off.
        const Qt::CheckState before = item->checkState();
        toggle(severities, item);
        QVERIFY(item->checkState() != before);
        // The dialog is still open: the change must work without closing it.
        logEveryLevel(QStringLiteral("MAIN"));
        QCOMPARE(sink.received, delivered);

        // Switching it back takes effect just as quickly.
        sink.received.clear();
        toggle(severities, item);
        logEveryLevel(QStringLiteral("MAIN"));
        // Two clicks cancel out, so whichever row was used, the result is that of the starting
        // table.
        QCOMPARE(sink.received, QStringList({"E MAIN", "W MAIN", "I MAIN", "S MAIN"}));
    }

    // The inner block destroys the dialog, so what holds afterwards can only come from the
    // logger's table.
    void facilityClickFiltersNextRecordAndOutlivesDialog()
    {
        Logger& logger = Logger::instance();
        {
            LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
            dialog.show();
            QListWidget* facilities = list(dialog, "m_facilityFilterList");
            toggle(facilities, rowWithText(facilities, QStringLiteral("IFACE")));
            logEveryLevel(QStringLiteral("IFACE"));
            Log(QStringLiteral("MAIN"), info, QStringLiteral("still here"));
            // All five IFACE records are dropped; the MAIN record shows that other facilities
            // still pass.
            QCOMPARE(sink.received, QStringList({"I MAIN"}));
            dialog.close(); // the window's close box
        }
        // value() also gives false for a missing key, so the record logged below confirms that the
        // facility is off.
        QCOMPARE(logger.facilityFilter().value(QStringLiteral("IFACE")), false);
        sink.received.clear();
        // The error level is on, so only the facility filter can stop this record.
        Log(QStringLiteral("IFACE"), error, QStringLiteral("after closing"));
        QVERIFY(sink.received.isEmpty());
    }

    void facilityFirstUsedWhileOpenIsListedNextTime()
    {
        Logger& logger = Logger::instance();
        {
            LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter());
            dialog.show();
            Log(QStringLiteral("T64"), info, QStringLiteral("new while open"));
            // The list is filled when the dialog is built and does not follow the table while
            // open.
            QVERIFY(!rowWithText(list(dialog, "m_facilityFilterList"), QStringLiteral("T64")));
            // A new facility starts switched on, so its very first record is delivered.
            QCOMPARE(sink.received, QStringList({"I T64"}));
        }
        LogFilterSetup reopened(logger.facilityFilter(), logger.levelFilter());
        QVERIFY(rowWithText(list(reopened, "m_facilityFilterList"), QStringLiteral("T64")));
    }

    // The main window's route: a modal dialog on the logger's own tables, ended by Close.
    void editLoggerFiltersRunsModallyOnLoggerTables()
    {
        bool answered = false;
        // Queued before the modal call, which blocks until the dialog ends; the timer fires inside
        // the dialog's own event loop.
        QTimer::singleShot(0, this, [&answered]() {
            auto* dialog = qobject_cast<LogFilterSetup*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QListWidget* severities = list(*dialog, "m_severityFilterList");
            toggle(severities, rowWithText(severities, QStringLiteral("[W]arning")));
            dialog->findChild<QPushButton*>(QStringLiteral("m_close"))->click();
            answered = true;
        });
        QWidget parent;
        LogFilterSetup::editLoggerFilters(&parent);

        // Set only at the end of the callback, so this proves that the dialog was found, clicked
        // and closed.
        QVERIFY(answered);
        // Only index 1, the warning level, differs from the table init() set.
        QCOMPARE(Logger::instance().levelFilter(), QVector<bool>({true, false, true, true, false}));
        logEveryLevel(QStringLiteral("MAIN"));
        QCOMPARE(sink.received, QStringList({"E MAIN", "I MAIN", "S MAIN"}));
    }

private:
    LevelSink sink;
};

QTEST_MAIN(TestLogFilterSetup)
#include "tst_logfiltersetup.moc"
