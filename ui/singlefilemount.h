// The modal dialog that asks for the full path of one image file to mount.
#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class MountSpecificFile;
}

// Only edits and returns a path; the caller mounts it after an accepted exec().
class MountSpecificFile : public QDialog
{
    Q_OBJECT

public:
    // extensions: what the browse button offers ("D64", "P00", ...).
    explicit MountSpecificFile(const QString& initialPath, const QStringList& extensions,
                               QWidget* parent = nullptr);
    ~MountSpecificFile() override;

    QString filePath() const;

private slots:
    void on_browseSingle_clicked();
    void on_mountSingle_clicked();
    void on_cancel_clicked();

private:
    Ui::MountSpecificFile* m_ui = nullptr;
    QString m_nameFilter;
};
