// About dialog: the version line's pieces and their styles, the history headings, Done.
#include "app/aboutdialog.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

// The character format of the first fragment whose text is exactly `text`.
bool findFragment(const QTextDocument& document, const QString& text, QTextCharFormat& format)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == text) {
                format = it.fragment().charFormat();
                return true;
            }
        }
    }
    return false;
}

QTextBrowser* aboutBrowser(QDialog& dialog)
{
    auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("m_aboutText"));
    if (!browser)
        qFatal("no m_aboutText");
    return browser;
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void versionLineIsStyled_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("versionPiece");
        QTest::newRow("current") << AboutDialog::currentVersion()
                                 << "Application Version " KORVENT_VERSION;
        QTest::newRow("markup in a stored text stays text") << "<b>0.4</b>"
                                                            << "Application Version <b>0.4</b>";
    }
    void versionLineIsStyled()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, versionPiece);
        AboutDialog dialog(AboutDialog::aboutText(remembered));
        const QTextDocument& document = *aboutBrowser(dialog)->document();
        QVERIFY(document.toPlainText().contains(versionPiece + QLatin1String(": Current")));

        const QColor darkRed(0xc2, 0x04, 0x04);
        QTextCharFormat format;
        QVERIFY(findFragment(document, versionPiece, format));
        QVERIFY(format.fontWeight() > QFont::Normal);
        QCOMPARE(format.foreground().color(), darkRed);
        QVERIFY(!format.fontItalic());

        QVERIFY(findFragment(document, QStringLiteral(": Current"), format));
        QVERIFY(format.fontItalic());
        QCOMPARE(format.foreground().color(), darkRed);
        QCOMPARE(format.fontWeight(), int(QFont::Normal));

        QVERIFY(findFragment(
            document, QStringLiteral("Qt based host application for Arduino to CBM over IEC."),
            format));
        QVERIFY(format.fontWeight() > QFont::Normal);
        QCOMPARE(format.fontPointSize(), 12.0);
    }

    // Earlier versions carry bold dark blue headings, newest first, and every entry a kind.
    void historyIsShaped()
    {
        AboutDialog dialog(AboutDialog::aboutText(AboutDialog::currentVersion()));
        const QTextDocument& document = *aboutBrowser(dialog)->document();
        const QString plain = document.toPlainText();

        QTextCharFormat format;
        int previous = -1;
        for (const QString& version : {QStringLiteral("0.4.0"), QStringLiteral("0.3.0")}) {
            const QString heading = QStringLiteral("Application Version %1:").arg(version);
            QVERIFY2(findFragment(document, heading, format), qPrintable(heading));
            QVERIFY(format.fontWeight() > QFont::Normal);
            QCOMPARE(format.foreground().color(), QColor(0x04, 0x04, 0xc2));
            QVERIFY(plain.indexOf(heading) > previous);
            previous = plain.indexOf(heading);
        }

        int entries = 0;
        const QRegularExpression kind(QStringLiteral("^(NEW|CHANGE|FIX): "));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (!block.textList())
                continue;
            ++entries;
            QVERIFY2(kind.match(block.text()).hasMatch(), qPrintable(block.text()));
        }
        QVERIFY(entries > 0);
    }

    void doneCloses()
    {
        AboutDialog dialog(AboutDialog::aboutText(AboutDialog::currentVersion()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QPushButton*>(QStringLiteral("m_done"))->click();
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
