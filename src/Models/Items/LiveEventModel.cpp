#include "Items/LiveEventModel.h"

#include "ES/UserResolver.h"
#include "Items/ItemText.h"

#include <algorithm>

const std::vector<EventColumn>& LiveEventModel::columns()
{
    using EventSort::Key;
    static const std::vector<EventColumn> columns{
        eventColumn("Time", 90, 105, Key::time, EventCell::time),
        eventColumn("Event", 90, 140, Key::type, EventCell::event),
        eventColumn("User", 50, 70, Key::user, EventCell::user),
        eventColumn("Process", 60, 110, Key::process, EventCell::subjectActor),
        eventColumn("PID", 40, 55, Key::pid, EventCell::subjectPID),
        eventColumn("", 22, 22, Key::result, EventCell::result),
        eventColumn("Details", 200, 420, Key::detail, EventCell::details),
    };
    return columns;
}

LiveEventModel::LiveEventModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_buffer(std::make_shared<const LiveEvents>())
    , m_users(&UserResolver::shared())
    , m_formatTime(EventTableModel::localeTimeFormatter(false))
{ }

int LiveEventModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LiveEventModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

const ESEvent* LiveEventModel::event(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)];
}

std::optional<int> LiveEventModel::rowOf(EventID id) const
{
    // Rows are newest first: ids fall from top to bottom.
    const auto found = std::partition_point(
        m_rows.begin(), m_rows.end(), [id](const ESEvent* event) { return id < event->id; });
    if (found == m_rows.end() || (*found)->id != id)
        return std::nullopt;
    return static_cast<int>(found - m_rows.begin());
}

QString LiveEventModel::userLabel(const ESEvent& event) const
{
    const std::uint64_t key = (static_cast<std::uint64_t>(event.process->auid) << 32) | event.process->euid;
    auto found = m_userLabels.find(key);
    if (found == m_userLabels.end())
        found = m_userLabels.emplace(key, ItemText::line(event.userLabel(*m_users))).first;
    return found->second;
}

QVariant LiveEventModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ESEvent* found = event(index.row());
    if (!found)
        return {};
    return EventTableModel::cellData(*found, columns()[static_cast<std::size_t>(index.column())].cell, role,
        m_formatTime, [this](const ESEvent& e) { return userLabel(e); });
}

QVariant LiveEventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return columnHeader(std::span<const EventColumn>(columns()), section, orientation, role);
}

void LiveEventModel::reset(LiveEventsPtr buffer, LiveRows::Rows rows)
{
    beginResetModel();
    m_buffer = buffer ? std::move(buffer) : std::make_shared<const LiveEvents>();
    m_rows = std::move(rows);
    endResetModel();
}

void LiveEventModel::update(LiveEventsPtr buffer, const LiveRows::Update& update)
{
    // The earlier buffer keeps the leaving rows' events alive until the
    // views have let go of them.
    const LiveEventsPtr earlier = m_buffer;
    m_buffer = buffer ? std::move(buffer) : std::make_shared<const LiveEvents>();
    if (update.kept < m_rows.size()) {
        beginRemoveRows({}, static_cast<int>(update.kept), static_cast<int>(m_rows.size()) - 1);
        m_rows.resize(update.kept);
        endRemoveRows();
    }
    if (!update.inserted.empty()) {
        beginInsertRows({}, 0, static_cast<int>(update.inserted.size()) - 1);
        m_rows.insert(m_rows.begin(), update.inserted.begin(), update.inserted.end());
        endInsertRows();
    }
}
