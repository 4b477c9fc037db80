// The host folder driver: the process's current directory served as a disk.
#include "drivers/nativefs.h"

#include "drivers/isendline.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("NATIVEFS");
const QString dirText = QStringLiteral("DIR");
const QString prgText = QStringLiteral("PRG");
constexpr int headerNameLength = 23;
constexpr int quotePosition = 16;
constexpr int nameColumns = 16;

constexpr int ok = 0;
constexpr int writeProtectOn = 26;
constexpr int fileNotOpen = 61;
constexpr int fileNotFound = 62;
constexpr int fileExistsCode = 63;
constexpr int driveNotReady = 74;

QString listingHeader()
{
    QString name = QDir(QDir::currentPath()).dirName().toUpper().left(headerNameLength);
    name = name.leftJustified(headerNameLength, QLatin1Char(' '));
    QString header = QStringLiteral("\x12\"");
    for (int i = 0; i < headerNameLength; ++i) {
        QChar c = name.at(i);
        if (c.unicode() > 255)
            c = QChar(0);
        else if (c.unicode() == 0xA0)
            c = QLatin1Char(' ');
        header += i == quotePosition ? QChar(QLatin1Char('"')) : c;
    }
    return header + QLatin1Char('"');
}
} // namespace

void NativeFS::setListingOptions(const QString& nameFilters, bool showDirectories)
{
    m_nameFilters = nameFilters;
    m_showDirectories = showDirectories;
}

const QStringList& NativeFS::extensions() const
{
    static const QStringList none;
    return none;
}

bool NativeFS::mountHostImage(const QString& hostPath)
{
    return fopen(hostPath);
}

void NativeFS::unmountHostImage()
{
    if (!m_file.fileName().isEmpty() && m_file.isOpen())
        m_file.close();
    m_status = 0;
}

bool NativeFS::supportsListing() const
{
    return true;
}

bool NativeFS::sendListing(ISendLine& out)
{
    out.sendLine(0, listingHeader());

    QDir::Filters filters = QDir::Files | QDir::NoDot;
    if (m_showDirectories)
        filters |= QDir::AllDirs;
    const QFileInfoList entries =
        QDir::current().entryInfoList(m_nameFilters.split(QLatin1Char(','), Qt::SkipEmptyParts),
                                      filters, QDir::Name | QDir::DirsFirst);
    Log(facility, Logging::info,
        QStringLiteral("Listing %1 entrie(s) to CBM.").arg(entries.size()));

    for (const QFileInfo& entry : entries) {
        QString text = QStringLiteral("   \"") + entry.fileName().toUpper() + QStringLiteral("\" ");
        if (entry.fileName().length() < nameColumns)
            text += QString(nameColumns - entry.fileName().length(), QLatin1Char(' '));
        text += entry.isDir() ? dirText : prgText;
        const auto kiloBytes = static_cast<unsigned short>(entry.size() / 1024);
        out.sendLine(static_cast<short>(kiloBytes), alignColumns(kiloBytes, text));
    }
    return true;
}

bool NativeFS::supportsMediaInfo() const
{
    return true;
}

bool NativeFS::sendMediaInfo(ISendLine& out)
{
    Log(facility, Logging::info, QStringLiteral("sendMediaInfo."));
    out.sendLine(0, QStringLiteral("NATIVE FS ACTIVE."));
    out.sendLine(1, QStringLiteral("CURRENT DIR: %1").arg(QDir::currentPath().toUpper()));
    out.sendLine(2, QStringLiteral("HELLO FROM ARDUINO!"));
    return true;
}

int NativeFS::reservedStatus(const QString&)
{
    return driveNotReady;
}

bool NativeFS::fopen(const QString& name)
{
    unmountHostImage();
    m_file.setFileName(name);
    const bool opened = m_file.open(QIODevice::ReadOnly);
    m_status = opened ? FILE_OPEN : 0;
    return opened;
}

int NativeFS::fopenWrite(const QString& name, bool replace)
{
    unmountHostImage();
    m_file.setFileName(name);
    if (m_file.exists() && !replace)
        return fileExistsCode;
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_status = FILE_OPEN;
        return ok;
    }
    m_status = 0;
    const QFileDevice::FileError error = m_file.error();
    return error == QFileDevice::PermissionsError || error == QFileDevice::OpenError
               ? writeProtectOn
               : fileNotOpen;
}

QString NativeFS::openedFileName() const
{
    return m_file.fileName();
}

qint64 NativeFS::openedFileSize() const
{
    return m_file.size();
}

bool NativeFS::fileExists(const QString& name)
{
    return QFile::exists(name);
}

int NativeFS::renameFile(const QString& oldName, const QString& newName)
{
    return QFile::rename(oldName, newName) ? ok : fileNotFound;
}

int NativeFS::copyFiles(const QStringList& sources, const QString& destination)
{
    QFile target(destination);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return writeProtectOn;
    for (const QString& source : sources) {
        QFile input(source);
        if (!input.open(QIODevice::ReadOnly)) {
            target.close();
            target.remove();
            return fileNotFound;
        }
        target.write(input.readAll());
    }
    return ok;
}

bool NativeFS::deleteFile(const QString& name)
{
    return QFile::remove(name);
}

char NativeFS::getc()
{
    char c = 0;
    if (!m_file.isReadable() || m_file.read(&c, 1) != 1) {
        m_status = FILE_EOF;
        return 0;
    }
    return c;
}

bool NativeFS::isEOF() const
{
    return m_file.atEnd();
}

bool NativeFS::putc(char c)
{
    // Refused without a write attempt, which would warn once per byte of a lost save.
    if (!m_file.isWritable())
        return false;
    return m_file.write(&c, 1) == 1;
}

bool NativeFS::close()
{
    unmountHostImage();
    return true;
}

bool NativeFS::setCurrentDirectory(const QString& dir)
{
    if (QDir::setCurrent(dir)) {
        Log(facility, Logging::success,
            QStringLiteral("Changing current directory to: %1").arg(QDir::currentPath()));
        return true;
    }
    Log(facility, Logging::warning,
        QStringLiteral("Failed changing current directory to: %1 (this may be just OK)").arg(dir));
    return false;
}
