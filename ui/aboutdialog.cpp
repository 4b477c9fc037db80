// The About dialog and the rich text it shows.
#include "ui/aboutdialog.h"

#include "ui_aboutdialog.h"

// Shows a rich text handed in by the caller, which aboutText() can compose from the version and
// the Qt versions. The constructor has to run setupUi() first, because that creates the button and
// the text widget it then uses. Both text methods are static and need no dialog.
AboutDialog::AboutDialog(const QString& aboutText, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->m_done, &QPushButton::clicked, this, &QWidget::close);
    m_ui->m_aboutText->setText(aboutText);
}

AboutDialog::~AboutDialog()
{
    // Frees only the struct of pointers; the widgets belong to the dialog, which deletes them as
    // its children.
    delete m_ui;
}

QString AboutDialog::currentVersion()
{
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    return QStringLiteral(KORVENT_VERSION);
}

QString AboutDialog::aboutText()
{
    // One arg() call fills all places in a single pass, so a '%' in the version is not taken for a
    // placeholder. The version is escaped because the text is HTML.
    return tr("<h2>KORVENT %1</h2>"
              "<p>A 1541 floppy drive for a Commodore 8-bit computer (C 64, C 128, VIC 20, "
              "Plus 4): a board on the computer's serial bus forwards every LOAD and SAVE, and "
              "KORVENT answers from a folder of this PC or from the disk and tape images in "
              "it.</p>"
              "<p>Released under the GNU General Public License, version 3 or later.</p>"
              "<p>The Commodore screen fonts are modified versions of the C-64 font of the "
              "Homecomputer Fonts project, Copyright 2019 The Homecomputer Fonts Project "
              "Authors, licensed under the SIL Open Font License 1.1. Most icons come from the "
              "Tango icon theme, which is in the public domain.</p>"
              "<p>Built with Qt %2, running on Qt %3.</p>")
        .arg(currentVersion().toHtmlEscaped(), QStringLiteral(QT_VERSION_STR),
             QString::fromLatin1(qVersion()));
}
