// A host file read for a LOAD: a regular file only, with its size as the open found it.
#pragma once

#include <QFile>
#include <QString>

class HostLoad
{
public:
    explicit HostLoad(const QString& facility) : m_facility(facility) {}

    // Opens path when it is a regular file (see RegularFile) and takes its size.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    // The size the open found, which the board is told; 0 while nothing is open.
    qint64 size() const { return m_size; }
    // Up to maxBytes, in one call, from where the last read ended. Never past the size the
    // open found, so a file that grows meanwhile still ends there; one that shrinks, or fails,
    // ends at its first short read.
    int read(char* into, int maxBytes);
    bool atEnd() const { return m_ended || m_file.pos() >= m_size; }

private:
    QString m_facility;
    QFile m_file;
    qint64 m_size = 0;
    bool m_ended = true;
};
