// Default behaviour of the media driver contract.
#include "drivers/filedriverbase.h"
#include "drivers/dosstatus.h"

// Gives each optional part of a media driver an answer, so a driver overrides just what its medium
// can do. Optional features refuse with false, writing and scratching with 26, and the other disk
// commands with 98. The few working defaults are built on what the driver must supply: getBytes()
// loops over isEOF() and getc(), cancelSave() goes through close(), and matchesExtension() walks
// extensions().
QString FileDriverBase::extensionsJoined() const
{
    return extensions().join(QLatin1Char('|'));
}

bool FileDriverBase::mountMemoryImage(const QByteArray&, const QString&)
{
    return false;
}

bool FileDriverBase::supportsListing() const
{
    return false;
}

bool FileDriverBase::readDirectory(const ListingFilter&, Directory&)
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

bool FileDriverBase::fopen(const QString&)
{
    return false;
}

// A medium the driver cannot write is a write-protected disk to the computer.
int FileDriverBase::fopenWrite(const QString&, bool, CbmFileType)
{
    return DosStatus::writeProtectOn;
}

int FileDriverBase::fopenAppend(const QString&, CbmFileType)
{
    return DosStatus::writeProtectOn;
}

CbmFileType FileDriverBase::openedFileType() const
{
    return CbmFileType::None;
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

int FileDriverBase::scratchFiles(const ListingFilter&, QStringList&)
{
    return DosStatus::writeProtectOn;
}

int FileDriverBase::getBytes(char* into, int maxBytes)
{
    int count = 0;
    // The end is tested before each getc(), so a file already at its end gives 0, and one with 3
    // bytes left gives 3 for a maxBytes of 8.
    while (count < maxBytes && !isEOF())
        into[count++] = getc();
    return count;
}

// Takes the byte without storing it, so a driver whose fopenWrite() can succeed has to override
// this.
bool FileDriverBase::putc(char)
{
    return true;
}

int FileDriverBase::saveStatus() const
{
    return DosStatus::ok;
}

void FileDriverBase::cancelSave()
{
    close();
}

bool FileDriverBase::reinitialize()
{
    return false;
}

int FileDriverBase::newDisk(const QString&, const QString&)
{
    return DosStatus::notImplemented;
}

int FileDriverBase::createImage(const QString&, const QString&)
{
    return DosStatus::notImplemented;
}

int FileDriverBase::validateDisk()
{
    return DosStatus::notImplemented;
}

bool FileDriverBase::matchesExtension(const QString& fileName) const
{
    for (const QString& extension : extensions()) {
        // An empty extension is skipped because endsWith() is true for an empty string, which
        // would make it match every file name.
        if (!extension.isEmpty() && fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
