// Reading and writing the settings record in a QSettings store.
#include "session/settingsstore.h"

#include <QSettings>

namespace SettingsStore {

namespace {

// A number of the link, kept as decimal text; text that does not convert reads as 0.
template <typename Number> struct DecimalText
{
    // Points into the visited record, so Reader can write through it and KeyFinder can compare the
    // field's own address. It must not outlive the record.
    Number* value;
};

// Number is deduced as const when the record is const, which gives save the DecimalText<const
// Number> that Writer takes.
template <typename Number> DecimalText<Number> asText(Number& value)
{
    return {&value};
}

// Every stored field under its key, in the order the store is written.
template <typename Record, typename Visit> void visitFields(Record& record, Visit&& visit)
{
    // The one list behind loading, saving and key lookup: a field left out here is not stored and
    // has no key. Changing a key makes existing stores fall back to the default for that field.
    visit(QStringLiteral("lastProgramVersion"), record.lastProgramVersion);
    visit(QStringLiteral("imageDirectory"), record.imageDirectory);
    visit(QStringLiteral("singleImageName"), record.singleImageName);
    visit(QStringLiteral("portName"), record.portName);
    visit(QStringLiteral("baudRate"), asText(record.baudRate));
    visit(QStringLiteral("deviceNumber"), asText(record.deviceNumber));
    visit(QStringLiteral("atnPin"), asText(record.atnPin));
    visit(QStringLiteral("clockPin"), asText(record.clockPin));
    visit(QStringLiteral("dataPin"), asText(record.dataPin));
    visit(QStringLiteral("resetPin"), asText(record.resetPin));
    visit(QStringLiteral("srqInPin"), asText(record.srqInPin));
    visit(QStringLiteral("imageFilters"), record.imageFilters);
    visit(QStringLiteral("showDirectories"), record.showDirectories);
    visit(QStringLiteral("diskWriteProtected"), record.diskWriteProtected);
    visit(QStringLiteral("scratchDeletesForGood"), record.scratchDeletesForGood);
    visit(QStringLiteral("hostNamesAsOn1541"), record.hostNamesAsOn1541);
    visit(QStringLiteral("emulatorPalette"), record.emulatorPalette);
    visit(QStringLiteral("cbmMachine"), record.cbmMachine);
    // Goes without asText, so it is stored as a number, unlike deviceNumber, which has the same
    // type but is kept as text.
    visit(QStringLiteral("cbmBorderWidth"), record.cbmBorderWidth);
}

// Replaces each field that the store holds; a missing key keeps the field's value.
struct Reader
{
    const QSettings& store;

    void operator()(const QString& key, QString& field) const
    {
        field = store.value(key, field).toString();
    }
    void operator()(const QString& key, bool& field) const
    {
        field = store.value(key, field).toBool();
    }
    void operator()(const QString& key, quint16& field) const
    {
        // Text that does not convert gives 0, and a larger number keeps its low 16 bits: 65537
        // reads as 1.
        field = static_cast<quint16>(store.value(key, field).toUInt());
    }
    // The fallback takes the same way as stored text, so a missing key brings the value back
    // unchanged: 115200 becomes "115200" and then 115200 again.
    template <typename Number> void operator()(const QString& key, DecimalText<Number> text) const
    {
        *text.value =
            static_cast<Number>(store.value(key, QString::number(*text.value)).toString().toUInt());
    }
};

struct Writer
{
    QSettings& store;

    template <typename Field> void operator()(const QString& key, const Field& field) const
    {
        store.setValue(key, field);
    }
    // More specialized than the overload above, so wrapped numbers land here and are written as
    // text.
    template <typename Number>
    void operator()(const QString& key, DecimalText<const Number> text) const
    {
        store.setValue(key, QString::number(*text.value));
    }
};

// Finds the key of the field at one address of a record.
struct KeyFinder
{
    const void* field;
    QString& key;

    template <typename Field> void operator()(const QString& name, const Field& value) const
    {
        // Compares addresses, not values, so fields with equal contents, such as two empty
        // strings, are still told apart.
        if (static_cast<const void*>(&value) == field)
            key = name;
    }
    // Unwraps to the field in the record; the address of the wrapper itself, a temporary, would
    // match nothing.
    template <typename Number> void operator()(const QString& name, DecimalText<Number> text) const
    {
        (*this)(name, *text.value);
    }
};

template <typename Field> QString keyOfMember(Field AppSettings::*member)
{
    // Its values do not matter, only its addresses: the member pointer and the visit must refer to
    // the same object. A member that visitFields leaves out gives an empty key.
    AppSettings probe;
    QString key;
    visitFields(probe, KeyFinder{&(probe.*member), key});
    return key;
}

// Collects the keys of the fields kept as true or false.
struct SwitchCollector
{
    QStringList& keys;

    // For a bool this non-template overload wins over the template below, which swallows the other
    // fields, wrapped numbers included.
    void operator()(const QString& name, const bool&) const { keys.append(name); }
    template <typename Other> void operator()(const QString&, const Other&) const {}
};

} // namespace

// One overload per field type lets callers pass a member pointer while the template stays private
// to this file.
QString keyOf(QString AppSettings::*member)
{
    return keyOfMember(member);
}

QString keyOf(quint32 AppSettings::*member)
{
    return keyOfMember(member);
}

QString keyOf(quint16 AppSettings::*member)
{
    return keyOfMember(member);
}

QString keyOf(int AppSettings::*member)
{
    return keyOfMember(member);
}

QString keyOf(bool AppSettings::*member)
{
    return keyOfMember(member);
}

QStringList switchKeys()
{
    AppSettings probe;
    QStringList keys;
    // The keys come in the order of visitFields, so showDirectories is first and hostNamesAsOn1541
    // last.
    visitFields(probe, SwitchCollector{keys});
    return keys;
}

AppSettings load(const QSettings& store, const QString& defaultPort, const QString& defaultFolder)
{
    AppSettings settings;
    // Set before the visit, so they survive only where the store lacks the key; a stored empty
    // port name replaces the default.
    settings.portName = defaultPort;
    settings.imageDirectory = defaultFolder;
    visitFields(settings, Reader{store});
    return settings;
}

void save(QSettings& store, const AppSettings& settings)
{
    // Writes fields still at their defaults too, so a default changed later does not reach a store
    // saved before.
    visitFields(settings, Writer{store});
}

} // namespace SettingsStore
