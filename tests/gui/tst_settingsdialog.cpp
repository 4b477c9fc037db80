// Settings dialog: values shown, written back on Ok only, unlisted values kept, port refresh,
// border field.
#include "modalfiledialog.h"
#include "session/appsettings.h"
#include "ui/settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every field of the record as one line, so QCOMPARE shows which one differs.
QStringList fieldsOf(const AppSettings& s)
{
    // A field left out of this list goes unnoticed by the tests that compare a whole record before
    // and after, so a new member of AppSettings needs a line here too. The label in front of each
    // value names the field in the failure message.
    return {QStringLiteral("deviceNumber=%1").arg(s.deviceNumber),
            QStringLiteral("baudRate=%1").arg(s.baudRate),
            QStringLiteral("portName=%1").arg(s.portName),
            QStringLiteral("atnPin=%1").arg(s.atnPin),
            QStringLiteral("clockPin=%1").arg(s.clockPin),
            QStringLiteral("dataPin=%1").arg(s.dataPin),
            QStringLiteral("resetPin=%1").arg(s.resetPin),
            QStringLiteral("srqInPin=%1").arg(s.srqInPin),
            QStringLiteral("imageFilters=%1").arg(s.imageFilters),
            QStringLiteral("imageDirectory=%1").arg(s.imageDirectory),
            QStringLiteral("singleImageName=%1").arg(s.singleImageName),
            QStringLiteral("showDirectories=%1").arg(s.showDirectories),
            QStringLiteral("hostNamesAsOn1541=%1").arg(s.hostNamesAsOn1541),
            QStringLiteral("lastProgramVersion=%1").arg(s.lastProgramVersion),
            QStringLiteral("cbmMachine=%1").arg(s.cbmMachine),
            QStringLiteral("emulatorPalette=%1").arg(s.emulatorPalette),
            QStringLiteral("cbmBorderWidth=%1").arg(s.cbmBorderWidth)};
}

// The machine's own ports: QSerialPortInfo cannot be made up, so port cases use what exists.
QList<QSerialPortInfo> systemPorts()
{
    return QSerialPortInfo::availablePorts();
}

// A record whose values all appear in the dialog's lists, none of them the defaults.
AppSettings listedSettings()
{
    AppSettings s;
    const QList<QSerialPortInfo> ports = systemPorts();
    // The first system port is sure to be in a dialog built from systemPorts(). On a machine
    // without ports COM1 stands in and is then not listed, which is why showsStoredValues checks
    // the port box only when there are ports.
    s.portName = ports.isEmpty() ? QStringLiteral("COM1") : ports.first().portName();
    s.baudRate = 57600;
    s.deviceNumber = 9;
    // The five pins all differ, so a dialog that mixed up two of them would show or store a
    // visibly wrong number.
    s.atnPin = 6;
    s.clockPin = 5;
    s.dataPin = 4;
    s.resetPin = 8;
    s.srqInPin = 11;
    s.imageFilters = QStringLiteral("*.D64,*.PRG");
    s.imageDirectory = QStringLiteral("/home/user/c64");
    s.singleImageName = QStringLiteral("/tmp/one.d64");
    s.showDirectories = true;
    // No test here edits the version, machine or palette through the dialog. They are set so that
    // the comparisons through fieldsOf would show if Ok lost or reset them.
    s.lastProgramVersion = QStringLiteral("0.4.0");
    s.cbmMachine = QStringLiteral("VIC 20");
    s.emulatorPalette = QStringLiteral("vice");
    s.cbmBorderWidth = 42;
    return s;
}

// Finds a widget anywhere below the dialog by its type and object name. The object names set in
// the dialog are therefore part of what these tests rely on, and renaming one there breaks them.
template <typename Widget> Widget* child(QDialog& dialog, const char* name)
{
    // A missing widget ends the whole run through qFatal, so callers can use the result without a
    // null check. QVERIFY would not compile here, because on failure it returns without a value.
    auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

QComboBox* box(QDialog& dialog, const char* name)
{
    return child<QComboBox>(dialog, name);
}

} // namespace

// Each test fills its own record, builds a dialog on it, works the widgets and then looks at the
// record, so no state passes from one test to the next. Qt Test pairs a slot ending in _data with
// the slot of the same name without it and runs that one once per row.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Registers the compiled-in resources before the first dialog is built. Resources linked in
    // from a static library are not registered on their own.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void showsStoredValues()
    {
        AppSettings settings = listedSettings();
        SettingsDialog dialog(systemPorts(), settings);

        if (!systemPorts().isEmpty())
            QCOMPARE(box(dialog, "comPort")->currentText(), settings.portName);
        QCOMPARE(box(dialog, "baudRate")->currentText(), QStringLiteral("57600"));
        QCOMPARE(box(dialog, "deviceNumber")->currentText(), QStringLiteral("9"));
        QCOMPARE(box(dialog, "atnPin")->currentText(), QStringLiteral("6"));
        QCOMPARE(box(dialog, "clockPin")->currentText(), QStringLiteral("5"));
        QCOMPARE(box(dialog, "dataPin")->currentText(), QStringLiteral("4"));
        QCOMPARE(box(dialog, "resetPin")->currentText(), QStringLiteral("8"));
        QCOMPARE(child<QLineEdit>(dialog, "imageFilters")->text(), settings.imageFilters);
        QCOMPARE(child<QLineEdit>(dialog, "imageDir")->text(), settings.imageDirectory);
        QVERIFY(child<QCheckBox>(dialog, "showDirs")->isChecked());
        // listedSettings does not set this field, so the check relies on the record's default
        // being true. If that default changes, this line and the setChecked(false) in
        // okWritesEditsBack need another look.
        QVERIFY(child<QCheckBox>(dialog, "hostNamesAsOn1541")->isChecked());
        QCOMPARE(child<QLineEdit>(dialog, "borderWidth")->text(), QStringLiteral("42"));
    }

    void okAtOnceChangesNothing()
    {
        AppSettings settings = listedSettings();
        const QStringList before = fieldsOf(settings);
        SettingsDialog dialog(systemPorts(), settings);
        // click() runs the connected slots before it returns, so the result and the record can be
        // checked on the next lines. The dialog need not be shown for this.
        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fieldsOf(settings), before);
    }

    void okWritesEditsBack()
    {
        AppSettings settings = listedSettings();
        SettingsDialog dialog(systemPorts(), settings);
        // In a box that is not editable, setCurrentText picks the item with that text and does
        // nothing when there is none. The values used here therefore have to be ones the dialog
        // offers.
        box(dialog, "baudRate")->setCurrentText(QStringLiteral("19200"));
        box(dialog, "deviceNumber")->setCurrentText(QStringLiteral("30"));
        box(dialog, "atnPin")->setCurrentText(QStringLiteral("13"));
        box(dialog, "clockPin")->setCurrentText(QStringLiteral("12"));
        box(dialog, "dataPin")->setCurrentText(QStringLiteral("2"));
        box(dialog, "resetPin")->setCurrentText(QStringLiteral("3"));
        child<QLineEdit>(dialog, "imageFilters")->setText(QStringLiteral("*.T64"));
        child<QLineEdit>(dialog, "imageDir")->setText(QStringLiteral("/no/such/folder"));
        child<QCheckBox>(dialog, "showDirs")->setChecked(false);
        child<QCheckBox>(dialog, "hostNamesAsOn1541")->setChecked(false);
        // The width is typed as keys because setText would bypass the field's input check. The
        // stored 42 is cleared first, as a 7 typed behind it would make 427, which is above the
        // limit of 100.
        QLineEdit* border = child<QLineEdit>(dialog, "borderWidth");
        border->clear();
        QTest::keyClicks(border, QStringLiteral("7"));

        // Copied before Ok, so the fields not edited above, such as the port and the SRQ pin, are
        // expected to come out with their starting values.
        AppSettings expected = settings;
        expected.baudRate = 19200;
        expected.deviceNumber = 30;
        expected.atnPin = 13;
        expected.clockPin = 12;
        expected.dataPin = 2;
        expected.resetPin = 3;
        expected.imageFilters = QStringLiteral("*.T64");
        expected.imageDirectory = QStringLiteral("/no/such/folder");
        expected.showDirectories = false;
        expected.hostNamesAsOn1541 = false;
        expected.cbmBorderWidth = 7;

        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fieldsOf(settings), fieldsOf(expected));
    }

    void rejectKeepsRecord_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << QStringLiteral("cancel");
        QTest::newRow("Escape key") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }
    void rejectKeepsRecord()
    {
        QFETCH(QString, how);
        AppSettings settings = listedSettings();
        const QStringList before = fieldsOf(settings);
        SettingsDialog dialog(systemPorts(), settings);
        // The dialog is really shown, since the check below that it is no longer visible would
        // otherwise hold from the start. QDialog also turns close() into a rejection only while it
        // is visible.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        box(dialog, "baudRate")->setCurrentText(QStringLiteral("2400"));
        box(dialog, "deviceNumber")->setCurrentText(QStringLiteral("11"));
        child<QLineEdit>(dialog, "imageDir")->setText(QStringLiteral("/elsewhere"));
        child<QLineEdit>(dialog, "borderWidth")->setText(QStringLiteral("99"));

        if (how == QLatin1String("cancel"))
            child<QPushButton>(dialog, "Cancel")->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();

        // Both checks are needed: a QDialog's result is Rejected (0) before anything has happened,
        // so the result alone would not prove that the dialog was closed.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fieldsOf(settings), before);
    }

    // A stored value that no item shows leaves its box empty; Ok must not turn it into 0 or an
    // empty port name, while the edits in the other boxes are still taken.
    void unlistedValueIsKeptOnOk_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        auto row = [](const char* name, const char* field, int value) {
            QTest::newRow(name) << QString(field) << value;
        };
        // The second column is both the object name of the box and the key for the record's field.
        // Several values lie just past ones that okWritesEditsBack picks from the lists: device 31
        // after 30, ATN pin 14 after 13, data pin 1 below 2.
        row("speed 38400", "baudRate", 38400);
        row("device 31", "deviceNumber", 31);
        row("device 3", "deviceNumber", 3);
        row("ATN pin 14", "atnPin", 14);
        row("clock pin 0", "clockPin", 0);
        row("data pin 1", "dataPin", 1);
        row("reset pin 20", "resetPin", 20);
    }
    void unlistedValueIsKeptOnOk()
    {
        QFETCH(QString, field);
        QFETCH(int, value);
        AppSettings settings = listedSettings();
        // The last branch takes whatever is left as the reset pin, so a row for a further field
        // needs a branch of its own or it would change resetPin instead.
        if (field == QLatin1String("baudRate"))
            settings.baudRate = value;
        else if (field == QLatin1String("deviceNumber"))
            settings.deviceNumber = value;
        else if (field == QLatin1String("atnPin"))
            settings.atnPin = value;
        else if (field == QLatin1String("clockPin"))
            settings.clockPin = value;
        else if (field == QLatin1String("dataPin"))
            settings.dataPin = value;
        else
            settings.resetPin = value;

        SettingsDialog dialog(systemPorts(), settings);
        // Index -1 means no item is selected. This proves that the value really is unlisted,
        // without which the test would pass for the wrong reason. The port box behaves differently
        // and adds an item for an unlisted name.
        QCOMPARE(box(dialog, field.toLatin1().constData())->currentIndex(), -1);

        // An edit elsewhere still counts.
        child<QLineEdit>(dialog, "imageFilters")->setText(QStringLiteral("*.M2I"));
        // Taken after the unlisted value was stored, so Ok has to leave that value alone and
        // change just the filters.
        AppSettings expected = settings;
        expected.imageFilters = QStringLiteral("*.M2I");

        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(fieldsOf(settings), fieldsOf(expected));
    }

    // A device that is there but not in the system's list (a /dev/serial/by-id link, a
    // pseudo-terminal) is not called missing.
    void presentButUnlistedPortIsNotCalledMissing()
    {
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("usb-Arduino_Uno-if00"));
        QFile device(link);
        // Opening for writing creates the file, and a plain file is enough to make the path exist.
        // With nothing behind the name the suffix would be "(not found)", as
        // unlistedPortIsShownAndKept expects.
        QVERIFY(device.open(QIODevice::WriteOnly));
        AppSettings settings = listedSettings();
        settings.portName = link;
        SettingsDialog dialog({}, settings);
        QCOMPARE(box(dialog, "comPort")->currentText(), link + QStringLiteral(" (not listed)"));
        child<QPushButton>(dialog, "Ok")->click();
        // The suffix is for display only and must not end up in the stored name.
        QCOMPARE(settings.portName, link);
    }

    void unlistedPortIsShownAndKept_data()
    {
        QTest::addColumn<bool>("withPorts");
        QTest::newRow("port unplugged") << true;
        QTest::newRow("no ports at all") << false;
    }
    void unlistedPortIsShownAndKept()
    {
        QFETCH(bool, withPorts);
        const QList<QSerialPortInfo> ports = withPorts ? systemPorts() : QList<QSerialPortInfo>();
        AppSettings settings = listedSettings();
        settings.portName = QStringLiteral("ttyUnplugged7");
        const QStringList before = fieldsOf(settings);

        SettingsDialog dialog(ports, settings);
        QComboBox* comPort = box(dialog, "comPort");
        // The stored port is appended after the listed ones and selected. With two ports the box
        // has three items and the current index is 2; with none it has one item at index 0.
        QCOMPARE(comPort->count(), ports.size() + 1);
        QCOMPARE(comPort->currentIndex(), ports.size());
        QCOMPARE(comPort->currentText(), QStringLiteral("ttyUnplugged7 (not found)"));
        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(fieldsOf(settings), before);
    }

    // A board plugged in while the dialog is open shows up on refresh; the choice made in the
    // dialog survives a refresh even when its port went away meanwhile.
    void refreshListsPortsAndKeepsChoice()
    {
        AppSettings settings = listedSettings();
        settings.portName = QStringLiteral("ttyACM0");
        SettingsDialog dialog({}, settings);
        QStringList present{QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB1")};
        // The lister returns plain names, so made-up ports can be used here, unlike in the
        // constructor's list. It captures the list by reference, so assigning to present later
        // changes what the next refresh finds.
        dialog.setPortLister([&present] { return present; });
        QComboBox* comPort = box(dialog, "comPort");
        auto* refresh = child<QPushButton>(dialog, "refreshPorts");
        const auto shown = [comPort] {
            QStringList texts;
            for (int i = 0; i < comPort->count(); ++i)
                texts << comPort->itemText(i);
            return texts;
        };
        // Setting the lister does not refill the box; that waits for the refresh button.
        QCOMPARE(shown(), QStringList{"ttyACM0 (not found)"});

        refresh->click();
        QCOMPARE(shown(), present);
        // The choice is matched by port name, not by item text: "ttyACM0 (not found)" gives way to
        // the plain ttyACM0 and stays selected.
        QCOMPARE(comPort->currentText(), QStringLiteral("ttyACM0"));

        // Picks ttyUSB1, then takes both earlier ports away. The refresh keeps an extra item for
        // ttyUSB1, the current choice, but none for ttyACM0, although the record still holds that
        // name.
        comPort->setCurrentIndex(1);
        present = QStringList{QStringLiteral("ttyS0")};
        refresh->click();
        QCOMPARE(shown(), (QStringList{"ttyS0", "ttyUSB1 (not found)"}));
        QCOMPARE(comPort->currentIndex(), 1);

        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(settings.portName, QStringLiteral("ttyUSB1"));
    }

    void portsAreListedInOrder()
    {
        const QList<QSerialPortInfo> ports = systemPorts();
        if (ports.isEmpty())
            QSKIP("this machine has no serial ports");
        AppSettings settings = listedSettings();
        // The record holds the first of these ports, so no extra "(not found)" item joins the list
        // and the two lists can be compared as they are.
        SettingsDialog dialog(ports, settings);
        QComboBox* comPort = box(dialog, "comPort");
        QStringList shown;
        for (int i = 0; i < comPort->count(); ++i)
            shown << comPort->itemText(i);
        QStringList expected;
        for (const QSerialPortInfo& port : ports)
            expected << port.portName();
        QCOMPARE(shown, expected);
    }

    void borderFieldAcceptsOnly0To100_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        auto row = [](const char* name, const char* typed, const char* shown, int stored) {
            QTest::newRow(name) << QString(typed) << QString(shown) << stored;
        };
        // The check works key by key: 1 and 10 are accepted, the next 1 would make 101 and is
        // refused, so 10 stays and is stored.
        row("101 stops at 10", "101", "10", 10);
        row("150 stops at 15", "150", "15", 15);
        row("1000 stops at 100", "1000", "100", 100);
        row("100", "100", "100", 100);
        row("0", "0", "0", 0);
        row("minus sign refused", "-7", "7", 7);
        // An empty field is stored as 0, unlike an empty combo box, whose stored value is kept.
        row("letters refused", "ab", "", 0);
        row("emptied means no border", "", "", 0);
    }
    void borderFieldAcceptsOnly0To100()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        AppSettings settings = listedSettings();
        SettingsDialog dialog(systemPorts(), settings);
        QLineEdit* border = child<QLineEdit>(dialog, "borderWidth");
        // Empties the field the way a user would. The rows that end up with no text thus start
        // from the stored 42 and prove that it is replaced by 0.
        border->selectAll();
        QTest::keyClick(border, Qt::Key_Backspace);
        QTest::keyClicks(border, typed);
        QCOMPARE(border->text(), shown);

        child<QPushButton>(dialog, "Ok")->click();
        QCOMPARE(int(settings.cbmBorderWidth), stored);
    }

    // Neither button is a default button, so Enter in the dialog must not accept it.
    // Ok is the default button: Enter in a field or on Ok stores what was typed.
    void enterAcceptsTheDialog_data()
    {
        QTest::addColumn<QString>("focusName");
        QTest::newRow("in the folder field") << "imageDir";
        QTest::newRow("on Ok") << "Ok";
    }
    void enterAcceptsTheDialog()
    {
        QFETCH(QString, focusName);
        AppSettings settings = listedSettings();
        SettingsDialog dialog(systemPorts(), settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        child<QLineEdit>(dialog, "imageDir")->setText(QStringLiteral("/typed/folder"));
        // Asking for a plain QWidget lets the same line find either the line edit or the button.
        auto* focus = child<QWidget>(dialog, focusName.toLatin1().constData());
        focus->setFocus();
        // A line edit lets Return travel on to the QDialog, which then clicks its default button.
        QTest::keyClick(focus, Qt::Key_Return);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(settings.imageDirectory, QStringLiteral("/typed/folder"));
    }

    void browseFillsFolderButNotRecord_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("folder chosen") << true;
        QTest::newRow("chooser cancelled") << false;
    }
    void browseFillsFolderButNotRecord()
    {
        QFETCH(bool, choose);
        // Two real folders, one stored in the record and one to choose, so the test can tell where
        // the chooser opened from what it returned.
        QTemporaryDir start;
        QTemporaryDir picked;
        QVERIFY(start.isValid() && picked.isValid());
        AppSettings settings = listedSettings();
        settings.imageDirectory = start.path();
        const QStringList before = fieldsOf(settings);
        SettingsDialog dialog(systemPorts(), settings);

        QString openedIn;
        // The answer has to be set up before the click. openedIn is read right after click()
        // returns, so the chooser must have opened and closed by then.
        TestSupport::answerNextFileDialog(&dialog, [&](QFileDialog* chooser) {
            openedIn = chooser->directory().absolutePath();
            if (!choose) {
                chooser->reject();
                return;
            }
            chooser->setDirectory(picked.path());
            // The call is virtual, so going through the base class still runs QFileDialog's own
            // accept().
            static_cast<QDialog*>(chooser)->accept(); // QFileDialog hides accept()
        });
        child<QPushButton>(dialog, "browseImageDir")->click();

        QCOMPARE(openedIn, QDir(start.path()).absolutePath());
        QLineEdit* imageDir = child<QLineEdit>(dialog, "imageDir");
        // Both sides go through QDir so that two spellings of one path compare equal. A cancelled
        // chooser must leave the starting folder in the field.
        QCOMPARE(QDir(imageDir->text()).absolutePath(),
                 QDir(choose ? picked.path() : start.path()).absolutePath());
        // Choosing a folder changes just the field. The record is compared here while the dialog
        // is still open, and again after Cancel, which must drop the choice.
        QCOMPARE(fieldsOf(settings), before);

        child<QPushButton>(dialog, "Cancel")->click();
        QCOMPARE(fieldsOf(settings), before);
    }
};

// Creates the application object and runs the slots. The .moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
