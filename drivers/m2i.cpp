// The M2I driver: a text index that presents a set of host files as one CBM disk.
#include "drivers/m2i.h"
#include "drivers/cbmfile.h"
#include "drivers/directory.h"
#include "drivers/dosstatus.h"

#include "drivers/hostfilesizes.h"
#include "drivers/hostfolder.h"
#include "drivers/mediaextensions.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("M2I");
const QByteArray fileErrorText = QByteArrayLiteral("M2I FILE ERROR");
const QString m2iText = QStringLiteral("M2I");
const QByteArray endText = QByteArrayLiteral("M2I END.");
const QString typeLetters = QStringLiteral("PD-");

constexpr int dosNameColumns = 12;
// Far more entries than any disk holds (a line is at most 33 bytes): a larger file is no index.
constexpr qint64 largestIndexSize = 4 * 1024 * 1024;

// Index files may come from anywhere: a DOS name must stay a plain name inside the index's
// folder, so LOAD, SAVE, SCRATCH and RENAME never reach another host file.
bool leavesFolder(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')) ||
           trimmed.contains(QLatin1String("..")) || QDir::isAbsolutePath(trimmed);
}

// Names that SAVE, RENAME and N put into the index must also survive its ':'-separated format.
bool acceptableNewName(const QString& name)
{
    if (!leavesFolder(name) && !name.contains(QLatin1Char(':')))
        return true;
    Log(facility, Logging::warning,
        QStringLiteral("Refused name '%1', it is not a plain file name of the index folder.")
            .arg(name));
    return false;
}

// The lines of an index text: CR, LF and CR LF all end a line.
QStringList indexLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString parseError(const QString& path, int line, const QString& reason)
{
    return QStringLiteral("Parsing file %1 at line %2 failed, ").arg(path).arg(line) + reason;
}
} // namespace

const QStringList& M2I::extensions() const
{
    return MediaExtensions::index();
}

bool M2I::mountHostImage(const QString& hostPath)
{
    unmountHostImage();
    m_indexFile.setFileName(hostPath);
    return readIndex();
}

// Reads the index into the table; an open data file stays as it is.
bool M2I::readIndex()
{
    m_title.clear();
    m_entries.clear();
    m_status &= ~IMAGE_OK;
    m_indexText.clear();
    QFile index;
    if (!RegularFile::openForReading(index, m_indexFile.fileName(), facility) ||
        !RegularFile::sizeWithin(index, 0, largestIndexSize, QStringLiteral("an index"), facility))
        return false;
    const QByteArray text = index.readAll();
    index.close();
    if (!parseIndex(text, m_indexFile.fileName()))
        return false;
    m_indexText = text;
    m_status |= IMAGE_OK;
    return true;
}

// Another program may change the index while it is mounted (an editor, a copy of the folder):
// it is read again before a request uses it, so that nothing it did is lost or overwritten.
bool M2I::refreshIfChanged()
{
    if (!(m_status & IMAGE_OK))
        return false;
    QFile index;
    if (RegularFile::openForReading(index, m_indexFile.fileName(), facility) &&
        index.size() == m_indexText.size() && index.readAll() == m_indexText)
        return true;
    Log(facility, Logging::warning,
        QStringLiteral("Index %1 was changed by another program: reading it again.")
            .arg(m_indexFile.fileName()));
    return readIndex();
}

bool M2I::parseIndex(const QByteArray& text, const QString& path)
{
    QTextStream stream(text);
    const QStringList lines = indexLines(stream.readAll());

    int lineNumber = 1;
    for (const QString& rawLine : qAsConst(lines)) {
        const QString line = rawLine.trimmed();
        QString failure;
        if (lineNumber == 1) {
            if (line.length() > CbmFile::nameLength)
                failure = QStringLiteral("disk title too long.");
            else
                m_title = line;
        } else {
            const QStringList parts = line.split(QLatin1Char(':'));
            if (parts.size() != 3)
                failure = QStringLiteral("more than 3 columns.");
            else if (parts[0].length() != 1)
                failure = QStringLiteral("file type not of single character.");
            else if (!typeLetters.contains(parts[0].toUpper()))
                failure = QStringLiteral("illegal file type: '%1'").arg(parts[0]);
            else if (parts[1].length() > dosNameColumns)
                failure = QStringLiteral("'%1' not DOS 8.3 length (max 12 chars)").arg(parts[1]);
            else if (leavesFolder(parts[1]))
                failure = QStringLiteral("'%1' is not a file of the index folder").arg(parts[1]);
            else if (parts[2].length() > CbmFile::nameLength)
                failure = QStringLiteral("'%1' not CBM length (max 16 chars)").arg(parts[2]);
            else
                m_entries.append({static_cast<int>(typeLetters.indexOf(parts[0].toUpper())),
                                  parts[1], parts[2]});
        }
        if (!failure.isEmpty()) {
            Log(facility, Logging::error, parseError(path, lineNumber, failure));
            return false;
        }
        ++lineNumber;
    }
    return stream.status() == QTextStream::Ok;
}

void M2I::unmountHostImage()
{
    cancelSave();
    m_entries.clear();
    if (!m_indexFile.fileName().isEmpty() && m_indexFile.isOpen())
        m_indexFile.close();
    m_status = 0;
}

bool M2I::supportsListing() const
{
    return true;
}

bool M2I::readDirectory(const ListingFilter& filter, Directory& directory)
{
    if (!refreshIfChanged()) {
        directory.failure = fileErrorText;
        return false;
    }
    directory.name = m_title.toLatin1();
    directory.id = ' ' + m2iText.toLatin1();
    QVector<const Entry*> listed;
    QStringList hostNames;
    for (const Entry& entry : qAsConst(m_entries)) {
        if (entry.type == hiddenEntry ||
            !filter.accepts(entry.cbmName.trimmed(), entry.cbmType(), Qt::CaseInsensitive))
            continue;
        const QString path = hostPath(entry.dosName);
        if (path.isNull())
            continue;
        listed.append(&entry);
        hostNames.append(path); // a missing file counts as size 0
    }
    const QVector<qint64> sizes = hostFileSizes(hostNames);
    for (int i = 0; i < listed.size(); ++i) {
        DirectoryEntry entry;
        entry.name = listed.at(i)->cbmName.toLatin1();
        entry.type = listed.at(i)->cbmType();
        entry.blocks = blocksOfSize(sizes.at(i));
        directory.entries.append(entry);
    }
    directory.endText = endText;
    return true;
}

std::optional<M2I::Entry> M2I::findEntry(const QString& name, bool wildcards) const
{
    return findFirst(name, wildcards, false);
}

// LOAD and SCRATCH patterns act on program entries: a DEL entry that matches first must not
// hide the program behind it.
std::optional<M2I::Entry> M2I::findProgram(const QString& pattern) const
{
    return findFirst(pattern, true, true);
}

std::optional<M2I::Entry> M2I::findFirst(const QString& name, bool wildcards,
                                         bool programsOnly) const
{
    const QString request = name.trimmed();
    for (const Entry& entry : m_entries) {
        if (programsOnly && entry.type != programEntry)
            continue;
        const bool matches =
            wildcards ? DosName::matches(request, entry.cbmName.trimmed(), Qt::CaseInsensitive)
                      : QString::compare(entry.cbmName, request, Qt::CaseInsensitive) == 0;
        if (matches)
            return entry;
    }
    return std::nullopt;
}

QString M2I::indexFolder() const
{
    return QFileInfo(m_indexFile).absolutePath();
}

QString M2I::hostPath(const QString& dosName) const
{
    const QString path = QDir(indexFolder()).filePath(dosName.trimmed());
    // A symbolic link in the index's folder may lead anywhere: the entry then names no file.
    if (m_confinement && QFileInfo(path).isSymLink() && !m_confinement->isInside(path)) {
        Log(facility, Logging::warning,
            QStringLiteral("Refused host file %1 of the index: it leaves the image folder %2.")
                .arg(path, m_confinement->root()));
        return QString();
    }
    return path;
}

void M2I::setConfinement(const HostFolder* confinement)
{
    m_confinement = confinement;
}

QByteArray M2I::indexText() const
{
    QString text = m_title + QStringLiteral("\r\n");
    for (const Entry& entry : m_entries) {
        text += QStringLiteral("%1:%2:%3\r\n")
                    .arg(typeLetters.at(entry.type))
                    .arg(entry.dosName.leftJustified(dosNameColumns))
                    .arg(entry.cbmName.leftJustified(CbmFile::nameLength));
    }
    return text.toUtf8();
}

// Written beside the index, which it replaces only when complete: a full disk or a write error
// leaves the old index whole.
int M2I::writeIndex()
{
    HostSave index(facility);
    if (const int refusal = index.open(m_indexFile.fileName()))
        return refusal;
    const QByteArray text = indexText();
    index.write(text);
    if (!index.commit(QStringLiteral("the index")))
        return index.status();
    m_indexText = text;
    return DosStatus::ok;
}

void M2I::closeDataFile()
{
    // A save that was not closed is incomplete: nothing of it stays.
    cancelSave();
    m_status &= ~FILE_OPEN;
    m_dataFile.close();
}

bool M2I::fopen(const QString& name)
{
    // An unmount leaves the data file open; close it before the handle takes the next name.
    closeDataFile();
    if (!refreshIfChanged())
        return false;
    const std::optional<Entry> entry = findProgram(name);
    if (!entry)
        return false;
    const QString path = hostPath(entry->dosName);
    if (!path.isNull() && m_dataFile.open(path)) {
        m_status |= FILE_OPEN;
        m_openCbmName = entry->cbmName;
    }
    return m_status & FILE_OPEN;
}

int M2I::fopenWrite(const QString& name, bool replace, CbmFileType)
{
    closeDataFile();
    // Without a mounted index the new entry would overwrite whatever index was mounted last.
    if (!refreshIfChanged())
        return DosStatus::driveNotReady;
    if (!acceptableNewName(name))
        return DosStatus::syntaxError;

    // The index format holds at most 12 characters of DOS name and 16 of CBM name; a longer
    // entry would make the next mount refuse the whole disk, so both are cut to their columns.
    // A dot is part of a CBM name: the file loads again by the name it was saved under.
    const QString cbmName = name.trimmed().left(CbmFile::nameLength).toUpper();
    const std::optional<Entry> existing = findEntry(cbmName, false);
    if (existing && !replace)
        return DosStatus::fileExists;
    // A replaced entry keeps its host file; a new one gets a host file of its own.
    const Entry entry =
        existing ? *existing : Entry{programEntry, uniqueDosName(name.trimmed()), cbmName};
    const QString path = hostPath(entry.dosName);
    if (path.isNull())
        return DosStatus::syntaxError;
    if (const int code = m_save.open(path))
        return code;
    m_status |= FILE_OPEN;
    if (!existing)
        m_newEntry = entry;
    // The close reply names the file just saved, not the one loaded before it.
    m_openCbmName = entry.cbmName;
    return DosStatus::ok;
}

// An index holds programs only, which take appended bytes whatever type the name asks for, as
// its saves keep no other type.
int M2I::fopenAppend(const QString& name, CbmFileType)
{
    closeDataFile();
    if (!refreshIfChanged())
        return DosStatus::driveNotReady;
    const std::optional<Entry> entry = findFirst(name, false, true);
    if (!entry)
        return DosStatus::fileNotFound;
    if (const int code = m_save.openAppending(hostPath(entry->dosName)))
        return code;
    m_status |= FILE_OPEN;
    m_openCbmName = entry->cbmName;
    return DosStatus::ok;
}

// The name cut to the index's DOS name width; when another entry or host file has it, its last
// characters become a number so that no two entries share a host file.
QString M2I::uniqueDosName(const QString& name) const
{
    const QString cut = name.left(dosNameColumns);
    const auto taken = [this](const QString& candidate) {
        for (const Entry& entry : m_entries) {
            if (QString::compare(entry.dosName.trimmed(), candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
        const QString path = hostPath(candidate);
        return path.isNull() || QFileInfo::exists(path);
    };
    QString candidate = cut;
    for (int number = 1; taken(candidate); ++number) {
        const QString suffix = QLatin1Char('~') + QString::number(number);
        candidate = cut.left(dosNameColumns - suffix.size()) + suffix;
    }
    return candidate;
}

QString M2I::openedFileName() const
{
    return m_openCbmName.trimmed();
}

qint64 M2I::openedFileSize() const
{
    return m_dataFile.size();
}

CbmFileType M2I::openedFileType() const
{
    return CbmFileType::Prg; // only program entries open
}

bool M2I::fileExists(const QString& name)
{
    if (!refreshIfChanged())
        return false;
    const std::optional<Entry> entry = findEntry(name, false);
    if (!entry)
        return false;
    const QString path = hostPath(entry->dosName);
    return !path.isNull() && QFile::exists(path);
}

int M2I::renameFile(const QString& oldName, const QString& newName)
{
    if (!refreshIfChanged())
        return DosStatus::driveNotReady;
    const std::optional<Entry> found = findEntry(oldName, false);
    if (!found || found->type != programEntry)
        return DosStatus::fileNotFound;
    if (!acceptableNewName(newName))
        return DosStatus::syntaxError;

    Entry renamed = *found;
    renamed.dosName = newName.trimmed().left(dosNameColumns);
    renamed.cbmName = newName.trimmed().left(CbmFile::nameLength);
    // The file stays in the index's folder, and the entry changes only when the host file did.
    const QString oldPath = hostPath(found->dosName);
    const QString newPath = hostPath(renamed.dosName);
    if (oldPath.isNull() || newPath.isNull() || !QFile::rename(oldPath, newPath))
        return DosStatus::fileNotFound;
    const int position = m_entries.indexOf(*found);
    m_entries[position] = renamed;
    const int written = writeIndex();
    if (written != DosStatus::ok) {
        // The index still names the old file: it keeps that name.
        m_entries[position] = *found;
        QFile::rename(newPath, oldPath);
    }
    return written;
}

int M2I::scratchFiles(const ListingFilter& selection, QStringList& removed)
{
    if (!refreshIfChanged())
        return DosStatus::driveNotReady;
    // Only program entries are scratched: a scratch of another type finds none.
    if (!selection.acceptsType(CbmFileType::Prg))
        return DosStatus::ok;
    for (const QString& pattern : selection.patterns) {
        // Each pass removes the first match, so the walk ends after at most one pass per entry.
        for (int pass = m_entries.size(); pass > 0; --pass) {
            const std::optional<Entry> entry = findProgram(pattern);
            if (!entry)
                break;
            if (const int refusal = deleteEntry(*entry))
                return refusal;
            removed.append(entry->cbmName.trimmed());
        }
    }
    return DosStatus::ok;
}

// The index loses the entry first: when it cannot be written, the entry and its file stay.
int M2I::deleteEntry(const Entry& entry)
{
    const QString path = hostPath(entry.dosName);
    // An entry whose file lies outside the served folder is refused as such a name is.
    if (path.isNull())
        return DosStatus::syntaxError;
    const int position = m_entries.indexOf(entry);
    m_entries.removeAt(position);
    if (const int refusal = writeIndex()) {
        Log(facility, Logging::error,
            QStringLiteral("Scratch of %1 refused: the index could not be written.")
                .arg(entry.cbmName.trimmed()));
        m_entries.insert(position, entry);
        return refusal;
    }
    if (!QFile::remove(path) && QFile::exists(path))
        Log(facility, Logging::warning,
            QStringLiteral("%1 is no longer in the index, but its file %2 could not be removed.")
                .arg(entry.cbmName.trimmed(), path));
    return DosStatus::ok;
}

char M2I::getc()
{
    char c = 0;
    getBytes(&c, 1);
    return c;
}

int M2I::getBytes(char* into, int maxBytes)
{
    return (m_status & FILE_OPEN) ? m_dataFile.read(into, maxBytes) : 0;
}

bool M2I::isEOF() const
{
    return (m_status & FILE_OPEN) ? m_dataFile.atEnd() : true;
}

bool M2I::putc(char c)
{
    return (m_status & FILE_OPEN) && m_save.putc(c);
}

bool M2I::close()
{
    if (m_save.isOpen()) {
        // The new entry joins the index as it is on disk now, whatever another program did.
        if (m_newEntry && !refreshIfChanged()) {
            m_save.cancel();
            m_save.setStatus(DosStatus::driveNotReady);
        } else if (m_save.commit(QStringLiteral("the disk")) && m_newEntry) {
            m_entries.append(*m_newEntry);
            if (const int refusal = writeIndex()) {
                // A file the index does not name would only take the next save's host name.
                m_entries.removeLast();
                QFile::remove(m_save.fileName());
                m_save.setStatus(refusal);
            }
        }
        m_newEntry.reset();
    }
    closeDataFile();
    return true;
}

int M2I::saveStatus() const
{
    return m_save.status();
}

void M2I::cancelSave()
{
    m_newEntry.reset();
    if (!m_save.isOpen())
        return;
    m_save.cancel();
    m_status &= ~FILE_OPEN;
}

int M2I::newDisk(const QString& name, const QString& id)
{
    if (!acceptableNewName(name))
        return DosStatus::syntaxError;
    return createImage(QDir(indexFolder()).filePath(name + QStringLiteral(".M2I")), id);
}

int M2I::createImage(const QString& hostPath, const QString&)
{
    const QString name = QFileInfo(hostPath).completeBaseName();
    if (!acceptableNewName(name))
        return DosStatus::syntaxError;
    // Created only where no file has the name: an existing index keeps its entries, and the
    // index mounted now stays mounted.
    HostSave newIndex(facility);
    if (const int refusal = newIndex.openNew(hostPath))
        return refusal;
    // Cut as the mount reads it back: a longer title would make the disk unmountable.
    newIndex.write((name.toUpper().left(CbmFile::nameLength) + QStringLiteral("\r\n")).toUtf8());
    return newIndex.commit(QStringLiteral("the folder")) ? DosStatus::ok : newIndex.status();
}
