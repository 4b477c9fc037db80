// The log filter dialog, and the logger's one member that needs widgets.
#include "ui/logfiltersetup.h"
#include "logging/logger.h"
#include "logging/loglevel.h"

#include "ui_logfiltersetup.h"

#include <QStyle>

namespace {

// The severity rows list the levels by severity from the most harmless: debug first, error
// last.
int levelOfRow(int row)
{
    const QVector<Logging::LogLevel>& order = Logging::levelsBySeverity();
    return row >= 0 && row < order.size() ? order.at(order.size() - 1 - row) : -1;
}

Qt::CheckState checkStateOf(bool enabled)
{
    return enabled ? Qt::Checked : Qt::Unchecked;
}

bool isChecked(const QListWidgetItem* item)
{
    return item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

} // namespace

LogFilterSetup::LogFilterSetup(QMap<QString, bool>& facilityFilter, QVector<bool>& levelFilter,
                               QWidget* parent)
    : QDialog(parent), m_ui(new Ui::LogFilterSetup), m_facilityFilter(facilityFilter),
      m_levelFilter(levelFilter)
{
    m_ui->setupUi(this);

    // Each check state set here comes back through the item-changed slots, which store the
    // value just shown, so filling the lists leaves both tables as they were.
    const QStringList facilities = m_facilityFilter.keys();
    for (const QString& facility : facilities) {
        auto* item = new QListWidgetItem(facility, m_ui->m_facilityFilterList);
        item->setData(Qt::CheckStateRole, checkStateOf(m_facilityFilter.value(facility)));
    }
    for (int row = 0; row < m_ui->m_severityFilterList->count(); ++row) {
        const int level = levelOfRow(row);
        if (level >= 0 && level < m_levelFilter.size())
            m_ui->m_severityFilterList->item(row)->setData(Qt::CheckStateRole,
                                                           checkStateOf(m_levelFilter.at(level)));
    }
    // The level names stay whole in any font: the list is at least as wide as its rows.
    QListWidget* levels = m_ui->m_severityFilterList;
    levels->setMinimumWidth(levels->sizeHintForColumn(0) + 2 * levels->frameWidth() +
                            levels->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

LogFilterSetup::~LogFilterSetup()
{
    delete m_ui;
}

void LogFilterSetup::on_m_close_clicked()
{
    close();
}

void LogFilterSetup::on_m_facilityFilterList_itemChanged(QListWidgetItem* item)
{
    m_facilityFilter[item->data(Qt::DisplayRole).toString()] = isChecked(item);
}

void LogFilterSetup::on_m_severityFilterList_itemChanged(QListWidgetItem* item)
{
    const int level = levelOfRow(m_ui->m_severityFilterList->row(item));
    if (level >= 0 && level < m_levelFilter.size())
        m_levelFilter[level] = isChecked(item);
}

void LogFilterSetup::editLoggerFilters(QWidget* parent)
{
    Logging::Logger& logger = Logging::Logger::instance();
    LogFilterSetup dialog(logger.facilityFilter(), logger.levelFilter(), parent);
    dialog.exec();
}
