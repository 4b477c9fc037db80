// The mount specific file dialog: a path typed or browsed, returned on Mount.
#include "ui/singlefilemount.h"

#include "ui_singlefilemount.h"

#include <QFileDialog>

MountSpecificFile::MountSpecificFile(const QString& initialPath, const QStringList& extensions,
                                     QWidget* parent)
    : QDialog(parent), m_ui(new Ui::MountSpecificFile)
{
    m_ui->setupUi(this);
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower();
    m_nameFilter = tr("CBM Images (%1)").arg(patterns.join(QLatin1Char(' ')));
    m_ui->singleImageName->setText(initialPath);
}

MountSpecificFile::~MountSpecificFile()
{
    delete m_ui;
}

QString MountSpecificFile::filePath() const
{
    return m_ui->singleImageName->text();
}

void MountSpecificFile::on_browseSingle_clicked()
{
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Please choose image to mount."), m_ui->singleImageName->text(),
        m_nameFilter + QStringLiteral(";;") + tr("All files (*)"));
    if (!file.isEmpty())
        m_ui->singleImageName->setText(file);
}

// The path is returned as typed; the engine reports a file it cannot mount.
void MountSpecificFile::on_mountSingle_clicked()
{
    accept();
}

void MountSpecificFile::on_cancel_clicked()
{
    reject();
}
