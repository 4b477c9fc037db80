// Which DOS command a command line selects, and which parameter bytes it receives.
#include "dos/command.h"

#include <QtTest>

// Checks CBMDos::Command::parseCommand against a table of command lines. A row holds a line, the
// first keyword of the command it must select, and the parameter bytes that command must receive.
// QtTest calls parse_data() to fill the table and then parse() once per row, so the two are tied
// together by the column names alone. The rows cover commands that end at a colon, commands
// matched by their prefix, and lines that select nothing.
class TestDosParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestDosParser::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    // The selected command's first keyword, empty when no command matches.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("params");

    // Values go in by position, so their order here must match the addColumn calls above. A plain
    // literal ends at its first NUL when it becomes a QByteArray, which is why rows with a NUL
    // byte give an explicit length.
    const auto row = [](const char* name, const QByteArray& line, const char* command,
                        const QByteArray& params) {
        QTest::newRow(name) << line << QString::fromLatin1(command) << params;
    };

    // Separator commands: exact, case-sensitive keyword before the first ':'.
    row("scratch alone", "S", "SCRATCH", "");
    row("scratch name", "S:FILE", "SCRATCH", "FILE");
    // Colons directly after the keyword collapse into one separator; colons further on belong to
    // the parameters, as the next row shows with A::B.
    row("scratch doubled colon", "S::FILE", "SCRATCH", "FILE");
    row("scratch inner colons kept", "S:A::B", "SCRATCH", "A::B");
    row("scratch alias S0", "S0:X", "SCRATCH", "X");
    row("scratch long keyword", "SCRATCH:X", "SCRATCH", "X");
    row("keyword cut at NUL", QByteArray("S\0junk:X", 8), "SCRATCH", "X");
    row("longer word than keyword", "SCRATCHED", "", "");
    row("separator lower case", "s:x", "", "");
    row("rename keeps later colons", "R:A=B:C", "RENAME", "A=B:C");
    row("copy", "C:DEST=A,B", "COPY", "DEST=A,B");
    row("new with id", "N:DISK,01", "NEW", "DISK,01");
    row("new nothing after colon", "N:", "NEW", "");
    row("U1 with colon", "U1:2 0 18 0", "B-R", "2 0 18 0");
    row("U1 without colon", "U1 2 0 18 0", "", "");
    row("B-P with colon", "B-P:2 0", "BUFFER-POINTER", "2 0");
    row("B-P without colon", "B-P 2 0", "", "");

    // Prefix commands: first alias case-sensitive, the others regardless of case.
    row("initialize short", "I", "INITIALIZE", "");
    row("initialize I0 via I", "I0", "INITIALIZE", "0");
    row("initialize trailing text", "IXYZ", "INITIALIZE", "XYZ");
    row("initialize lower case", "i", "INITIALIZE", "");
    row("UJ", "UJ", "UJ", "");
    row("UI", "UI", "USERI", "");
    row("U3", "U3", "M-E", "");
    row("u7 lower case", "u7", "M-E", "");
    row("validate", "V", "VALIDATE", "");
    row("position raw bytes", QByteArray("P\x02\x00\x01", 4), "POSITION",
        QByteArray("\x02\x00\x01", 3));
    row("memory read", "M-R\x05\x01", "M-R", "\x05\x01");
    row("memory write across NUL", QByteArray("M-W\x00\x05\x01\x41", 7), "M-W",
        QByteArray("\x00\x05\x01\x41", 4));
    row("device address", "U0>9", "U0>", "9");
    row("device address lower case", "u0>9", "", "");
    row("change directory passes colon", "CD:GAMES", "CHDIR", ":GAMES");
    row("change directory underscore", "CD_", "CHDIR", "_");
    row("change directory lower case", "cd:x", "CHDIR", ":x");
    row("chdir long keyword", "CHDIR:X", "CHDIR", ":X");
    row("chdir lower case", "chdir:x", "", "");
    row("make directory", "MD:NEW", "MAKEDIR", ":NEW");
    row("remove directory", "RD:OLD", "RMDIR", ":OLD");

    row("unknown", "X", "", "");
    row("empty", "", "", "");
}

void TestDosParser::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, command);
    QFETCH(QByteArray, params);

    QByteArray parsed;
    const CBMDos::Command* selected = CBMDos::Command::parseCommand(line, parsed);
    // keywords() joins the aliases with '|', and field 0 is the name the table uses. No selection
    // gives a null QString, which QCOMPARE treats as equal to the table's empty one.
    const QString keyword =
        selected == nullptr ? QString() : selected->keywords().section(QLatin1Char('|'), 0, 0);
    QCOMPARE(keyword, command);
    if (selected != nullptr)
        QCOMPARE(parsed, params);
}

QTEST_GUILESS_MAIN(TestDosParser)
#include "tst_dosparser.moc"
