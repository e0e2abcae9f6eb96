#include "Items/AlertTableModel.h"

#include "Items/ItemText.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, AlertTableModel::kColumnCount> kTitles
    = {"", "Severity", "Raised", "Rule", "ATT&CK", "User", "Summary"};

} // namespace

AlertTableModel::AlertTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void AlertTableModel::setAlerts(const std::vector<MonitorAlert>& alerts, bool unacknowledgedOnly)
{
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
    return parent.isValid() ? 0 : static_cast<int>(kColumnCount);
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
    case Qt::ToolTipRole:
        return index.column() == summary ? ItemText::line(a->summary) : QVariant();
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (static_cast<Column>(index.column())) {
    case dot:
        return role == Qt::AccessibleTextRole && !a->acknowledged ? QStringLiteral("New") : QString();
    case severity:
        return a->kind == MonitorAlert::Kind::monitor ? QStringLiteral("Monitor")
                                                      : ItemText::fromUtf8(label(a->severity()));
    case raised:
        return m_formatTime ? m_formatTime(a->raisedAt) : ItemText::monthDayTime(a->raisedAt);
    case rule:
        return ItemText::fromUtf8(a->rule);
    case technique:
        return ItemText::fromUtf8(a->technique.value_or(std::string()));
    case user:
        return ItemText::line(a->user);
    case summary:
        return ItemText::line(a->summary);
    case kColumnCount:
        break;
    }
    return {};
}

QVariant AlertTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return QString::fromUtf8(kTitles[static_cast<std::size_t>(section)]);
}
