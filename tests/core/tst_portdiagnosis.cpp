// Port diagnosis: a missing, a busy and a forbidden port each told apart, with what to do.
#include "fakeboard.h"
#include "link/portdiagnosis.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::FakeBoard;

namespace {

// Used as the group id as well as the user id in runAsNobody. The advice expected by the
// forbidden-port test spells this user "nobody".
constexpr uid_t nobodyId = 65534;

// Runs what as the unprivileged user nobody in a child process and returns the text it
// produced: root may open every device, so a refusal can only be seen without root.
QString runAsNobody(const std::function<QString()>& what)
{
    // Only text crosses from child to parent: the child writes its result into pipeEnds[1], and
    // the parent collects it from pipeEnds[0].
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        QByteArray result = QByteArrayLiteral("could not become nobody");
        // The order matters: groups go first and the user id last, because a process that has
        // given up root may no longer change its groups. Keeping root's supplementary groups could
        // still open the device and hide the refusal. If any step fails, the prepared message is
        // sent instead and shows up in the caller's comparison.
        if (setgroups(0, nullptr) == 0 && setgid(nobodyId) == 0 && setuid(nobodyId) == 0)
            result = what().toUtf8();
        const ssize_t written = write(pipeEnds[1], result.constData(), result.size());
        // _exit ends the child at once, without the exit handlers and stdio flushing it inherited
        // from the test process by fork.
        _exit(written == result.size() ? 0 : 1);
    }
    // The parent has to drop its own copy of the write end. While one is open, read() would wait
    // for more data instead of reporting the end.
    close(pipeEnds[1]);
    QByteArray result;
    char buffer[512];
    ssize_t count = 0;
    // A text longer than 512 bytes arrives in several pieces. read() returns 0 once the child has
    // exited and the last write end is closed.
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<int>(count));
    close(pipeEnds[0]);
    // Reaps the child. Its exit status is discarded, so a failure is visible only in the returned
    // text.
    waitpid(child, nullptr, 0);
    return QString::fromUtf8(result);
}

// Flattens a diagnosis into one line, cause number first, so that it can pass through the pipe and
// be compared in one go. Reason and advice go into a single arg() call, which keeps a percent sign
// inside the reason from being taken for a place marker.
QString describe(const PortDiagnosis& diagnosis)
{
    return QStringLiteral("%1|%2|%3")
        .arg(static_cast<int>(diagnosis.cause()))
        .arg(diagnosis.reason(), diagnosis.advice());
}

} // namespace

// Most tests hand PortDiagnosis an invented error and text; the busy case takes both from a real
// QSerialPort that was refused.
class TestPortDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    // The listed column stands for the ports the system reports, and withStableName decides
    // whether a by-id link exists. The second row has no listed port but still expects advice,
    // drawn from the link alone.
    void missingPortListsWhatExists_data()
    {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("withStableName");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("adviceParts");

        const QStringList none;
        QTest::newRow("unplugged, others present")
            << "ttyUSB7" << QStringList{"ttyACM0", "ttyS0"} << true << "no such device"
            << QStringList{"Ports present: ttyACM0, ttyS0.",
                           "/usb-Maker_Board_1234-if00 (ttyACM0)."};
        QTest::newRow("full path, only a stable name")
            << "/dev/serial/by-id/usb-Gone-if00" << none << true << "no such device"
            << QStringList{"/usb-Maker_Board_1234-if00 (ttyACM0)."};
        QTest::newRow("nothing plugged in")
            << "ttyUSB0" << none << false << "no such device"
            << QStringList{"No serial port is present: plug the board in"};
        QTest::newRow("no port chosen")
            << "" << QStringList{"ttyACM0"} << false << "no port is chosen"
            << QStringList{"Ports present: ttyACM0."};
    }
    // The by-id folder is a temporary one passed to the constructor, so devices plugged into the
    // test machine do not affect the result.
    void missingPortListsWhatExists()
    {
        QFETCH(QString, portName);
        QFETCH(QStringList, listed);
        QFETCH(bool, withStableName);
        QFETCH(QString, reason);
        QFETCH(QStringList, adviceParts);

        QTemporaryDir byId;
        QVERIFY(byId.isValid());
        // The relative target has the shape of links in /dev/serial/by-id, where ../../ttyACM0
        // leads to /dev/ttyACM0. A symbolic link can be made without its target existing, and the
        // advice is expected to show the target's last part in brackets.
        if (withStableName)
            QVERIFY(QFile::link(QStringLiteral("../../ttyACM0"),
                                byId.filePath(QStringLiteral("usb-Maker_Board_1234-if00"))));
        const PortDiagnosis diagnosis(portName, QSerialPort::DeviceNotFoundError,
                                      QStringLiteral("No such file or directory"), listed,
                                      byId.path());
        QCOMPARE(diagnosis.cause(), PortDiagnosis::Cause::Missing);
        QCOMPARE(diagnosis.reason(), reason);
        // Fragments are compared rather than the whole advice, because the full text contains the
        // random path of the temporary folder.
        for (const QString& part : adviceParts)
            QVERIFY2(diagnosis.advice().contains(part), qPrintable(diagnosis.advice()));
        if (withStableName)
            QVERIFY(diagnosis.advice().contains(byId.path() + QStringLiteral("/usb-Maker")));
    }

    // A second program on the same device: Qt refuses it as a permission error, although the
    // device itself may be opened.
    void portHeldByAnotherIsBusy()
    {
        FakeBoard board;
        QVERIFY(board.isOpen());
        QSerialPort holder;
        holder.setPortName(board.portName());
        // The holder must be opened first and stay open, since its hold on the port is what makes
        // the second open fail.
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QSerialPort second;
        second.setPortName(board.portName());
        QVERIFY(!second.open(QIODevice::ReadWrite));

        const PortDiagnosis diagnosis(second.portName(), second.error(), second.errorString(), {});
        QCOMPARE(diagnosis.cause(), PortDiagnosis::Cause::Busy);
        QVERIFY(diagnosis.reason().contains(QStringLiteral("another program holds it")));
        // Looking into the cause must not cost the other program its port.
        QVERIFY(holder.isOpen());
    }

    // DEVICE stands for a path known only at run time and is replaced before comparing. The last
    // row has mode 0660 like the first, yet expects the owner-only advice: joining root's group is
    // not to be suggested.
    void forbiddenPortNamesGroupAndRemedy_data()
    {
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("advice");
        QTest::newRow("group may use it")
            << "dialout" << 0660
            << "Join the group with \"sudo usermod -aG dialout nobody\", then log out and in "
               "again.";
        QTest::newRow("owner only") << "root" << 0600
                                    << "Only its owner may use it: ask the administrator for "
                                       "access to DEVICE.";
        QTest::newRow("root's group") << "root" << 0660
                                      << "Only its owner may use it: ask the administrator for "
                                         "access to DEVICE.";
    }
    void forbiddenPortNamesGroupAndRemedy()
    {
        QFETCH(QString, groupName);
        QFETCH(int, mode);
        QFETCH(QString, advice);
        // Giving a file to root with a chosen group, and later becoming nobody, both need root; an
        // ordinary test run skips here.
        if (geteuid() != 0)
            QSKIP("preparing a device that belongs to someone else needs root");
        const group* owningGroup = getgrnam(qPrintable(groupName));
        if (!owningGroup)
            QSKIP("this system has no such group");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QTemporaryDir makes its folder accessible to the owner alone. Without this, nobody could
        // not even reach the file, and the refusal would come from the folder instead of the mode
        // under test.
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString device = dir.filePath(QStringLiteral("ttyACM0"));
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray nativeDevice = QFile::encodeName(device);
        // With owner root, group dialout and mode 0660, for example, nobody matches neither owner
        // nor group and is left with the last digit, 0: no access.
        QVERIFY(chown(nativeDevice.constData(), 0, owningGroup->gr_gid) == 0);
        QVERIFY(chmod(nativeDevice.constData(), static_cast<mode_t>(mode)) == 0);

        // Capturing by reference works across the fork, because the child has its own copy of this
        // frame's memory.
        const QString seen = runAsNobody([&device] {
            return describe(PortDiagnosis(device, QSerialPort::PermissionError,
                                          QStringLiteral("Permission denied"), {}));
        });
        // Built in the layout of describe(): cause number, reason and advice, parted by bars.
        // replace() changes its string in place, hence the copy of advice.
        const QString expected = QStringLiteral("%1|permission denied (%2 belongs to group %3)|")
                                     .arg(static_cast<int>(PortDiagnosis::Cause::PermissionDenied))
                                     .arg(device, groupName) +
                                 QString(advice).replace(QStringLiteral("DEVICE"), device);
        QCOMPARE(seen, expected);
    }

    // An error this class cannot explain keeps the port's own text.
    void otherErrorKeepsPortText()
    {
        QTemporaryDir dir;
        const QString plainFile = dir.filePath(QStringLiteral("not-a-tty"));
        QFile file(plainFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The file exists and may be opened, so neither missing, busy nor forbidden fits; the text
        // passed in has to come back unchanged, without advice.
        const PortDiagnosis diagnosis(plainFile, QSerialPort::UnsupportedOperationError,
                                      QStringLiteral("Inappropriate ioctl for device"), {});
        QCOMPARE(diagnosis.cause(), PortDiagnosis::Cause::Other);
        QCOMPARE(diagnosis.reason(), QStringLiteral("Inappropriate ioctl for device"));
        QVERIFY(diagnosis.advice().isEmpty());
    }

    // A slash inside the name does not make it a path: pts/3 still gets /dev/ in front, while
    // names beginning with / or ./ stay as they are.
    void devicePathOfPortName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("short name") << "ttyUSB0"
                                    << "/dev/ttyUSB0";
        QTest::newRow("pseudo-terminal as Qt names it") << "pts/3"
                                                        << "/dev/pts/3";
        QTest::newRow("absolute path") << "/dev/serial/by-id/usb-x"
                                       << "/dev/serial/by-id/usb-x";
        QTest::newRow("relative path") << "./ttyFake"
                                       << "./ttyFake";
    }
    void devicePathOfPortName()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(PortDiagnosis::devicePath(name), path);
    }
};

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPortDiagnosis)
#include "tst_portdiagnosis.moc"
