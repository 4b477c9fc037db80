// A host file read for a LOAD: a regular file only, with its size as the open found it.
#include "drivers/hostload.h"

#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <algorithm>

using Logging::Log;

bool HostLoad::open(const QString& path)
{
    close();
    if (!RegularFile::openForReading(m_file, path, m_facility))
        return false;
    m_size = m_file.size();
    m_ended = false;
    return true;
}

void HostLoad::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_size = 0;
    m_ended = true;
}

int HostLoad::read(char* into, int maxBytes)
{
    if (atEnd() || maxBytes <= 0)
        return 0;
    const qint64 wanted = std::min<qint64>(maxBytes, m_size - m_file.pos());
    const qint64 got = m_file.read(into, wanted);
    // A file cut back to where this read stopped ends with it, and not with a chunk of the end
    // mark's lone zero, a byte the file never had.
    char next = 0;
    if (got == wanted && (atEnd() || m_file.peek(&next, 1) == 1))
        return int(got);
    m_ended = true;
    if (got < 0) {
        Log(m_facility, Logging::error,
            QStringLiteral("Reading %1 failed after %2 of its %3 bytes: %4")
                .arg(m_file.fileName())
                .arg(m_file.pos())
                .arg(m_size)
                .arg(m_file.errorString()));
        return 0;
    }
    Log(m_facility, Logging::warning,
        QStringLiteral("%1 ended after %2 of the %3 bytes it had when opened: it changed "
                       "meanwhile.")
            .arg(m_file.fileName())
            .arg(m_file.pos())
            .arg(m_size));
    return int(got);
}
