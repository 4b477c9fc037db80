// Shared set-up of the main window tests: an isolated settings store, an image folder and
// helpers that answer the window's modal dialogs.
#pragma once

#include "ui/imagebrowser.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace WindowFixture {

// Points the default settings store at an ini file below folder, and the trash a scratch fills
// below it too; call once per test program.
inline void isolateSettings(const QString& folder)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
    QCoreApplication::setOrganizationName(QStringLiteral("Glimmerock_Software"));
    QCoreApplication::setApplicationName(QStringLiteral("KORVENT"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// Replaces the whole store with the given keys. Unless a port is named, the window is pointed
// at a port that does not exist, so no test opens a real serial device of the machine.
inline void resetStore(const QVariantMap& values = {})
{
    QSettings store;
    store.clear();
    store.setValue(QStringLiteral("portName"), QStringLiteral("no-such-port"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
}

inline QVariant storedValue(const QString& key)
{
    return QSettings().value(key);
}

// The texts of one column of a view, row by row.
inline QStringList column(QTreeView& view, int col)
{
    QStringList texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, col).data().toString();
    return texts;
}

inline void writeFile(const QString& path, int size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), qint64(size));
}

// Builds and shows a window whose image folder is folder (unless the store already names one).
// A store that names none would be a first start, which welcomes instead of listing.
inline std::unique_ptr<MainWindow> openWindow(const QString& folder)
{
    QSettings store;
    if (!store.contains(QStringLiteral("imageDirectory")))
        store.setValue(QStringLiteral("imageDirectory"), folder);
    store.sync();
    auto window = std::make_unique<MainWindow>();
    window->show();
    return window;
}

// Waits until the image list shows the latest reading of its folder (one runs in the
// background after a reload, a folder change or new settings).
inline void waitForList(MainWindow& window)
{
    const auto* browser = window.findChild<ImageBrowser*>();
    QVERIFY(browser);
    QTRY_VERIFY(!browser->isReading());
}

template <typename T> T* widget(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no widget %s", name);
    return found;
}

// Polls for the next modal dialog and hands it to answer; runs inside the dialog's own loop.
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            m_timer.stop();
            m_seen = QString::fromLatin1(modal->metaObject()->className());
            m_answer(modal);
        });
        m_timer.start(10);
    }
    // The class name of the dialog that was answered, empty when none appeared.
    QString seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    QString m_seen;
};

// Answers the next file dialog with path, or cancels it when path is empty.
inline std::unique_ptr<ModalAnswer> answerFileDialog(const QString& path)
{
    return std::make_unique<ModalAnswer>([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed as the user would: selectFile() depends on the folder the dialog is still
        // reading in the background, and the accept then sometimes does not take.
        auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed)
            typed->setText(path);
        else
            dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace WindowFixture
