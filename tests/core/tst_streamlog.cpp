// The stream log sink of korvent-serve: one line per record in the log view's text form, and the
// level filter from the most severe level down.
#include "logging/loglevel.h"
#include "logging/streamlog.h"

#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
        QCOMPARE(written(error, QString::fromLatin1("nul\0inside", 10)),
                 QByteArray("2026-01-02 03:04:05:006 E MAIN nul inside\n"));
    }

    void recordReachesAPipeInOneWrite_data()
    {
        QTest::addColumn<int>("buffering");
        QTest::addColumn<int>("length");
        QTest::newRow("unbuffered, as standard error") << int(_IONBF) << 20;
        QTest::newRow("unbuffered, a long record") << int(_IONBF) << 3000;
        QTest::newRow("fully buffered") << int(_IOFBF) << 20;
    }
    // A reader of the pipe (journald, a log collector) gets each record whole, never a line
    // without its end. A packet pipe hands each write() to one read() of its own.
    void recordReachesAPipeInOneWrite()
    {
        QFETCH(int, buffering);
        QFETCH(int, length);
        int ends[2];
        QVERIFY(::pipe2(ends, O_DIRECT | O_CLOEXEC | O_NONBLOCK) == 0);
        std::FILE* stream = ::fdopen(ends[1], "w");
        QVERIFY(stream);
        QCOMPARE(std::setvbuf(stream, nullptr, buffering, BUFSIZ), 0);
        StreamLog log(stream, info, StreamLog::journal);
        const QString message(length, QLatin1Char('m'));
        for (const QString& facility : {QStringLiteral("MAIN"), QStringLiteral("DOS")}) {
            log.appendTime(QStringLiteral("2026-01-02 03:04:05:006"));
            log.appendLevel(warning, "W " + facility);
            log.appendMessage(message);
        }
        std::fclose(stream);

        QList<QByteArray> packets;
        char buffer[8192];
        for (ssize_t size; (size = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            packets << QByteArray(buffer, int(size));
        ::close(ends[0]);
        const QByteArray text = message.toLatin1();
        QCOMPARE(packets,
                 (QList<QByteArray>{"<4>W MAIN " + text + '\n', "<4>W DOS " + text + '\n'}));
    }
};

QTEST_GUILESS_MAIN(TestStreamLog)
#include "tst_streamlog.moc"
