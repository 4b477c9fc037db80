// The P00/R00/S00 container driver: one host file whose 26-byte header carries the CBM name.
#include "drivers/x00fs.h"
#include "drivers/cbmfile.h"
#include "drivers/dosstatus.h"
#include "drivers/mediaextensions.h"

#include "logging/logger.h"

#include <QFileInfo>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("X00FS");
// The signature includes its terminating zero byte.
const QByteArray signature = QByteArrayLiteral("C64File\0");
constexpr int nameOffset = 8;
constexpr int nameBytes = CbmFile::nameLength + 1; // the name field with its terminating zero
} // namespace

const QStringList& x00FS::extensions() const
{
    return MediaExtensions::container();
}

void x00FS::unmountHostImage()
{
    NativeFS::unmountHostImage();
    m_header = QByteArray(headerSize, '\x01');
}

bool x00FS::supportsListing() const
{
    return false;
}

bool x00FS::supportsMediaInfo() const
{
    return false;
}

bool x00FS::headerIsValid() const
{
    return m_header.size() == headerSize && m_header.startsWith(signature);
}

bool x00FS::fopen(const QString& name)
{
    if (!NativeFS::fopen(name))
        return false;

    m_header = QByteArray(headerSize, '\0');
    m_header.resize(m_load.read(m_header.data(), headerSize));
    if (!headerIsValid()) {
        Log(facility, Logging::warning,
            QStringLiteral("Couldn't open file %1, it is not of P00/R00/S00 format.").arg(name));
        unmountHostImage();
        return false;
    }

    const QByteArray nameField = m_header.mid(nameOffset, nameBytes);
    const int end = nameField.indexOf('\0');
    const QString cbmName = QString::fromLatin1(end < 0 ? nameField : nameField.left(end));
    Log(facility, Logging::debug,
        QStringLiteral("Opened x00 file %1, original CBM name is: %2.").arg(name, cbmName));
    return true;
}

int x00FS::fopenWrite(const QString& name, bool replace, CbmFileType type)
{
    const int result = NativeFS::fopenWrite(name, replace, type);
    if (result != DosStatus::ok)
        return result;

    // The DOS name is the host name without its extension, as the computer typed it.
    const QByteArray cbmName =
        QFileInfo(name).completeBaseName().toUpper().toLatin1().left(CbmFile::nameLength);
    // Padded with shifted blanks as on a 1541 disk, the way cbmconvert writes containers.
    m_header = QByteArray(headerSize, '\0');
    m_header.replace(0, signature.size(), signature);
    m_header.replace(nameOffset, CbmFile::nameLength,
                     cbmName.leftJustified(CbmFile::nameLength, char(CbmFile::shiftedSpace)));
    return writeSaved(m_header) ? DosStatus::ok : DosStatus::writeError;
}

// The container's extension tells its type: P00, S00 and R00 hold PRG, SEQ and REL files.
CbmFileType x00FS::openedFileType() const
{
    const QString name = m_load.fileName();
    if (name.endsWith(QLatin1String("S00"), Qt::CaseInsensitive))
        return CbmFileType::Seq;
    if (name.endsWith(QLatin1String("R00"), Qt::CaseInsensitive))
        return CbmFileType::Rel;
    return CbmFileType::Prg;
}

bool x00FS::close()
{
    NativeFS::close();
    return false;
}
