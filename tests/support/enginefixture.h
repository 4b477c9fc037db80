// An engine serving a fresh temporary folder, with a recording notification target and log.
#pragma once

#include "engine/driveengine.h"
#include "recordingnotify.h"
#include "testdatahome.h"

#include <QTemporaryDir>

namespace TestSupport {

class EngineFixture
{
public:
    // The engine serves the temporary folder.
    EngineFixture();
    ~EngineFixture();
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    QString path(const QString& relative = QString()) const;
    // Writes a host file (relative to the folder) and returns its bytes.
    QByteArray writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;
    void makeFolder(const QString& relative) const;

    // Sends an open request and returns the reply bytes.
    QByteArray open(quint8 channel, const QByteArray& name);

    LogCapture log;
    TestDataHome dataHome; // where a scratch's trash goes
    QTemporaryDir dir;
    RecordingNotify notify;
    DriveEngine engine;
};

// count bytes of a repeating, position-dependent pattern (every byte value occurs).
QByteArray patternBytes(int count);

} // namespace TestSupport
