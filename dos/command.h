// The DOS command family of the command channel: keywords, parser and execution.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include "engine/interface.h"

namespace CBMDos {

class Command
{
public:
    // The command's keyword and its aliases, separated by '|', in the order they are tried.
    virtual QString keywords() const = 0;
    // ':' for commands whose keyword must stand alone before the separator, else QChar().
    virtual QChar separator() const { return QChar(); }
    // Runs the command; the result is the DOS status code.
    virtual int execute(const QByteArray& params, Interface& engine) = 0;

    static Command* parseCommand(const QByteArray& commandLine, QByteArray& params);

protected:
    ~Command() = default;

    // The engine's state as the commands see it.
    static FileDriverBase* currentDriver(Interface& engine) { return engine.currentDriver; }
    static Interface::IFileOpsNotify* notifyTarget(Interface& engine)
    {
        return engine.fileOpsNotify;
    }
};

} // namespace CBMDos
