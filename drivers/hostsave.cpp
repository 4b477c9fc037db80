// A file saved on the host through a temporary file, and the DOS code of a failed save.
#include "drivers/hostsave.h"

#include "drivers/dosstatus.h"
#include "drivers/hostpath.h"
#include "logging/logger.h"

#include <QFile>
#include <QFileInfo>

int HostSave::failureCode(const QFileDevice& file)
{
    // A full disk, a folder that cannot be written, a current folder that is gone, or another
    // write error.
    if (!HostPath::currentFolderExists())
        return DosStatus::driveNotReady;
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return DosStatus::diskFull;
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return DosStatus::writeProtectOn;
    default:
        return DosStatus::writeError;
    }
}

int HostSave::open(const QString& target)
{
    m_status = DosStatus::ok;
    m_writeFailure.clear();
    m_file.setFileName(target);
    if (m_file.open(QIODevice::WriteOnly))
        return DosStatus::ok;
    const int code = failureCode(m_file);
    Logging::Log(m_facility, Logging::error,
                 QStringLiteral("Could not save %1: %2").arg(target, m_file.errorString()));
    // A file that cannot even be started is on a medium that cannot be written.
    return code == DosStatus::writeError ? DosStatus::writeProtectOn : code;
}

int HostSave::openAppending(const QString& target)
{
    QFile old(target);
    if (!QFileInfo(target).isFile() || !old.open(QIODevice::ReadOnly))
        return DosStatus::fileNotFound;
    if (const int refusal = open(target))
        return refusal;
    // Copied in blocks: the file may be far larger than what a SAVE adds to it.
    constexpr qint64 block = 64 * 1024;
    while (!old.atEnd()) {
        const QByteArray bytes = old.read(block);
        if (bytes.isEmpty() || !write(bytes)) {
            const int code = m_status != DosStatus::ok ? m_status : DosStatus::writeError;
            cancel();
            return code;
        }
    }
    return DosStatus::ok;
}

bool HostSave::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool HostSave::write(const char* data, qint64 size)
{
    if (!m_file.isOpen() || m_status != DosStatus::ok || m_file.error() != QFileDevice::NoError)
        return false; // a reported error makes the commit fail, with its code
    if (m_file.write(data, size) == size)
        return true;
    // A large write that falls short may leave no error on the file (the system took what
    // fit), and the commit would then keep a truncated file: short of an error, the disk is full.
    if (m_file.error() == QFileDevice::NoError) {
        m_status = DosStatus::diskFull;
        m_writeFailure = QStringLiteral("the disk is full");
    } else if (m_file.error() == QFileDevice::ResourceError) {
        // A full disk is told now: the failed commit may report another error of its own.
        m_status = DosStatus::diskFull;
        m_writeFailure = m_file.errorString();
    }
    return false;
}

bool HostSave::putc(char c)
{
    // A SAVE arrives byte by byte: no array is made for each.
    return write(&c, 1);
}

bool HostSave::commit(const QString& keeping)
{
    if (m_status != DosStatus::ok)
        m_file.cancelWriting(); // the commit then only removes the temporary file
    if (m_file.commit())
        return true;
    if (m_status == DosStatus::ok) {
        m_status = failureCode(m_file);
        m_writeFailure = m_file.errorString();
    }
    Logging::Log(m_facility, Logging::error,
                 QStringLiteral("Saving %1 failed, %2 keeps what it had: %3")
                     .arg(m_file.fileName(), keeping, m_writeFailure));
    return false;
}

void HostSave::cancel()
{
    if (!m_file.isOpen())
        return;
    Logging::Log(
        m_facility, Logging::warning,
        QStringLiteral("Save of %1 abandoned, nothing of it is kept.").arg(m_file.fileName()));
    m_file.cancelWriting();
    m_file.commit(); // removes the temporary file
}
