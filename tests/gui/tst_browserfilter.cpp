// The image browser's name filter: plain text, wildcards and regular expressions.
#include "ui/browserfilter.h"

#include <QtTest>

// Feeds patterns to the filter and checks which names pass, without any widgets. A pattern is read
// in one of three ways: as an expression when the flag is set, otherwise as a wildcard if it holds
// a star or question mark, otherwise as plain text. All three ignore case.
class TestBrowserFilter : public QObject
{
    Q_OBJECT

private slots:
    void matchesNames_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regularExpression");
        QTest::addColumn<QStringList>("matching");
        QTest::addColumn<QStringList>("notMatching");
        // An empty pattern lets everything through, even an empty name.
        QTest::newRow("empty") << "" << false << QStringList{"a.d64", ""} << QStringList{};
        QTest::newRow("plain text anywhere, any case")
            << "castle" << false << QStringList{"CASTLE.D64", "Wolf Castle.t64"}
            << QStringList{"cast.prg"};
        // Characters that mean something in an expression are only text here.
        QTest::newRow("plain text with expression characters")
            << "(1987)." << false << QStringList{"GIANA (1987).D64"}
            << QStringList{"GIANA 1987.D64", "(1987)"};
        // A wildcard must cover the whole name, so "a.d64.zip" fails although it contains ".d64".
        // The star may stand for nothing, as in ".d64".
        QTest::newRow("star suffix") << "*.d64" << false << QStringList{"a.D64", ".d64"}
                                     << QStringList{"a.d64.zip", "a.t64"};
        QTest::newRow("star prefix") << "castle*" << false << QStringList{"Castle Master.d64"}
                                     << QStringList{"Wolf Castle.d64"};
        // "disk.d64" has no character for the question mark and "disk12.d64" has one too many.
        QTest::newRow("question mark is one character")
            << "disk?.d64" << false << QStringList{"DISK1.D64"}
            << QStringList{"disk.d64", "disk12.d64"};
        // Read as a character set, [a] would also accept "game a.d64".
        QTest::newRow("brackets in a wildcard are text")
            << "*[a]*" << false << QStringList{"game [a].d64"} << QStringList{"game a.d64"};
        // Both anchors count: "beta.d64" ends in 4 but starts with b, "alpha.prg" starts with a
        // but ends in g.
        QTest::newRow("expression when switched on")
            << "^a.*4$" << true << QStringList{"Alpha.D64", "arcade.t64"}
            << QStringList{"beta.d64", "alpha.prg"};
        QTest::newRow("expression found anywhere")
            << "t6" << true << QStringList{"ARCADE.T64"} << QStringList{"beta.prg"};
    }
    void matchesNames()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, regularExpression);
        QFETCH(QStringList, matching);
        QFETCH(QStringList, notMatching);
        BrowserFilter filter;
        filter.setPattern(pattern, regularExpression);
        QVERIFY(filter.isValid());
        QCOMPARE(filter.problem(), QString());
        for (const QString& name : matching)
            QVERIFY2(filter.matches(name), qPrintable(name));
        for (const QString& name : notMatching)
            QVERIFY2(!filter.matches(name), qPrintable(name));
    }

    void invalidExpressionNamesTheProblemAndHidesNothing()
    {
        BrowserFilter filter;
        filter.setPattern(QStringLiteral("[a-"), true);
        QVERIFY(!filter.isValid());
        QVERIFY(!filter.problem().isEmpty());
        // A pattern that cannot be compiled matches every name.
        QVERIFY(filter.matches(QStringLiteral("anything.d64")));

        // The same text is harmless plain text.
        filter.setPattern(QStringLiteral("[a-"), false);
        // The same object is reused, so a new pattern must also clear the earlier error.
        QVERIFY(filter.isValid());
        QVERIFY(filter.matches(QStringLiteral("x[A-1].d64")));
        QVERIFY(!filter.matches(QStringLiteral("anything.d64")));
    }
};

QTEST_GUILESS_MAIN(TestBrowserFilter)
#include "tst_browserfilter.moc"
