/*
 * Shows the alert history as table cells. A table of columns fixed at compile time pairs each
 * column with a lambda that formats one alert, and `data` runs it when a view asks for a cell.
 * `setAlerts` copies the list into `m_rows` within a model reset, so pointers from `alert` and
 * numbers from `rowOf` hold only until its next call. `data` looks up the row through `alert`,
 * answers the custom roles itself and leaves the rest to the column table.
 */
#include "Items/AlertTableModel.h"

#include "Items/ItemText.h"

#include <algorithm>

namespace {

using Row = AlertTableModel::Row;

// After the new-alert dot; the summary takes what the others leave.
constexpr PlacedColumn<Row, AlertTableModel::Column> kAlertRows[] = {
    {AlertTableModel::dot,
        {"", 14, 14, std::nullopt, CellStyle::drawn, [](const Row&) -> QVariant { return QString(); }}},
    {AlertTableModel::severity,
        {"Severity", 80, 95, std::nullopt, CellStyle::badge,
            [](const Row& r) -> QVariant {
                // A monitor event shows a fixed word here, yet SeverityRole still gives the
                // severity derived for it.
                return r.alert.kind == MonitorAlert::Kind::monitor
                    ? QStringLiteral("Monitor")
                    : ItemText::fromUtf8(label(r.alert.severity()));
            },
            nullptr, true}},
    {AlertTableModel::raised,
        {"Raised", 120, 140, std::nullopt, CellStyle::plain,
            [](const Row& r) -> QVariant {
                // The formatter is empty until `setTimeFormatter` is called, and calling an empty
                // std::function would throw.
                return r.formatTime ? r.formatTime(r.alert.raisedAt)
                                    : ItemText::monthDayTime(r.alert.raisedAt);
            },
            nullptr, true}},
    {AlertTableModel::rule,
        {"Rule", 140, 200, std::nullopt, CellStyle::text,
            [](const Row& r) -> QVariant { return ItemText::fromUtf8(r.alert.rule); }, nullptr, true}},
    {AlertTableModel::technique,
        {"ATT&CK", 60, 80, std::nullopt, CellStyle::code,
            [](const Row& r) -> QVariant {
                return ItemText::fromUtf8(r.alert.technique.value_or(std::string()));
            }}},
    {AlertTableModel::user,
        {"User", 60, 90, std::nullopt, CellStyle::plain,
            [](const Row& r) -> QVariant { return ItemText::line(r.alert.user); }, nullptr, true}},
    {AlertTableModel::summary,
        {"Summary", 200, 420, std::nullopt, CellStyle::codeLine,
            [](const Row& r) -> QVariant { return ItemText::line(r.alert.summary); },
            [](const Row& r) -> QVariant { return ItemText::line(r.alert.summary); }}},
};
constexpr auto kAlertColumns = placedColumns<kAlertRows>();

} // namespace

std::span<const ItemColumn<Row>> AlertTableModel::columns()
{
    return kAlertColumns;
}

AlertTableModel::AlertTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void AlertTableModel::setAlerts(const std::vector<MonitorAlert>& alerts, bool unacknowledgedOnly)
{
    // `alerts` must not be this model's own `rows()`: the clear below would empty it before the
    // copy.
    beginResetModel();
    m_rows.clear();
    if (unacknowledgedOnly)
        std::copy_if(alerts.begin(), alerts.end(), std::back_inserter(m_rows),
            [](const MonitorAlert& alert) { return !alert.acknowledged; });
    else
        m_rows = alerts;
    endResetModel();
}

const MonitorAlert* AlertTableModel::alert(int row) const
{
    // With three rows, 0 to 2 pass and 3 gives null; so does the -1 of an invalid index, which
    // `data` relies on.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int AlertTableModel::rowOf(const Uuid& id) const
{
    const auto it
        = std::find_if(m_rows.begin(), m_rows.end(), [&](const MonitorAlert& a) { return a.id == id; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

int AlertTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AlertTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count;
}

QVariant AlertTableModel::data(const QModelIndex& index, int role) const
{
    const MonitorAlert* a = alert(index.row());
    if (!a || index.column() < 0 || index.column() >= columnCount())
        return {};
    switch (role) {
    case SeverityRole:
        return static_cast<int>(a->severity());
    case MonitorKindRole:
        return a->kind == MonitorAlert::Kind::monitor;
    case UnacknowledgedRole:
        return !a->acknowledged;
    case Qt::AccessibleTextRole:
        if (index.column() == dot)
            return !a->acknowledged ? QStringLiteral("New") : QString();
        // An accessible reader gets a cell's display text; only the dot column, whose text is
        // empty, needs the word above.
        role = Qt::DisplayRole;
        break;
    default:
        break;
    }
    // The Row only refers to the stored alert and to `m_formatTime`, so it is built for this one
    // call and not kept.
    return columnData(columns(), index.column(), Row{*a, m_formatTime}, role);
}

QVariant AlertTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}
