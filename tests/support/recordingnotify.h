// Test doubles that record what the engine and the logger report.
#pragma once

#include "engine/driveengine.h"
#include "logging/ilogtransport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

namespace TestSupport {

// Records every engine notification as one text line and every reply to the board.
class RecordingNotify : public IFileOpsNotify
{
public:
    void hostDirectoryChanged(const QString& path) override;
    void imageMounted(const QString& imageName, FileDriverBase* driver,
                      const DirectoryLines& listing) override;
    void imageUnmounted() override;
    void imageChanged(FileDriverBase* driver, const DirectoryLines& listing) override;
    void fileLoading(const QString& fileName, qint64 fileSize) override;
    void fileSaving(const QString& fileName) override;
    void fileSaveRefused(const QString& fileName, int code) override;
    void bytesRead(int count) override;
    void bytesWritten(int count) override;
    void fileClosed(const QString& fileName) override;
    bool isWriteProtected() const override { return writeProtected; }
    int deviceNumber() const override { return device; }
    void setDeviceNumber(int number) override;
    void deviceReset() override;
    void writeResponse(const QByteArray& bytes) override;

    // The replies since the last call, concatenated; clears them.
    QByteArray takeReplies();

    bool writeProtected = false;
    int device = 8;
    QStringList events;
    // The listing each imageMounted and imageChanged carried, in their order.
    QList<DirectoryLines> screenListings;
    QList<QByteArray> replies;
    // When set, every reply is also handed on (to a link that writes it to a port).
    std::function<void(const QByteArray&)> forward;
};

struct LogRecord
{
    Logging::LogLevel level = Logging::info;
    QString facility;
    QString message;
};

// Registers itself as a log sink for its lifetime and keeps every record, the debug traces too.
class LogCapture final : public Logging::ILogTransport
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void appendTime(const QString&) override {}
    void appendLevel(Logging::LogLevel level, const QString& levelText) override;
    void appendMessage(const QString& message) override;

    // True when a record with this facility, level and message was logged.
    bool contains(const QString& facility, Logging::LogLevel level, const QString& message) const;
    QStringList messages() const;

    QList<LogRecord> records;

private:
    LogRecord pending;
    bool debugWasShown = false;
};

} // namespace TestSupport
