// How host file names list on the computer, and the host name a saved file gets.
#include "drivers/hostnamemap.h"

#include "drivers/hostfilename.h"
#include "drivers/petsciiname.h"

#include <QHash>
#include <QSet>
#include <QVector>

namespace {
struct TypedExtension
{
    CbmFileType type;
    const char* extension;
};
constexpr TypedExtension typedExtensions[] = {
    {CbmFileType::Prg, ".PRG"},
    {CbmFileType::Seq, ".SEQ"},
    {CbmFileType::Usr, ".USR"},
    {CbmFileType::Rel, ".REL"},
};

QString extensionOf(CbmFileType type)
{
    for (const TypedExtension& typed : typedExtensions) {
        if (typed.type == type)
            return QString::fromLatin1(typed.extension);
    }
    return QStringLiteral(".PRG");
}
} // namespace

CbmFileType HostNameMap::typeOfExtension(const QString& hostName, int* extensionLength)
{
    for (const TypedExtension& typed : typedExtensions) {
        const QLatin1String extension(typed.extension);
        // A name that is only the extension keeps it as its name.
        if (hostName.size() > extension.size() &&
            hostName.endsWith(extension, Qt::CaseInsensitive)) {
            if (extensionLength)
                *extensionLength = extension.size();
            return typed.type;
        }
    }
    return CbmFileType::None;
}

HostNameMap::Listed HostNameMap::listed(const QString& hostName, bool isFolder) const
{
    Listed entry;
    QString shown = hostName;
    if (isFolder) {
        entry.type = CbmFileType::None;
    } else if (m_asOn1541) {
        int length = 0;
        const CbmFileType type = typeOfExtension(hostName, &length);
        if (type != CbmFileType::None) {
            entry.type = type;
            shown.chop(length);
        }
    }
    entry.name = PetsciiName::fromFileName(HostFileName::toBytes(shown));
    return entry;
}

QByteArrayList HostNameMap::withShortNames(const QByteArrayList& listedNames) const
{
    if (!m_asOn1541)
        return listedNames;
    // The first entry of each name that fits keeps it; the others shorten around those.
    QSet<QByteArray> taken;
    QVector<bool> keeps;
    keeps.reserve(listedNames.size());
    for (const QByteArray& name : listedNames) {
        keeps.append(name.size() <= CbmFile::nameLength && !taken.contains(name));
        if (keeps.constLast())
            taken.insert(name);
    }
    // Every number up to the last one given to a name of the same first characters is taken
    // for the names after it, so the search goes on from there: a collection of hundreds of
    // releases of one title costs one step a name, not one for each of its forerunners.
    const int widestStem = CbmFile::nameLength - 2;
    QHash<QByteArray, int> lastNumber;
    QByteArrayList names = listedNames;
    for (int i = 0; i < names.size(); ++i) {
        QByteArray& name = names[i];
        if (keeps.at(i))
            continue;
        int& number = lastNumber[name.left(widestStem)];
        QByteArray shortName;
        do {
            const QByteArray digits = QByteArray::number(++number);
            shortName = name.left(CbmFile::nameLength - 1 - digits.size()) + '~' + digits;
        } while (taken.contains(shortName));
        taken.insert(shortName);
        name = shortName;
    }
    return names;
}

QString HostNameMap::newHostName(const QString& dosName, CbmFileType type) const
{
    const int slash = dosName.lastIndexOf(QLatin1Char('/'));
    QString name = dosName.left(slash + 1) + PetsciiName::toHost(dosName.mid(slash + 1).toLatin1());
    if (!m_asOn1541)
        return name;
    const QString extension = extensionOf(type);
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    return name;
}

QString HostNameMap::renamedHostName(const QString& dosName, const QString& oldHostName) const
{
    const CbmFileType type = m_asOn1541 ? typeOfExtension(oldHostName) : CbmFileType::None;
    if (type == CbmFileType::None)
        return HostNameMap(false).newHostName(dosName, type);
    return newHostName(dosName, type);
}
