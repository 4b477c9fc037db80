// The modal dialog that edits the serial link, board pins, image folder and screen border.
#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QIntValidator;
class QSerialPortInfo;
struct AppSettings;

namespace Ui {
class SettingsDialog;
}

// Shows the record's values and writes them back into it only when Ok is pressed.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(const QList<QSerialPortInfo>& ports, AppSettings& settings,
                   QWidget* parent = nullptr);
    ~SettingsDialog() override;

private slots:
    void on_Ok_clicked();
    void on_browseImageDir_clicked();

private:
    void showSettings();
    void storeSettings();

    Ui::SettingsDialog* m_ui = nullptr;
    QIntValidator* m_borderValidator = nullptr;
    AppSettings& m_settings;
};
