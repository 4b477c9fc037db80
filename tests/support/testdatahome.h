// A $XDG_DATA_HOME of the test's own for the lifetime of the object: a scratch on the host folder
// moves files to the trash below it, and never into the trash of the user who runs the tests.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

class TestDataHome
{
public:
    TestDataHome();
    ~TestDataHome();
    TestDataHome(const TestDataHome&) = delete;
    TestDataHome& operator=(const TestDataHome&) = delete;

    QString path() const { return home.path(); }
    // The files in the trash, relative to its files folder and sorted.
    QStringList trashFiles() const;

private:
    QTemporaryDir home;
    QByteArray previous;
    bool wasSet = false;
};

} // namespace TestSupport
