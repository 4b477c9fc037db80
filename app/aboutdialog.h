// The About dialog with the program's version and its change history.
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
    // The dialog's rich text: header, the given version, its ": Current" mark and the history.
    static QString aboutText(const QString& rememberedVersion);

private:
    Ui::AboutDialog* m_ui = nullptr;
};
