// An engine serving a fresh temporary folder, with a recording notification target and log.
#include "enginefixture.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

EngineFixture::EngineFixture()
{
    engine.setImageDirectory(dir.path());
    log.records.clear(); // the move into the folder is set-up, not what a test looks at
    engine.setFileOpsNotify(&notify);
}

EngineFixture::~EngineFixture()
{
    engine.setFileOpsNotify(nullptr);
}

QString EngineFixture::path(const QString& relative) const
{
    return relative.isEmpty() ? QDir(dir.path()).canonicalPath()
                              : QDir(dir.path()).canonicalPath() + QLatin1Char('/') + relative;
}

QByteArray EngineFixture::writeFile(const QString& relative, const QByteArray& bytes) const
{
    QFile file(path(relative));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return bytes;
}

QByteArray EngineFixture::readFile(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void EngineFixture::makeFolder(const QString& relative) const
{
    QDir(path()).mkpath(relative);
}

QByteArray EngineFixture::open(quint8 channel, const QByteArray& name)
{
    notify.replies.clear();
    engine.processOpenCommand(channel, name, false);
    return notify.takeReplies();
}

QByteArray patternBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

} // namespace TestSupport
