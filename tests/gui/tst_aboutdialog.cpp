// About dialog: what it says (version, licence, the fonts' credit, Qt) and its Close button.
#include "ui/aboutdialog.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

// Builds the dialog from its own static text and checks it as a user meets it: the words in the
// text browser, and the one button that ends it. Each test makes a fresh dialog, so they share no
// state.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void saysVersionLicenceCreditsAndQt_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("version") << "KORVENT " KORVENT_VERSION;
        QTest::newRow("licence") << "GNU General Public License, version 3 or later";
        QTest::newRow("fonts' credit")
            << "Copyright 2019 The Homecomputer Fonts Project Authors, licensed under the SIL "
               "Open Font License 1.1";
        QTest::newRow("Qt built") << "Built with Qt " QT_VERSION_STR;
        // qVersion() is the library loaded at run time, QT_VERSION_STR the one compiled against;
        // the two may differ, so each has its own row.
        QTest::newRow("Qt running") << QStringLiteral("running on Qt %1.").arg(qVersion());
    }
    void saysVersionLicenceCreditsAndQt()
    {
        QFETCH(QString, piece);
        AboutDialog dialog(AboutDialog::aboutText());
        const QString plain =
            dialog.findChild<QTextBrowser*>(QStringLiteral("m_aboutText"))->toPlainText();
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase broken
        // across lines still matches.
        QVERIFY2(plain.simplified().contains(piece), qPrintable(plain));
    }

    void closeIsTheDefaultButton()
    {
        AboutDialog dialog(AboutDialog::aboutText());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("m_done"));
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        QVERIFY(close->isDefault());
        // The key goes to the dialog, not the button, so it closes only through the default
        // button.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
