// A file saved on the host through a temporary file, and the DOS code of a failed save.
#include "drivers/hostsave.h"

#include "drivers/dosstatus.h"
#include "logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A dangling symbolic link holds the name too: exists() alone does not see it.
bool nameTaken(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

// Renames from to to unless to exists (0, else the errno). Where the file system cannot
// refuse a taken name in the same step, a hard link does that; only where it has neither (FAT)
// is the name checked just before a rename, which leaves a short window.
int renameWithoutReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    const int renamed =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (renamed == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    struct stat present;
    if (::lstat(target.constData(), &present) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
#else
    if (nameTaken(QFileInfo(to)))
        return EEXIST;
    return QDir().rename(from, to) ? 0 : EIO;
#endif
}

int codeOfErrno(int error)
{
    switch (error) {
    case EEXIST:
        return DosStatus::fileExists;
    case ENOSPC:
    case EDQUOT:
        return DosStatus::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return DosStatus::writeProtectOn;
    default:
        return DosStatus::writeError;
    }
}

} // namespace

int HostSave::failureCode(const QFileDevice& file)
{
    // A full disk, a folder that cannot be written, a folder that is gone, or another write
    // error.
    if (!QFileInfo(QFileInfo(file.fileName()).absolutePath()).isDir())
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
    m_newTarget.clear();
    return start(target);
}

int HostSave::start(const QString& path)
{
    m_status = DosStatus::ok;
    m_writeFailure.clear();
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly))
        return DosStatus::ok;
    const int code = failureCode(m_file);
    Logging::Log(m_facility, Logging::error,
                 QStringLiteral("Could not save %1: %2").arg(targetName(), m_file.errorString()));
    // A file that cannot even be started is on a medium that cannot be written.
    return code == DosStatus::writeError ? DosStatus::writeProtectOn : code;
}

int HostSave::openNew(const QString& target)
{
    const QFileInfo present(target);
    if (nameTaken(present))
        return DosStatus::fileExists;
    // A hidden name of its own beside the target, on the same file system.
    const QString staged = present.dir().filePath(
        QStringLiteral(".%1.%2.new")
            .arg(present.fileName())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    m_newTarget = target;
    const int code = start(staged);
    if (code != DosStatus::ok)
        m_newTarget.clear();
    return code;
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
    // QSaveFile's commit does not see a failure of its last flush, and would name a file cut
    // short: a save small enough to sit in the buffer meets a full disk only here.
    if (m_status == DosStatus::ok && m_file.isOpen() && !m_file.flush()) {
        m_status = failureCode(m_file);
        m_writeFailure = m_file.errorString();
    }
    if (m_status != DosStatus::ok)
        m_file.cancelWriting(); // the commit then only removes the temporary file
    if (m_file.commit())
        return m_newTarget.isEmpty() || nameNewFile();
    if (m_status == DosStatus::ok) {
        m_status = failureCode(m_file);
        m_writeFailure = m_file.errorString();
    }
    Logging::Log(m_facility, Logging::error,
                 QStringLiteral("Saving %1 failed, %2 keeps what it had: %3")
                     .arg(targetName(), keeping, m_writeFailure));
    return false;
}

bool HostSave::nameNewFile()
{
    const QString staged = m_file.fileName();
    const int error = renameWithoutReplacing(staged, m_newTarget);
    if (error == 0)
        return true;
    QFile::remove(staged);
    m_status = codeOfErrno(error);
    Logging::Log(m_facility, Logging::error,
                 QStringLiteral("Saving %1 failed, nothing of it is kept: %2")
                     .arg(m_newTarget, QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

void HostSave::cancel()
{
    if (!m_file.isOpen())
        return;
    Logging::Log(m_facility, Logging::warning,
                 QStringLiteral("Save of %1 abandoned, nothing of it is kept.").arg(targetName()));
    m_file.cancelWriting();
    m_file.commit(); // removes the temporary file
}
