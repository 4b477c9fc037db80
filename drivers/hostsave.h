// A file saved on the host: written to a temporary file beside its target, which replaces the
// target only when it is complete, with the DOS code of a save that could not be completed.
#pragma once

#include <QSaveFile>
#include <QString>

class HostSave
{
public:
    explicit HostSave(const QString& facility) : m_facility(facility) {}

    // The DOS code of a host file that could not be written: 74 when its folder is gone,
    // 72 for a full disk, 26 when it cannot be written at all, else 25.
    static int failureCode(const QFileDevice& file);

    // 0, or the code of a save that cannot even be started (a medium that cannot be written).
    int open(const QString& target);
    // As open, for a file that must not exist yet: written beside it under a staging name, and
    // given the target's name by the commit only if no file has it then (63 when one does, also
    // one that appeared during the save), so that it never replaces anything.
    int openNew(const QString& target);
    // As open, with the target's content already written: what follows is appended to it.
    // 62 when the target is no file that can be read.
    int openAppending(const QString& target);
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    // The name the save is for: the target, also while a new file is staged under another.
    QString targetName() const { return m_newTarget.isEmpty() ? m_file.fileName() : m_newTarget; }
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
    int start(const QString& path);
    bool write(const char* data, qint64 size);
    // Gives the complete staged file the new target's name; false (status set, nothing left)
    // when that name is taken or cannot be made.
    bool nameNewFile();

    QString m_facility;
    QSaveFile m_file;
    QString m_newTarget; // the name a new file gets at the commit; empty for a replacing save
    int m_status = 0;
    QString m_writeFailure;
};
