// Test doubles that record what the engine and the logger report.
#include "recordingnotify.h"

#include "drivers/filedriverbase.h"
#include "logging/logger.h"

namespace TestSupport {

// Turns each engine callback into one line of text in events, so that a test can compare a whole
// sequence in order. Listings and reply bytes are kept apart in screenListings and replies.
// LogCapture does the same for the logger: it registers itself as a transport and joins each level
// and message into one record.
void RecordingNotify::hostDirectoryChanged(const QString& path)
{
    events << QStringLiteral("hostDirectoryChanged ") + path;
}

// The driver must not be null, as its extensions go into the event.
void RecordingNotify::imageMounted(const QString& imageName, FileDriverBase* driver,
                                   const DirectoryLines& listing)
{
    screenListings << listing;
    // Both values are filled in at once, so a "%2" within the image name stays as it is.
    events << QStringLiteral("imageMounted %1 %2").arg(imageName, driver->extensionsJoined());
}

// Only its listing is kept: the tests that compare events predate it.
void RecordingNotify::imageChanged(FileDriverBase*, const DirectoryLines& listing)
{
    screenListings << listing;
}

void RecordingNotify::imageUnmounted()
{
    events << QStringLiteral("imageUnmounted");
}

void RecordingNotify::fileLoading(const QString& fileName, qint64 fileSize)
{
    events << QStringLiteral("fileLoading %1 %2").arg(fileName).arg(fileSize);
}

void RecordingNotify::fileSaving(const QString& fileName)
{
    events << QStringLiteral("fileSaving ") + fileName;
}

void RecordingNotify::fileSaveRefused(const QString& fileName, int code)
{
    events << QStringLiteral("fileSaveRefused %1 %2").arg(fileName).arg(code);
}

void RecordingNotify::bytesRead(int count)
{
    events << QStringLiteral("bytesRead %1").arg(count);
}

void RecordingNotify::bytesWritten(int count)
{
    events << QStringLiteral("bytesWritten %1").arg(count);
}

void RecordingNotify::fileClosed(const QString& fileName)
{
    events << QStringLiteral("fileClosed ") + fileName;
}

void RecordingNotify::setDeviceNumber(int number)
{
    device = number;
    events << QStringLiteral("setDeviceNumber %1").arg(number);
}

void RecordingNotify::deviceReset()
{
    events << QStringLiteral("deviceReset");
}

// Replies are kept as they come and leave no event. When forward is set, it receives the same
// bytes.
void RecordingNotify::writeResponse(const QByteArray& bytes)
{
    replies << bytes;
    if (forward)
        forward(bytes);
}

// Joins the replies in order and empties the list, so the next call returns only what came since:
// "ab" and "c" give "abc", then nothing.
QByteArray RecordingNotify::takeReplies()
{
    QByteArray all;
    for (const QByteArray& reply : qAsConst(replies))
        all += reply;
    replies.clear();
    return all;
}

LogCapture::LogCapture()
{
    // The traces too: a test looks at every record.
    QVector<bool>& levels = Logging::Logger::instance().levelFilter();
    // Remembered for the destructor, since the filter belongs to the one logger that everything
    // shares.
    debugWasShown = levels.value(Logging::debug, true);
    if (levels.size() > Logging::debug)
        levels[Logging::debug] = true;
    Logging::Logger::instance().addTransport(this);
}

LogCapture::~LogCapture()
{
    // Unregistered first, so the logger no longer holds a pointer to this object when it goes
    // away.
    Logging::Logger::instance().removeTransport(this);
    QVector<bool>& levels = Logging::Logger::instance().levelFilter();
    if (levels.size() > Logging::debug)
        levels[Logging::debug] = debugWasShown;
}

// Only fills the pending record; appendMessage() completes it and stores it, so the level has to
// arrive before its message.
void LogCapture::appendLevel(Logging::LogLevel level, const QString& levelText)
{
    pending.level = level;
    pending.facility = levelText.mid(2); // the text is the level letter, a blank, the facility
}

void LogCapture::appendMessage(const QString& message)
{
    pending.message = message;
    records << pending;
}

// All three must be equal in the same record; part of a message does not match.
bool LogCapture::contains(const QString& facility, Logging::LogLevel level,
                          const QString& message) const
{
    for (const LogRecord& record : records) {
        if (record.facility == facility && record.level == level && record.message == message)
            return true;
    }
    return false;
}

QStringList LogCapture::messages() const
{
    QStringList all;
    for (const LogRecord& record : records)
        all << record.message;
    return all;
}

} // namespace TestSupport
