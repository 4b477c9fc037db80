// The About dialog: what the program is, its version, its licence, the fonts' credit and Qt's
// version.
#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(const QString& aboutText, QWidget* parent = nullptr);
    ~AboutDialog() override;

    // The version text remembered in the settings to notice the first run of a new version.
    static QString currentVersion();
    // The dialog's rich text.
    static QString aboutText();

private:
    Ui::AboutDialog* m_ui = nullptr;
};
