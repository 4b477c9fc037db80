// The modal dialog that switches log facilities and severity levels on and off.
#pragma once

#include <QDialog>
#include <QMap>
#include <QVector>

class QListWidgetItem;

namespace Ui {
class LogFilterSetup;
}

// Edits the logger's two filter tables in place: every click counts for the next record.
class LogFilterSetup : public QDialog
{
    Q_OBJECT

public:
    LogFilterSetup(QMap<QString, bool>& facilityFilter, QVector<bool>& levelFilter,
                   QWidget* parent = nullptr);
    ~LogFilterSetup() override;

    // Runs the dialog modally on the process's logger.
    static void editLoggerFilters(QWidget* parent);

private slots:
    void on_m_close_clicked();
    void on_m_facilityFilterList_itemChanged(QListWidgetItem* item);
    void on_m_severityFilterList_itemChanged(QListWidgetItem* item);

private:
    Ui::LogFilterSetup* m_ui = nullptr;
    QMap<QString, bool>& m_facilityFilter;
    QVector<bool>& m_levelFilter;
};
