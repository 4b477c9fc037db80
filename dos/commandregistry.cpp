// The command registry in parse order and the parser that picks a command for a line.
#include "dos/commands.h"

#include <QStringList>

namespace CBMDos {

namespace {

// The instances live in this file so the registry is never built from unconstructed objects.
// A NotImplemented row is a 1541 command this drive answers with 98: its keywords, separator.
InitDrive initDrive;
ResetDrive resetDrive;
ValidateDisk validateDisk;
NewDisk newDisk;
Scratch scratch;
RenameFile renameFile;
CopyFiles copyFiles;
NotImplemented setPosition{"POSITION|P", QChar()};
NotImplemented blockRead{"B-R|U1", QLatin1Char(':')};
NotImplemented blockWrite{"B-W|U2", QLatin1Char(':')};
NotImplemented memoryRead{"M-R", QChar()};
MemoryWrite memoryWrite;
NotImplemented bufferPointer{"BUFFER-POINTER|B-P", QLatin1Char(':')};
NotImplemented blockAllocate{"BLOCK-ALLOCATE|B-A", QLatin1Char(':')};
NotImplemented blockFree{"BLOCK-FREE|B-F", QLatin1Char(':')};
NotImplemented blockExecute{"BLOCK-EXECUTE|B-E", QLatin1Char(':')};
NotImplemented memoryExecute{"M-E|USER3|U3|USER4|U4|USER5|U5|USER6|U6|USER7|U7", QChar()};
NotImplemented vc20ModeOnOff{"USERI|UI", QChar()};
DeviceAddress deviceAddress;
ChangeDirectory changeDirectory;
NotImplemented makeDirectory{"MAKEDIR|MD", QChar()};
NotImplemented removeDirectory{"RMDIR|RD", QChar()};
SwapDisk swapDisk;

// The order decides which command gets a line that fits several.
const QList<Command*> commandRegistry{
    &initDrive,     &resetDrive,      &validateDisk,  &newDisk,       &scratch,
    &renameFile,    &copyFiles,       &setPosition,   &blockRead,     &blockWrite,
    &memoryRead,    &memoryWrite,     &bufferPointer, &blockAllocate, &blockFree,
    &blockExecute,  &memoryExecute,   &vc20ModeOnOff, &deviceAddress, &changeDirectory,
    &makeDirectory, &removeDirectory, &swapDisk};

// Separator commands match only an exact, case-sensitive keyword before the separator. The
// parameters are the bytes after the first separator, less any separators right behind it.
bool matchSeparated(const QStringList& aliases, char separator, const QByteArray& commandLine,
                    QByteArray& params)
{
    const int first = commandLine.indexOf(separator);
    if (!aliases.contains(Command::textOf(first < 0 ? commandLine : commandLine.left(first))))
        return false;
    int start = first < 0 ? commandLine.size() : first + 1;
    while (start < commandLine.size() && commandLine.at(start) == separator)
        ++start;
    params = commandLine.mid(start);
    return true;
}

// Other commands match any line that begins with an alias: the first alias case-sensitively,
// the rest regardless of case. The parameters are the raw bytes after the alias.
bool matchPrefixed(const QStringList& aliases, const QString& text, const QByteArray& commandLine,
                   QByteArray& params)
{
    Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
    for (const QString& alias : aliases) {
        if (text.startsWith(alias, sensitivity)) {
            params = commandLine.mid(alias.size());
            return true;
        }
        sensitivity = Qt::CaseInsensitive;
    }
    return false;
}

// A command's aliases and separator, split out of its keyword text once per process.
struct KeywordEntry
{
    Command* command;
    QStringList aliases;
    char separator; // '\0' for a prefixed command
};

const QList<KeywordEntry>& keywordTable()
{
    static const QList<KeywordEntry> table = [] {
        QList<KeywordEntry> entries;
        for (Command* command : commandRegistry) {
            const QChar separator = command->separator();
            const bool separated = !separator.isNull() && separator.unicode() < 256;
            entries.append({command, command->keywords().split(QLatin1Char('|')),
                            separated ? separator.toLatin1() : '\0'});
        }
        return entries;
    }();
    return table;
}

} // namespace

Command* Command::parseCommand(const QByteArray& commandLine, QByteArray& params)
{
    const QString text = textOf(commandLine);
    for (const KeywordEntry& entry : keywordTable()) {
        if (entry.separator != '\0'
                ? matchSeparated(entry.aliases, entry.separator, commandLine, params)
                : matchPrefixed(entry.aliases, text, commandLine, params))
            return entry.command;
    }
    return nullptr;
}

} // namespace CBMDos
