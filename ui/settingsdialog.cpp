// The settings dialog: shows the settings record and writes it back on Ok.
#include "ui/settingsdialog.h"
#include "drivers/devicenumber.h"
#include "link/portdiagnosis.h"
#include "session/appsettings.h"

#include "ui_settingsdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QSerialPortInfo>

namespace {

// QIntValidator lets a number above its top pass as intermediate while it has no more digits
// than the top (101 to 999 for 100), and Ok would then store it. No further typing can bring
// such a number back into range, so it is refused at once.
class BorderWidthValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;

    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        bool isNumber = false;
        const int value = locale().toInt(input, &isNumber);
        return state == Intermediate && isNumber && value > top() ? Invalid : state;
    }
};

// A port that the system's list leaves out can still be there: a link such as
// /dev/serial/by-id/..., or a pseudo-terminal. Only a missing device is "not found".
bool portDeviceExists(const QString& name)
{
    return QFileInfo::exists(QDir::isAbsolutePath(name) ? name : QStringLiteral("/dev/") + name);
}

// A value missing from the box's items leaves it without a current item.
void selectNumber(QComboBox* box, qint64 value)
{
    box->setCurrentIndex(box->findText(QString::number(value)));
}

// A box without a current item keeps the stored value: its number was never among the items
// (a speed of 38400, a device number below 8 from a hand-edited store or an older version), and
// storing 0 would silently break the link.
template <typename Number> void takeNumber(const QComboBox* box, Number& field)
{
    if (box->currentIndex() >= 0)
        field = static_cast<Number>(box->currentText().toUInt());
}

} // namespace

SettingsDialog::SettingsDialog(const QList<QSerialPortInfo>& ports, AppSettings& settings,
                               QWidget* parent)
    : QDialog(parent), m_ui(new Ui::SettingsDialog), m_settings(settings),
      m_portLister(&PortDiagnosis::systemPortNames)
{
    m_ui->setupUi(this);
    for (int number = DeviceNumber::lowest; number <= DeviceNumber::highest; ++number)
        m_ui->deviceNumber->addItem(QString::number(number));
    m_borderValidator = new BorderWidthValidator(0, 100, this);
    connect(m_ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);

    QStringList names;
    for (const QSerialPortInfo& port : ports)
        names << port.portName();
    showPorts(names, m_settings.portName);
    showSettings();
}

SettingsDialog::~SettingsDialog()
{
    delete m_ui;
}

void SettingsDialog::setPortLister(std::function<QStringList()> lister)
{
    m_portLister = std::move(lister);
}

void SettingsDialog::showPorts(const QStringList& names, const QString& selected)
{
    QComboBox* box = m_ui->comPort;
    box->clear();
    for (const QString& name : names)
        box->addItem(name, name);
    if (!selected.isEmpty() && box->findData(selected) < 0)
        box->addItem(portDeviceExists(selected) ? tr("%1 (not listed)").arg(selected)
                                                : tr("%1 (not found)").arg(selected),
                     selected);
    box->setCurrentIndex(box->findData(selected));
}

QString SettingsDialog::selectedPort() const
{
    return m_ui->comPort->currentData().toString();
}

void SettingsDialog::showSettings()
{
    selectNumber(m_ui->baudRate, m_settings.baudRate);
    selectNumber(m_ui->deviceNumber, m_settings.deviceNumber);
    selectNumber(m_ui->atnPin, m_settings.atnPin);
    selectNumber(m_ui->dataPin, m_settings.dataPin);
    selectNumber(m_ui->clockPin, m_settings.clockPin);
    selectNumber(m_ui->resetPin, m_settings.resetPin);

    m_ui->imageFilters->setText(m_settings.imageFilters);
    m_ui->showDirs->setChecked(m_settings.showDirectories);
    m_ui->hostNamesAsOn1541->setChecked(m_settings.hostNamesAsOn1541);
    m_ui->imageDir->setText(m_settings.imageDirectory);

    m_ui->borderWidth->setValidator(m_borderValidator);
    m_ui->borderWidth->setText(QString::number(m_settings.cbmBorderWidth));
}

void SettingsDialog::storeSettings()
{
    // An unplugged port is shown by its name, so that the link finds it again once it is back.
    if (m_ui->comPort->currentIndex() >= 0)
        m_settings.portName = selectedPort();
    takeNumber(m_ui->baudRate, m_settings.baudRate);
    takeNumber(m_ui->deviceNumber, m_settings.deviceNumber);
    takeNumber(m_ui->atnPin, m_settings.atnPin);
    takeNumber(m_ui->clockPin, m_settings.clockPin);
    takeNumber(m_ui->dataPin, m_settings.dataPin);
    takeNumber(m_ui->resetPin, m_settings.resetPin);

    m_settings.imageFilters = m_ui->imageFilters->text();
    m_settings.showDirectories = m_ui->showDirs->isChecked();
    m_settings.hostNamesAsOn1541 = m_ui->hostNamesAsOn1541->isChecked();
    m_settings.imageDirectory = m_ui->imageDir->text();
    // The validator admits only 0 to 100 or an empty field, which means no border.
    m_settings.cbmBorderWidth = m_ui->borderWidth->text().toUShort();
}

void SettingsDialog::on_Ok_clicked()
{
    storeSettings();
    accept();
}

void SettingsDialog::on_browseImageDir_clicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Folder for your D64/T64/PRG/SID images"),
                                          m_ui->imageDir->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        m_ui->imageDir->setText(folder);
}

void SettingsDialog::on_refreshPorts_clicked()
{
    showPorts(m_portLister(), selectedPort());
}
