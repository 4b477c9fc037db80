// A $XDG_DATA_HOME of the test's own for the lifetime of the object.
#include "testdatahome.h"

#include <QDir>
#include <QDirIterator>

namespace TestSupport {

// Points XDG_DATA_HOME at a temporary folder and puts the old value back on destruction. The old
// value is read in the initialisers, before the body overwrites it.
TestDataHome::TestDataHome()
    : previous(qgetenv("XDG_DATA_HOME")), wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
}

TestDataHome::~TestDataHome()
{
    // An unset variable and an empty one both read as empty, so wasSet tells them apart.
    if (wasSet)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

QStringList TestDataHome::trashFiles() const
{
    const QString files = home.filePath(QStringLiteral("Trash/files"));
    QStringList names;
    QDirIterator it(files, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(files).relativeFilePath(it.next());
    // Directory iteration has no fixed order; sorting makes the result comparable.
    names.sort();
    return names;
}

} // namespace TestSupport
