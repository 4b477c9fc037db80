// The modal dialog that edits the serial link, board pins, image folder and screen border.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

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

    // Where the refresh button finds the ports present now; the system's list unless set.
    void setPortLister(std::function<QStringList()> lister);

private slots:
    void on_Ok_clicked();
    void on_browseImageDir_clicked();
    void on_refreshPorts_clicked();

private:
    void showSettings();
    void storeSettings();
    // Lists the ports, plus selected when it is not among them (the port in use, unplugged).
    void showPorts(const QStringList& names, const QString& selected);
    QString selectedPort() const;

    Ui::SettingsDialog* m_ui = nullptr;
    QIntValidator* m_borderValidator = nullptr;
    AppSettings& m_settings;
    std::function<QStringList()> m_portLister;
};
