// The command line editor: issued commands, cursor moves, the 25-line screen and arrow keys.
#include "ui/qcmdtextedit.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

namespace {

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("LINE %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Goes to where and then block lines further down: Start with 1 is the beginning of the second
// line. textCursor() returns a copy, so the editor's cursor moves only when setTextCursor() hands
// it back.
void moveCursor(QCmdTextEdit& edit, QTextCursor::MoveOperation where, int block = 0)
{
    QTextCursor cursor = edit.textCursor();
    cursor.movePosition(where);
    if (block > 0)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, block);
    edit.setTextCursor(cursor);
}

} // namespace

class TestQCmdTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        edit.reset(new QCmdTextEdit);
        edit->resize(640, 800);
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    }
    void cleanup() { edit.reset(); }

    void returnAtEndIssuesLineAndStartsNewOne()
    {
        QSignalSpy issued(edit.get(), &QCmdTextEdit::commandIssued);
        QTest::keyClicks(edit.get(), QStringLiteral("list"));
        QTest::keyClick(edit.get(), Qt::Key_Return);

        QCOMPARE(issued.count(), 1);
        QCOMPARE(issued.at(0).at(0).toString(), QStringLiteral("LIST"));
        QCOMPARE(edit->document()->blockCount(), 2);
        QCOMPARE(edit->textCursor().blockNumber(), 1);
        QVERIFY(edit->textCursor().atEnd());
        // Typed text is stored as typed and only shown in capitals.
        QCOMPARE(edit->document()->firstBlock().text(), QStringLiteral("list"));
    }

    void returnOnEarlierLineMovesWithoutChangingText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("issued");
        QTest::newRow("blanks around")
            << QStringLiteral("  load game  ") << QStringList{QStringLiteral("LOAD GAME")};
        // Nothing is issued for an empty or blank line, but the cursor still has to move on.
        QTest::newRow("empty line") << QString() << QStringList();
        QTest::newRow("only blanks") << QStringLiteral("    ") << QStringList();
    }
    // The line under test is the middle one of three. With a line below it, the key must go to the
    // start of that line, block 2, without inserting anything.
    void returnOnEarlierLineMovesWithoutChangingText()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, issued);
        const QString text = QStringLiteral("first\n") + line + QStringLiteral("\nlast");
        edit->setPlainText(text);
        moveCursor(*edit, QTextCursor::Start, 1);
        QTextCursor cursor = edit->textCursor();
        // At the end of the line an inserted break would add an empty line, which the comparison
        // of the whole text would catch.
        cursor.movePosition(QTextCursor::EndOfBlock);
        edit->setTextCursor(cursor);

        QSignalSpy spy(edit.get(), &QCmdTextEdit::commandIssued);
        // The keypad's key; the other cases press Key_Return, and both have to issue the line.
        QTest::keyClick(edit.get(), Qt::Key_Enter);

        QStringList emitted;
        for (const QList<QVariant>& call : spy)
            emitted << call.at(0).toString();
        QCOMPARE(emitted, issued);
        QCOMPARE(edit->toPlainText(), text);
        QCOMPARE(edit->textCursor().blockNumber(), 2);
        QCOMPARE(edit->textCursor().positionInBlock(), 0);
    }

    // The two characters change twice: typed ^ and _ are held as U+E01E and U+E01F, and turn back
    // into ASCII in the issued command.
    void arrowKeysAreStoredInPrivateUseAndIssuedAsAscii()
    {
        QSignalSpy issued(edit.get(), &QCmdTextEdit::commandIssued);
        QTest::keyClicks(edit.get(), QStringLiteral("a^b_"));
        QCOMPARE(edit->toPlainText(),
                 QStringLiteral("a") + QChar(0xE01E) + QStringLiteral("b") + QChar(0xE01F));
        QTest::keyClick(edit.get(), Qt::Key_Return);
        QCOMPARE(issued.count(), 1);
        QCOMPARE(issued.at(0).at(0).toString(), QStringLiteral("A^B_"));
    }

    void screenKeepsAtMostTwentyFiveLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<QString>("topLine");
        QTest::newRow("return on 24 lines") << 24 << int(Qt::Key_Return) << 25 << "LINE 1";
        QTest::newRow("return on 25 lines") << 25 << int(Qt::Key_Return) << 25 << "LINE 2";
        QTest::newRow("return on 30 lines") << 30 << int(Qt::Key_Return) << 25 << "LINE 7";
        // On the last line, Down adds a line as Return does.
        QTest::newRow("down on 24 lines") << 24 << int(Qt::Key_Down) << 25 << "LINE 1";
        QTest::newRow("down on 25 lines") << 25 << int(Qt::Key_Down) << 25 << "LINE 2";
    }
    void screenKeepsAtMostTwentyFiveLines()
    {
        QFETCH(int, lines);
        QFETCH(int, key);
        QFETCH(int, linesAfter);
        QFETCH(QString, topLine);
        edit->setPlainText(numberedLines(lines));
        moveCursor(*edit, QTextCursor::End);

        QSignalSpy issued(edit.get(), &QCmdTextEdit::commandIssued);
        QTest::keyClick(edit.get(), Qt::Key(key));

        QCOMPARE(edit->document()->blockCount(), linesAfter);
        QCOMPARE(edit->document()->firstBlock().text(), topLine);
        QVERIFY(edit->textCursor().atEnd());
        // The cursor's line is the new, empty one, whichever key made it.
        QCOMPARE(edit->textCursor().block().text(), QString());
        // Down makes room in the same way but issues no command.
        QCOMPARE(issued.count(), key == Qt::Key_Return ? 1 : 0);
    }

    // With lines below the cursor, Down adds none: the five stay as they are, and the cursor goes
    // from block 1 to block 2.
    void downInsideTextOnlyMovesTheCursor()
    {
        const QString text = numberedLines(5);
        edit->setPlainText(text);
        moveCursor(*edit, QTextCursor::Start, 1);
        QTest::keyClick(edit.get(), Qt::Key_Down);
        QCOMPARE(edit->toPlainText(), text);
        QCOMPARE(edit->textCursor().blockNumber(), 2);
    }

private:
    std::unique_ptr<QCmdTextEdit> edit;
};

QTEST_MAIN(TestQCmdTextEdit)
#include "tst_qcmdtextedit.moc"
