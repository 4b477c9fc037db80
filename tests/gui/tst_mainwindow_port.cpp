// The window when its port cannot be opened: the reason and the advice on the Commodore screen,
// and the plain power-on text once a reset finds the port free.
#include "fakeboard.h"
#include "ui/screenlooks.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QSerialPort>
#include <QTextEdit>

using namespace TestSupport;
using namespace WindowFixture;

namespace {

QStringList screenLines(MainWindow& window)
{
    // split() keeps empty lines, so neighbours in the list are neighbours on the screen and notice
    // + 1 is the line right under the notice.
    return widget<QTextEdit>(window, "imageDirList")->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestMainWindowPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(store.isValid());
        isolateSettings(store.path());
    }
    void cleanup() { window.reset(); }

    void missingPortIsExplainedAtStart()
    {
        // A name in the temporary folder that is never created, so opening it must fail with no
        // such device.
        const QString port = images.filePath(QStringLiteral("ttyGone0"));
        resetStore({{QStringLiteral("portName"), port},
                    {QStringLiteral("lastProgramVersion"), QStringLiteral(KORVENT_VERSION)}});
        window = openWindow(images.path());

        const QStringList lines = screenLines(*window);
        const int notice = lines.indexOf(QStringLiteral("?PORT %1: no such device").arg(port));
        // indexOf() gives -1 if the line is absent, and 0 is refused too, since other text has to
        // stand above the notice. On failure the whole screen is printed.
        QVERIFY2(notice > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.value(notice + 1).startsWith(QStringLiteral("Ports present: ")) ||
                lines.value(notice + 1).startsWith(QStringLiteral("No serial port is present")));
        QCOMPARE(lines.value(notice + 2), QStringLiteral("READY."));
    }

    void busyPortIsExplainedUntilAResetFindsItFree()
    {
        FakeBoard board;
        QVERIFY(board.isOpen());
        // QSerialPort opens a port exclusively, so this one plays the other program. It sits in a
        // pointer so that it can be let go in the middle of the test.
        auto holder = std::make_unique<QSerialPort>();
        holder->setPortName(board.portName());
        QVERIFY(holder->open(QIODevice::ReadWrite));
        resetStore({{QStringLiteral("portName"), board.portName()},
                    {QStringLiteral("lastProgramVersion"), QStringLiteral(KORVENT_VERSION)}});
        window = openWindow(images.path());
        auto* reset = widget<QPushButton>(*window, "resetArduino");
        // At start, and again after a reset while the other program still holds the port.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The first pass reads the text from the start, the second the text left by the first
            // pass's reset.
            QVERIFY(screenLines(*window)
                        .join(QLatin1Char('\n'))
                        .contains(QStringLiteral(": the port is busy, another program holds it\n"
                                                 "Close the other program")));
            reset->click();
        }

        // Destroying the port object closes it, so the next reset can open the port.
        holder.reset();
        reset->click();
        // The whole text is compared, so any remainder of the notice or the advice would fail.
        QCOMPARE(widget<QTextEdit>(*window, "imageDirList")->toPlainText(),
                 fallbackMachineLook().bootText);
    }

private:
    QTemporaryDir store;
    QTemporaryDir images;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowPort)
#include "tst_mainwindow_port.moc"
