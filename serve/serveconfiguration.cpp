// korvent-serve's configuration: one table of value rules for the settings keys and the options
// that set the same values, so a file and the command line are checked alike.
#include "serveconfiguration.h"

#include "drivers/devicenumber.h"
#include "logging/logger.h"
#include "logging/loglevel.h"
#include "logging/streamlog.h"
#include "session/settingsstore.h"
#include "session/startoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A number the store keeps for korvent-serve, and the values it takes.
struct NumberRule
{
    QString key;
    // Both bounds are themselves allowed values.
    uint low;
    uint high;
    // Completes "wants ..." in the messages for a stored value and for an option alike, so it has
    // to read as a noun phrase.
    QString wants;
};

// One overload per field type, since a pointer to a quint32 member does not convert to one to a
// quint16 member.
NumberRule rule(quint32 AppSettings::*member, uint low, uint high, const QString& wants)
{
    return {SettingsStore::keyOf(member), low, high, wants};
}

NumberRule rule(quint16 AppSettings::*member, uint low, uint high, const QString& wants)
{
    return {SettingsStore::keyOf(member), low, high, wants};
}

NumberRule pinRule(int AppSettings::*member)
{
    return {SettingsStore::keyOf(member), 0, 69, QStringLiteral("a board pin number from 0 to 69")};
}

const QVector<NumberRule>& numberRules()
{
    // Built at the first call and constant from then on; ruleFor hands out references into it.
    static const QVector<NumberRule> rules{
        rule(&AppSettings::baudRate, 1, 4000000, QStringLiteral("a number of baud")),
        rule(&AppSettings::deviceNumber, DeviceNumber::lowest, DeviceNumber::highest,
             QStringLiteral("a drive number from %1 to %2")
                 .arg(DeviceNumber::lowest)
                 .arg(DeviceNumber::highest)),
        pinRule(&AppSettings::atnPin),
        pinRule(&AppSettings::clockPin),
        pinRule(&AppSettings::dataPin),
        pinRule(&AppSettings::resetPin),
        pinRule(&AppSettings::srqInPin),
    };
    return rules;
}

// The key must have a row in numberRules. Running past the loop is undefined behaviour, not an
// error result, so an option added to the number checks in parse needs its rule in the table
// first.
const NumberRule& ruleFor(const QString& key)
{
    for (const NumberRule& rule : numberRules()) {
        if (rule.key == key)
            return rule;
    }
    Q_UNREACHABLE();
}

// Empty text, a negative number and trailing letters all fail the conversion, so valid has to be
// tested along with the range. For a pin, "69" passes while "70" and "-1" do not.
bool followsRule(const QString& text, const NumberRule& rule)
{
    bool valid = false;
    const uint value = text.trimmed().toUInt(&valid);
    return valid && value >= rule.low && value <= rule.high;
}

// Words such as "off" or "no" are refused because QVariant's toBool takes any text other than
// empty, "0" and "false" as true.
bool isSwitch(const QString& text)
{
    static const QStringList words{QStringLiteral("true"), QStringLiteral("false"),
                                   QStringLiteral("1"), QStringLiteral("0")};
    return words.contains(text.trimmed().toLower());
}

const QString logLevelKey = QStringLiteral("logLevel");

// The first value of the store that breaks its rule, as "key=value: wants ...", or empty.
QString badStoredValue(const QSettings& store)
{
    // The three texts are put in by one arg call, so a % sign inside a stored value is not taken
    // for a place marker. A bad level gives "logLevel=loud: wants error, warning, success, info or
    // debug".
    const auto bad = [](const QString& key, const QString& value, const QString& wants) {
        return QStringLiteral("%1=%2: wants %3").arg(key, value, wants);
    };
    for (const NumberRule& rule : numberRules()) {
        const QString text = store.value(rule.key).toString();
        // An absent key is no fault, but value() returns empty text for it, which would break the
        // rule; hence the contains test. A key that is present with an empty value is refused.
        if (store.contains(rule.key) && !followsRule(text, rule))
            return bad(rule.key, text, rule.wants);
    }
    for (const QString& key : SettingsStore::switchKeys()) {
        const QString text = store.value(key).toString();
        if (store.contains(key) && !isSwitch(text))
            return bad(key, text, QStringLiteral("true or false"));
    }
    // Only there to receive the parsed level; this check needs just the yes or no.
    Logging::LogLevel level = Logging::info;
    const QString levelText = store.value(logLevelKey).toString();
    if (store.contains(logLevelKey) && !Logging::levelFromName(levelText, level))
        return bad(logLevelKey, levelText, Logging::levelNamesBySeverity());
    return {};
}

// The ini file named with --settings, or the window's store when none is.
std::unique_ptr<QSettings> openStore(const QString& file)
{
    // The QSettings made without a file finds its store by the organisation and application names
    // set on QCoreApplication, so those must be in place before the first call.
    return file.isEmpty() ? std::make_unique<QSettings>()
                          : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

// The options stay members because parse and read later use the same objects to ask the parser for
// their values. None is given a default value, so an option left out reads as empty text, which
// settingsFile and the mount name rely on.
ServeConfiguration::ServeConfiguration()
    : speed(QStringLiteral("speed"), QStringLiteral("Serial speed in baud."),
            QStringLiteral("BAUD")),
      device(QStringLiteral("device"),
             QStringLiteral("Drive number on the bus (%1 to %2).")
                 .arg(DeviceNumber::lowest)
                 .arg(DeviceNumber::highest),
             QStringLiteral("N")),
      mount(QStringLiteral("mount"),
            QStringLiteral("Mount the image IMAGE of the folder at start."),
            QStringLiteral("IMAGE")),
      writeProtect(QStringLiteral("write-protect"),
                   QStringLiteral("Refuse every SAVE and every change.")),
      logLevel(QStringLiteral("log-level"),
               QStringLiteral("Least severe records written: %1 (the default, info, writes all "
                              "but the per-request traces).")
                   .arg(Logging::levelNamesBySeverity()),
               QStringLiteral("LEVEL")),
      settings(QStringLiteral("settings"),
               QStringLiteral("Read the configuration from the ini file FILE instead of the "
                              "window's store; SIGHUP reads it again."),
               QStringLiteral("FILE"))
{
    parser.setApplicationDescription(
        QStringLiteral("Serves a folder to the drive board on the serial port, without a window."));
    StartOptions::addCommon(parser);
    parser.addOptions({speed, device, mount, writeProtect, logLevel, settings});
}

// Checks the command line alone, without opening a store. It must succeed before read,
// settingsFile or applyLogging is called, since they take their values from the parser it fills.
int ServeConfiguration::parse(const QCoreApplication& app, QString& error)
{
    // QCommandLineParser's process() would print the error and exit by itself; parse() leaves the
    // message and the exit code to the caller.
    if (!parser.parse(app.arguments())) {
        error = parser.errorText();
        return exitUsage;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(exitOk);
    // The program's own name, not the application name that locates the window's store.
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("korvent-serve %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(exitOk);
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument \"%1\" (options start with --)")
                    .arg(parser.positionalArguments().constFirst());
        return exitRefused;
    }
    // The level itself is dropped here. The test matters because read looks the word up again
    // without checking the result.
    Logging::LogLevel level = Logging::info;
    if (parser.isSet(logLevel) && !Logging::levelFromName(parser.value(logLevel), level)) {
        error = QStringLiteral("unknown log level \"%1\"").arg(parser.value(logLevel));
        return exitUsage;
    }
    // Pairs each numeric option with the store key of the same value, so that both are held to one
    // rule.
    const std::pair<const QCommandLineOption*, QString> numbers[] = {
        {&speed, SettingsStore::keyOf(&AppSettings::baudRate)},
        {&device, SettingsStore::keyOf(&AppSettings::deviceNumber)}};
    for (const auto& [option, key] : numbers) {
        const NumberRule& rule = ruleFor(key);
        // With --speed 0 the baud rule's lower bound of 1 fails, and the error reads "--speed
        // wants a number of baud".
        if (parser.isSet(*option) && !followsRule(parser.value(*option), rule)) {
            error = QStringLiteral("--%1 wants %2").arg(option->names().constFirst(), rule.wants);
            return exitUsage;
        }
    }
    // An empty name would otherwise look the same as no --settings at all, and the window's store
    // would be read without a word.
    if (parser.isSet(settings) && parser.value(settings).isEmpty()) {
        error = QStringLiteral("--settings wants a file name");
        return exitUsage;
    }
    return exitOk;
}

QString ServeConfiguration::settingsFile() const
{
    return parser.value(settings);
}

void ServeConfiguration::applyLogging(const ServeSettings& configured,
                                      Logging::StreamLog& log) const
{
    // The stream has its own limit besides the logger's switches: at warning it drops success and
    // info records that the logger still hands to it.
    log.setMostVerbose(configured.logLevel);
    const std::unique_ptr<QSettings> store = openStore(settingsFile());
    // Has to come before the debug switch is set: the store's logLevels list can hold a value for
    // that switch too, and the one written last counts.
    Logging::Logger::instance().loadFilters(*store);
    // The per-request traces are formatted only when the stream is to show them.
    Logging::Logger::instance().levelFilter()[Logging::debug] =
        configured.logLevel == Logging::debug;
}

// Checks run from the file itself to its values and then to the merged result, and the first
// failure returns. The parser is only read, so each SIGHUP lays the same command line over the
// newly read store.
int ServeConfiguration::read(ServeSettings& result, QString& error) const
{
    const QString file = settingsFile();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        // QSettings treats a missing ini file as an empty one and reports no error, so a mistyped
        // name has to be caught here.
        if (!info.isFile() || !info.isReadable()) {
            error = QStringLiteral("settings file %1 %2")
                        .arg(file, info.exists() ? QStringLiteral("is not a readable file")
                                                 : QStringLiteral("does not exist"));
            return exitRefused;
        }
    }
    const std::unique_ptr<QSettings> store = openStore(file);
    const QString where = file.isEmpty() ? store->fileName() : file;
    // The file is parsed on the first read: only then does the status tell.
    store->allKeys();
    if (store->status() != QSettings::NoError) {
        error = QStringLiteral("settings file %1 is not an ini file of key=value lines "
                               "(comments start with ;)")
                    .arg(where);
        return exitRefused;
    }
    // Done on the stored text before it is loaded into typed fields, while the message can still
    // quote what the file says.
    const QString bad = badStoredValue(*store);
    if (!bad.isEmpty()) {
        error = QStringLiteral("%1 in %2").arg(bad, where);
        return exitRefused;
    }

    // Filled step by step and copied to result only at the end, so a refusal leaves the caller's
    // settings as they were.
    ServeSettings next;
    // No port and no folder by default: a daemon that guessed would open the console's port or
    // serve the root of the file system.
    next.settings = SettingsStore::load(*store, QString(), QString());
    // Must follow the load, since whatever is written later wins.
    StartOptions::apply(StartOptions::overrides(parser), next.settings);
    // parse has already held the text to its rule, so the conversion is not tested again;
    // unchecked bad text would become 0 here.
    if (parser.isSet(speed))
        next.settings.baudRate = parser.value(speed).toUInt();
    if (parser.isSet(device))
        next.settings.deviceNumber = static_cast<quint16>(parser.value(device).toUInt());
    // The option can only switch protection on; leaving it out keeps the stored value.
    if (parser.isSet(writeProtect))
        next.settings.diskWriteProtected = true;
    // The result can be ignored: parse has checked the option's word, badStoredValue the stored
    // one, and the fallback is a valid name. With --log-level warning over a stored debug, the
    // level is warning.
    Logging::levelFromName(parser.isSet(logLevel)
                               ? parser.value(logLevel)
                               : store->value(logLevelKey, QStringLiteral("info")).toString(),
                           next.logLevel);
    next.mount = parser.value(mount);

    // Both gaps are collected before refusing, so one message names them together, joined by "and
    // no". A key set to empty text counts as missing, like an absent one.
    QStringList missing;
    if (next.settings.portName.isEmpty())
        missing << QStringLiteral("port (--port or %1)")
                       .arg(SettingsStore::keyOf(&AppSettings::portName));
    if (next.settings.imageDirectory.isEmpty())
        missing << QStringLiteral("folder (--folder or %1)")
                       .arg(SettingsStore::keyOf(&AppSettings::imageDirectory));
    if (!missing.isEmpty()) {
        error = QStringLiteral("no %1 configured in %2")
                    .arg(missing.join(QStringLiteral(" and no ")), where);
        return exitRefused;
    }
    const QFileInfo folder(next.settings.imageDirectory);
    // On a folder the execute permission is the right to reach the files in it; read permission
    // alone would only allow listing their names.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
        error = QStringLiteral("folder %1 is not usable (missing, not a folder or not readable)")
                    .arg(next.settings.imageDirectory);
        return exitRefused;
    }
    // Looked up in the folder after the overrides, so --mount goes with a --folder given on the
    // same command line. A subfolder of that name is refused, as isFile is false for it.
    if (!next.mount.isEmpty() &&
        !QFileInfo(QDir(next.settings.imageDirectory).filePath(next.mount)).isFile()) {
        error = QStringLiteral("image %1 to mount is not a file of the folder %2")
                    .arg(next.mount, next.settings.imageDirectory);
        return exitRefused;
    }
    result = next;
    return exitOk;
}
