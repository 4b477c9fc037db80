// Default behaviour of the media driver contract.
#include "drivers/filedriverbase.h"
#include "drivers/dosstatus.h"

QString FileDriverBase::extensionsJoined() const
{
    return extensions().join(QLatin1Char('|'));
}

bool FileDriverBase::supportsListing() const
{
    return false;
}

bool FileDriverBase::sendListing(ISendLine&)
{
    return false;
}

bool FileDriverBase::supportsMediaInfo() const
{
    return false;
}

bool FileDriverBase::sendMediaInfo(ISendLine&)
{
    return false;
}

int FileDriverBase::reservedStatus(const QString&)
{
    return DosStatus::writeProtectOn;
}

bool FileDriverBase::fopen(const QString&)
{
    return false;
}

int FileDriverBase::fopenWrite(const QString&, bool)
{
    return DosStatus::notImplemented;
}

bool FileDriverBase::fileExists(const QString&)
{
    return false;
}

int FileDriverBase::renameFile(const QString&, const QString&)
{
    return DosStatus::notImplemented;
}

int FileDriverBase::copyFiles(const QStringList&, const QString&)
{
    return DosStatus::notImplemented;
}

bool FileDriverBase::deleteFile(const QString&)
{
    return false;
}

bool FileDriverBase::putc(char)
{
    return true;
}

uchar FileDriverBase::status() const
{
    return m_status;
}

bool FileDriverBase::setCurrentDirectory(const QString&)
{
    return false;
}

int FileDriverBase::newDisk(const QString&, const QString&)
{
    return DosStatus::notImplemented;
}

int FileDriverBase::validateDisk()
{
    return DosStatus::notImplemented;
}

int FileDriverBase::writeRefusal()
{
    return DosStatus::ok;
}

int FileDriverBase::closeStatus() const
{
    return DosStatus::ok;
}

bool FileDriverBase::matchesExtension(const QString& fileName) const
{
    for (const QString& extension : extensions()) {
        if (!extension.isEmpty() && fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString FileDriverBase::alignColumns(unsigned short lineNumber, const QString& text)
{
    const int digits = QString::number(lineNumber).length();
    return text.mid(digits - 1);
}
