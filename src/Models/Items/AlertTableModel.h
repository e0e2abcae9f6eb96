#pragma once

#include "Alerts/MonitorAlert.h"
#include "Items/ItemColumn.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <span>
#include <vector>

// The alert history table: a copy of the alert center's list (newest first),
// all of it or only the unacknowledged alerts, in the list's order; no sort
// of its own. Each change of the list is a reset: the screen restores its
// selection by id. Cells are formatted on demand. GUI thread.
class AlertTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { dot, severity, raised, rule, technique, user, summary, count };
    enum Role {
        SeverityRole = Qt::UserRole + 1, // int 0 to 4, the derived severity
        MonitorKindRole, // bool, an event of the monitor itself
        UnacknowledgedRole, // bool
    };

    // What a cell reads: the alert and the model's time format.
    struct Row {
        const MonitorAlert& alert;
        const std::function<QString(TimePoint)>& formatTime;
    };
    // The table's columns, in Column order; none sorts.
    static std::span<const ItemColumn<Row>> columns();

    explicit AlertTableModel(QObject* parent = nullptr);

    // How the "Raised" column shows a time; by default month, day and time
    // with seconds.
    void setTimeFormatter(std::function<QString(TimePoint)> format) { m_formatTime = std::move(format); }

    // Replaces the rows: `alerts`, or only its unacknowledged ones.
    void setAlerts(const std::vector<MonitorAlert>& alerts, bool unacknowledgedOnly);

    const MonitorAlert* alert(int row) const;
    const std::vector<MonitorAlert>& rows() const { return m_rows; }
    // The row of the alert with `id`, or -1 when it is not listed.
    int rowOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<MonitorAlert> m_rows;
    std::function<QString(TimePoint)> m_formatTime;
};
