// Opening the host files the board names: regular files only, without ever blocking on open.
#include "drivers/regularfile.h"
#include "drivers/hostfilename.h"

#include "logging/logger.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RegularFile {

bool openForReading(QFile& file, const QString& path, const QString& facility)
{
    if (file.isOpen())
        file.close();
    file.setFileName(path);
#ifdef Q_OS_UNIX
    // Looked at through a descriptor opened without waiting: a plain open of a FIFO waits for a
    // writer, and the drive with it.
    const QByteArray bytes = HostFileName::toBytes(path);
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A name that is not UTF-8 is reached through its bytes only: QFile would open another.
    if (regular && QFile::encodeName(path) != bytes) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    ::close(fd);
    if (!regular) {
        Logging::Log(facility, Logging::error,
                     QStringLiteral("Refused %1: it is not a regular file.").arg(path));
        return false;
    }
#else
    Q_UNUSED(facility)
#endif
    return file.open(QIODevice::ReadOnly);
}

bool sizeWithin(const QFile& file, qint64 smallest, qint64 largest, const QString& what,
                const QString& facility)
{
    return sizeWithin(file.size(), file.fileName(), smallest, largest, what, facility);
}

bool sizeWithin(qint64 size, const QString& name, qint64 smallest, qint64 largest,
                const QString& what, const QString& facility)
{
    if (size >= smallest && size <= largest)
        return true;
    Logging::Log(facility, Logging::error,
                 QStringLiteral("Refused %1: %2 bytes is no size of %3 (%4 to %5 bytes).")
                     .arg(name)
                     .arg(size)
                     .arg(what)
                     .arg(smallest)
                     .arg(largest));
    return false;
}

} // namespace RegularFile
