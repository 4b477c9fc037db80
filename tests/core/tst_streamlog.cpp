// The stream log sink of korvent-serve: one line per record in the log view's text form, and the
// level filter from the most severe level down.
#include "logging/loglevel.h"
#include "logging/streamlog.h"

#include <QtTest>

#include <cstdio>

using namespace Logging;

namespace {
// What the sink writes for one record of each level, read back from a temporary file.
QByteArray written(LogLevel mostVerbose, const QString& message = QStringLiteral("text"))
{
    std::FILE* file = std::tmpfile();
    if (!file)
        return "<no file>";
    StreamLog log(file, mostVerbose);
    const QStringList letters{"E", "W", "I", "S", "D"};
    for (int level = error; level <= debug; ++level) {
        log.appendTime(QStringLiteral("2026-01-02 03:04:05:006"));
        log.appendLevel(static_cast<LogLevel>(level), letters.at(level) + " MAIN");
        log.appendMessage(message);
    }
    std::rewind(file);
    QByteArray bytes;
    char buffer[512];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, static_cast<int>(count));
    std::fclose(file);
    return bytes;
}
} // namespace

class TestStreamLog : public QObject
{
    Q_OBJECT

private slots:
    void levelFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letters");
        QTest::newRow("error") << "error"
                               << "E";
        QTest::newRow("warning") << "warning"
                                 << "EW";
        QTest::newRow("success") << "Success"
                                 << "EWS";
        QTest::newRow("info") << "info"
                              << "EWIS";
        QTest::newRow("debug") << "debug"
                               << "EWISD";
    }
    void levelFilter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letters);
        LogLevel level = error;
        QVERIFY(levelFromName(name, level));
        QByteArray expected;
        for (const QChar letter : letters)
            expected += "2026-01-02 03:04:05:006 " + QString(letter).toLatin1() + " MAIN text\n";
        QCOMPARE(written(level), expected);
    }

    void unknownLevelNameIsRefused()
    {
        LogLevel level = warning;
        QVERIFY(!levelFromName(QStringLiteral("verbose"), level));
        QCOMPARE(level, warning);
    }

    void lineBreaksInAMessageStayOnItsLine()
    {
        QCOMPARE(written(error, QStringLiteral("two\r\nlines")),
                 QByteArray("2026-01-02 03:04:05:006 E MAIN two  lines\n"));
    }
};

QTEST_GUILESS_MAIN(TestStreamLog)
#include "tst_streamlog.moc"
