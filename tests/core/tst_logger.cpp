// Logger filters, record format, sink delivery order and the stored filter keys.
#include "logging/logger.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Logging;

namespace {

// Records every call as one line, so the order across several sinks can be checked.
class RecordingSink : public ILogTransport
{
public:
    // The journal is held by reference, so several sinks can write into one list; it has to
    // outlive them.
    RecordingSink(const QString& name, QStringList& journal) : m_name(name), m_journal(journal) {}

    void appendTime(const QString& timeText) override { add("time", timeText); }
    void appendLevel(LogLevel level, const QString& levelText) override
    {
        add("level", QString::number(level) + QLatin1Char('|') + levelText);
    }
    void appendMessage(const QString& message) override { add("message", message); }

private:
    // Builds lines such as "A:level=2|I IFACE": sink name, kind of call, then the text. A record
    // delivered in full leaves three of them, in the order time, level, message, and the tests
    // index the journal by that.
    void add(const char* what, const QString& text)
    {
        m_journal << m_name + QLatin1Char(':') + QLatin1String(what) + QLatin1Char('=') + text;
    }

    QString m_name;
    QStringList& m_journal;
};

} // namespace

// Exercises the one Logger instance that all slots share. Filters and sinks would leak from slot
// to slot, so init() puts them back to a known state and attaches the sink A, and cleanup()
// detaches it again.
class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    // Taken before any slot changes a filter, so these are the levels the logger starts with.
    void initTestCase() { defaultLevels = Logger::instance().levelFilter(); }
    void init()
    {
        Logger& logger = Logger::instance();
        logger.facilityFilter().clear();
        logger.levelFilter() = defaultLevels;
        journal.clear();
        // Fails if the sink is still attached from the slot before, as a second add of the same
        // sink is refused.
        QVERIFY(logger.addTransport(&sink));
    }
    void cleanup() { Logger::instance().removeTransport(&sink); }

    // A record nobody receives still makes its facility known to the filters; a sink added
    // later gets only what comes after it.
    void droppedRecordStillRegistersItsFacility_data()
    {
        // Two ways to lose a record: its level is filtered out, or no sink is attached.
        QTest::addColumn<bool>("levelOn");
        QTest::addColumn<bool>("sinkListening");
        QTest::newRow("level switched off") << false << true;
        QTest::newRow("no sink") << true << false;
    }
    void droppedRecordStillRegistersItsFacility()
    {
        QFETCH(bool, levelOn);
        QFETCH(bool, sinkListening);
        Logger& logger = Logger::instance();
        logger.levelFilter()[warning] = levelOn;
        if (!sinkListening)
            logger.removeTransport(&sink);
        Log(QStringLiteral("NEWFAC"), warning, QStringLiteral("dropped"));
        QVERIFY(journal.isEmpty());
        // The fallback is false, so a facility that was never registered fails here, and so does
        // one registered as switched off.
        QCOMPARE(logger.facilityFilter().value(QStringLiteral("NEWFAC"), false), true);

        logger.levelFilter()[warning] = true;
        // In the row where the sink is already attached this add is refused and changes nothing,
        // so the result is not checked.
        logger.addTransport(&sink);
        Log(QStringLiteral("NEWFAC"), warning, QStringLiteral("kept"));
        // The dropped record must not turn up late, once the level or the sink is there.
        QCOMPARE(journal.filter(QStringLiteral("A:message=")), QStringList{"A:message=kept"});
    }

    void facilitySwitchedOffAndOn()
    {
        // init() emptied the facility filter, so this first record also shows that an unknown
        // facility passes.
        Log(QStringLiteral("MAIN"), info, QStringLiteral("one"));
        Logger::instance().facilityFilter()[QStringLiteral("MAIN")] = false;
        for (int level = error; level <= success; ++level)
            Log(QStringLiteral("MAIN"), LogLevel(level), QStringLiteral("hidden"));
        Logger::instance().facilityFilter()[QStringLiteral("MAIN")] = true;
        Log(QStringLiteral("MAIN"), error, QStringLiteral("two"));
        const QStringList messages = journal.filter(QStringLiteral("A:message="));
        QCOMPARE(messages, QStringList({"A:message=one", "A:message=two"}));
    }

    // The traces are there for whoever switches them on, also after a store of the four older
    // levels was read.
    void debugIsHiddenUntilSwitchedOn()
    {
        QCOMPARE(defaultLevels, QVector<bool>({true, true, true, true, false}));
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("four.ini")), QSettings::IniFormat);
        store.beginWriteArray(QStringLiteral("logLevels"));
        // Writes entries for levels 0 to 3 and none for debug, which is level 4. Loading them must
        // leave the fifth switch as it was, off, and must not shorten the list.
        for (int i = 0; i < 4; ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("isEnabled"), true);
        }
        store.endArray();
        Logger::instance().loadFilters(store);

        Log(QStringLiteral("IFACE"), debug, QStringLiteral("trace"));
        QVERIFY(journal.isEmpty());
        Logger::instance().levelFilter()[debug] = true;
        Log(QStringLiteral("IFACE"), debug, QStringLiteral("trace"));
        // Index 1 is the level line, between the time and the message.
        QCOMPARE(journal.value(1), QStringLiteral("A:level=4|D IFACE"));
    }

    void outOfRangeLevelIsInfo()
    {
        // The filter list has five entries, so 7 has no switch of its own. The record must come
        // out as info, with number 2 and letter I, and not be lost.
        Log(QStringLiteral("IFACE"), LogLevel(7), QStringLiteral("odd"));
        QCOMPARE(journal.value(1), QStringLiteral("A:level=2|I IFACE"));
        QCOMPARE(journal.value(2), QStringLiteral("A:message=odd"));
    }

    void timeTextFormat()
    {
        const QDateTime before = QDateTime::currentDateTime();
        Log(QStringLiteral("MAIN"), success, QStringLiteral("x"));
        const QString time = journal.value(0).mid(QStringLiteral("A:time=").size());
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        const QDateTime parsed =
            QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        QVERIFY(parsed.isValid());
        // The text carries local time without a zone, so it is compared with the local clock. Five
        // seconds leave room for a slow machine.
        QVERIFY(qAbs(parsed.msecsTo(before)) < 5000);
    }

    // One stamp object sees a run of moments, as the logger's does: the text reused within a
    // second must never outlive that second, whichever way the clock moves.
    void timeStampFollowsTheClock()
    {
        // The base lies two seconds before the year ends, so base + 2000 changes every field of
        // the date. base + 998 then steps back into the first second, and the last moment is an
        // hour later with the same minute and second, 59:58, which a cache comparing just those
        // would get wrong.
        const qint64 base =
            QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 0)).toMSecsSinceEpoch();
        const QList<qint64> moments{base,        base + 1,    base + 999,
                                    base + 1000, base + 1999, base + 2000,
                                    base + 2001, base + 998,  base + 3600 * 1000 + 7};
        // Kept outside the loop on purpose: a new object per moment would have no earlier text to
        // reuse wrongly.
        TimeStamp stamp;
        for (const qint64 moment : moments) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(moment);
            QCOMPARE(stamp.text(moment),
                     expected.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
        }
    }

    void sameSinkTwiceIsRefused()
    {
        QVERIFY(!Logger::instance().addTransport(&sink));
        Log(QStringLiteral("MAIN"), info, QStringLiteral("once"));
        // One record gives three lines; a sink attached twice would give six.
        QCOMPARE(journal.size(), 3);
    }

    void eachSinkServedInFullBeforeTheNext()
    {
        RecordingSink second(QStringLiteral("B"), journal);
        QVERIFY(Logger::instance().addTransport(&second));
        Log(QStringLiteral("MAIN"), error, QStringLiteral("boom"));
        // Detached before the checks, because a failing QCOMPARE returns at once and the logger
        // would keep a pointer to a destroyed local.
        Logger::instance().removeTransport(&second);
        QCOMPARE(journal.size(), 6);
        QStringList owners;
        for (const QString& line : journal)
            owners << line.left(1);
        // Calls interleaved by kind would read A, B, A, B, A, B.
        QCOMPARE(owners, QStringList({"A", "A", "A", "B", "B", "B"}));
        QCOMPARE(journal.at(4), QStringLiteral("B:level=0|E MAIN"));
    }

    void filtersRoundTripThroughIniFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        Logger& logger = Logger::instance();
        logger.facilityFilter()[QStringLiteral("R:GENERAL")] = true;
        logger.facilityFilter()[QStringLiteral("IFACE")] = false;
        logger.levelFilter()[warning] = false;
        {
            // The block ends the life of the QSettings object, which writes its pending changes to
            // the file before the next one reads it.
            QSettings store(path, QSettings::IniFormat);
            logger.saveFilters(store);
        }
        {
            QSettings raw(path, QSettings::IniFormat);
            QCOMPARE(raw.value(QStringLiteral("logLevels/size")).toInt(), 5);
            // QSettings numbers array entries from 1, so level 1, warning, is stored under
            // logLevels/2.
            QCOMPARE(raw.value(QStringLiteral("logLevels/2/isEnabled")).toBool(), false);
            QCOMPARE(raw.value(QStringLiteral("logLevels/1/isEnabled")).toBool(), true);
            QCOMPARE(raw.value(QStringLiteral("logFilters/IFACE")).toBool(), false);
            QVERIFY(raw.childGroups().contains(QStringLiteral("logFilters")));
        }
        // Both filters are changed away from what was saved, so the values checked below can only
        // come from the file.
        logger.facilityFilter().clear();
        logger.levelFilter() = QVector<bool>(5, true);
        {
            QSettings store(path, QSettings::IniFormat);
            logger.loadFilters(store);
        }
        // Warning is off because the test switched it off, debug because it was off by default
        // when saved.
        QCOMPARE(logger.levelFilter(), QVector<bool>({true, false, true, true, false}));
        QCOMPARE(logger.facilityFilter().keys(), QStringList({"IFACE", "R:GENERAL"}));
        QCOMPARE(logger.facilityFilter().value(QStringLiteral("IFACE")), false);
        QCOMPARE(logger.facilityFilter().value(QStringLiteral("R:GENERAL")), true);
    }

    void loadingAnEmptyStoreKeepsDefaults()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
        Logger::instance().loadFilters(store);
        QCOMPARE(Logger::instance().levelFilter(), defaultLevels);
        // Loading must not invent facilities: init() emptied the filter and the store has none to
        // add.
        QVERIFY(Logger::instance().facilityFilter().isEmpty());
    }

private:
    QVector<bool> defaultLevels;
    // Declared before sink, which keeps a reference to it.
    QStringList journal;
    RecordingSink sink{QStringLiteral("A"), journal};
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
