// The About dialog and the rich text it shows.
#include "app/aboutdialog.h"

#include "ui_aboutdialog.h"

// Shows the program's change history as rich text in a dialog built from a form. The static
// aboutText() assembles that text around a version string without needing a dialog, and the
// constructor displays whatever text it is given. The dialog keeps no other state than the form
// object, which it owns.
AboutDialog::AboutDialog(const QString& aboutText, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::AboutDialog)
{
    // Creates the button and the text field, so it has to run before the two lines that use them.
    m_ui->setupUi(this);
    connect(m_ui->m_done, &QPushButton::clicked, this, &QWidget::close);
    m_ui->m_aboutText->setText(aboutText);
}

AboutDialog::~AboutDialog()
{
    // Frees only the form's record of pointers; the widgets are children of the dialog and go with
    // it.
    delete m_ui;
}

QString AboutDialog::currentVersion()
{
    // The macro must expand to a string literal, because QStringLiteral builds the string at
    // compile time.
    return QStringLiteral(KORVENT_VERSION);
}

QString AboutDialog::aboutText(const QString& rememberedVersion)
{
    const QString header =
        tr("<span style=\" font-weight:600; font-size:12pt;\">Qt based host application for "
           "Arduino to CBM over IEC.</span><br/><br/>"
           "<span style=\" font-weight:600; color:#c20404;\">Application Version ");
    const QString versionEnd =
        tr("</span><span style=\"font-style:italic; color:#c20404;\">: Current</span>");
    // The first list has no version heading of its own, as the header's version line serves for
    // it; the older lists each carry one.
    const QString history =
        tr("<hr/><ul>"
           "<li>NEW: D64, T64, M2I and P00/R00/S00 files mount by their extension when the "
           "computer loads them.</li>"
           "<li>NEW: Commodore style screen view with machine looks and palettes; it shows the "
           "mounted image's directory and echoes every LOAD and SAVE with a progress bar.</li>"
           "<li>NEW: LOAD and SAVE can be tried out from a command line typed on the screen "
           "view.</li>"
           "<li>CHANGE: The settings dialog keeps a stored speed, port or device number that its "
           "lists do not offer instead of clearing it.</li>"
           "<li>FIX: A damaged disk or tape image is refused with a DOS error instead of hanging "
           "the transfer.</li>"
           "</ul>"
           "<span style=\" font-weight:600; color:#0404c2;\">Application Version 0.4.0:</span>"
           "<hr/><ul>"
           "<li>NEW: Log filter dialog that switches facilities and severity levels on and "
           "off.</li>"
           "<li>NEW: Mount specific file: an image anywhere on the computer can be mounted.</li>"
           "<li>CHANGE: The event log can be saved as plain text or HTML.</li>"
           "<li>FIX: Saving a file whose name already exists answers 63, FILE EXISTS, and leaves "
           "the old file untouched.</li>"
           "</ul>"
           "<span style=\" font-weight:600; color:#0404c2;\">Application Version 0.3.0:</span>"
           "<hr/><ul>"
           "<li>NEW: Programs in a PC folder load and save through the board; LOAD\"$\" lists "
           "the folder.</li>"
           "<li>NEW: Drive status on channel 15 with the 1541's error texts.</li>"
           "<li>FIX: The board's connection line is accepted even when it arrives in several "
           "pieces.</li>"
           "</ul>");
    // The order matters for the markup: header leaves a span open that versionEnd closes after the
    // version. The version is escaped so that a stored text such as 1<2 shows as typed and cannot
    // open a tag.
    return header + rememberedVersion.toHtmlEscaped() + versionEnd + history;
}
