// A file saved on the host: written to a temporary file beside its target, which replaces the
// target only when it is complete, with the DOS code of a save that could not be completed.
#pragma once

#include <QSaveFile>
#include <QString>

class HostSave
{
public:
    explicit HostSave(const QString& facility) : m_facility(facility) {}

    // The DOS code of a host file that could not be written: 74 when the current folder is gone,
    // 72 for a full disk, 26 when it cannot be written at all, else 25.
    static int failureCode(const QFileDevice& file);

    // 0, or the code of a save that cannot even be started (a medium that cannot be written).
    int open(const QString& target);
    // As open, with the target's content already written: what follows is appended to it.
    // 62 when the target is no file that can be read.
    int openAppending(const QString& target);
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    bool write(const QByteArray& bytes);
    bool putc(char c);
    // Replaces the target; false, with status() set and the target as it was, when that fails.
    // keeping names what keeps its old contents ("the folder", "the disk") for the log line.
    bool commit(const QString& keeping);
    // Drops the save: nothing of it is kept.
    void cancel();
    // The DOS code of the last save: 0 unless it could not be completed.
    int status() const { return m_status; }
    void setStatus(int code) { m_status = code; }
    // Marks the save as failed for a reason outside the file (a source that came back short):
    // the commit then keeps nothing and logs the reason.
    void fail(int code, const QString& reason)
    {
        m_status = code;
        m_writeFailure = reason;
    }

private:
    bool write(const char* data, qint64 size);

    QString m_facility;
    QSaveFile m_file;
    int m_status = 0;
    QString m_writeFailure;
};
