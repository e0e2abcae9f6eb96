#pragma once

#include "Items/EventTableModel.h"
#include "Live/LiveMonitor.h"
#include "Live/LiveRows.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <unordered_map>

// The live event table's rows, newest first, over the buffer they point
// into: the model holds that buffer, so trimming or clearing the monitor's
// buffer never leaves a row dangling. Cells answer EventTableModel's roles.
// GUI thread.
class LiveEventModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // "Time", "Event", "User", "Process", "PID", the untitled outcome, "Details".
    static const std::vector<EventColumn>& columns();

    explicit LiveEventModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces every row (a reset).
    void reset(LiveEventsPtr buffer, LiveRows::Rows rows);
    // Moves to a later `buffer` of the same capture: the trimmed rows and
    // those past the limit leave the bottom, the new ones come in on top.
    void update(LiveEventsPtr buffer, const LiveRows::Update& update);

    const LiveEventsPtr& buffer() const { return m_buffer; }
    const LiveRows::Rows& rows() const { return m_rows; }
    const ESEvent* event(int row) const;
    std::optional<int> rowOf(EventID id) const;

    void setUserResolver(const UserResolver& users) { m_users = &users; }
    void setTimeFormatter(std::function<QString(TimePoint)> format) { m_formatTime = std::move(format); }

private:
    QString userLabel(const ESEvent& event) const;

    LiveEventsPtr m_buffer;
    LiveRows::Rows m_rows;
    const UserResolver* m_users;
    std::function<QString(TimePoint)> m_formatTime;
    mutable std::unordered_map<std::uint64_t, QString> m_userLabels;
};
