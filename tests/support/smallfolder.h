// A folder on its own small memory file system, full after a few kilobytes or read-only, for
// tests of host failures; only where the test may mount one (otherwise it says why not).
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class SmallFolder
{
public:
    explicit SmallFolder(int kiloBytes);
    ~SmallFolder();
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;

    bool isMounted() const { return mounted; }
    // Why the folder could not be mounted.
    QString whyNot() const { return reason; }
    QString path() const { return dir.path(); }
    bool makeReadOnly();

private:
    bool mount(const QStringList& arguments);

    QTemporaryDir dir;
    bool mounted = false;
    QString reason;
};

} // namespace TestSupport
