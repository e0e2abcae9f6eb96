#pragma once

#include "Items/ItemColumn.h"
#include "Model/EventList.h"
#include "Model/EventSort.h"
#include "Support/LatestJob.h"

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class UserResolver;

// What a cell of an event table shows; the delegate paints by this.
// operation: the type title alone; path: the detail, elided at its head;
// outcome: the result badge without the
// reason beside it; account: the event's user name, else the process's user label; target: the
// target user, else the "Identity" row; source: the address; actor: the
// instigating process's name when there is one, else the acting process's.
enum class EventCell : std::uint8_t {
    time,
    event,
    user,
    process,
    pid,
    result,
    details,
    operation,
    path,
    account,
    target,
    source,
    actor,
    outcome, // the outcome badge alone; the reason in its help text
    subjectActor, // the live table's acting program, with the signer of the process the event is about
    subjectPID, // the live table's pid of the process the event is about
};

// One column of an event table, described as every table's columns are: its
// title, its widths (least and ideal, no maximum), the EventSort::Key it
// sorts by (none: a header click leaves the order alone) and what its cells
// show, which the model formats and the delegates draw. Other event tables
// pass their own list of these.
using EventColumn = ItemColumn<ESEvent, EventCell>;

// An event table's column; `key` none for one that does not sort.
constexpr EventColumn eventColumn(
    const char* title, int least, int ideal, std::optional<EventSort::Key> key, EventCell cell)
{
    EventColumn column{title, least, ideal, std::nullopt, CellStyle::drawn};
    if (key)
        column.sortKey = static_cast<int>(*key);
    column.cell = cell;
    return column;
}

// A table over a published event list and a row order: no order for store
// order (time ascending), a reversed flag for time descending, else a
// permutation computed on a worker. Cells are formatted in data() for the
// cell asked only, so a million rows cost nothing until they are shown.
// GUI thread; the sort job reads only the list it was given.
class EventTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        EventIDRole = Qt::UserRole + 1, // qint64
        CellRole, // int (EventCell)
        CategoryRole, // int (ESCategory), on event cells
        SignerRole, // int (SignerKind) of an untrusted acting process, on process cells; else absent
        OutcomeRole, // bool success on result cells; absent without an outcome
        FailureReasonRole, // QString on result cells of failed events; else absent
        MonospacedRole, // bool: the cell's text is set in a fixed-pitch font
        SuspiciousRole, // bool on path cells: one of the event's paths is a suspicious location
    };

    // A list with its row order computed off the GUI thread, for setPresorted.
    struct Presorted {
        EventListPtr list;
        std::vector<EventSort::Column> order;
        std::vector<std::uint32_t> permutation; // empty: store order or its reverse
        std::vector<std::uint32_t> inverse;
    };
    // The row order of `list` under `order`; nothing when cancelled. Runs on
    // any thread: it reads only the list and the (thread-safe) resolver.
    static std::optional<Presorted> presort(EventListPtr list, std::vector<EventSort::Column> order,
        const UserResolver& users, const std::atomic<bool>* cancelled = nullptr, unsigned workers = 0);

    static const std::vector<EventColumn>& standardColumns();

    // The locale's time with seconds and three fraction digits, after the
    // abbreviated month and day when `withDate`.
    static std::function<QString(TimePoint)> localeTimeFormatter(bool withDate);
    // Every role of one cell of `event`, shared by the event tables. `time`
    // gives the Time text and `user` the User text.
    static QVariant cellData(const ESEvent& event, EventCell cell, int role,
        const std::function<QString(TimePoint)>& time, const std::function<QString(const ESEvent&)>& user);

    explicit EventTableModel(std::vector<EventColumn> columns = standardColumns(), QObject* parent = nullptr);
    ~EventTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The clicked column becomes the first key; the earlier keys stay behind it.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const std::vector<EventColumn>& columns() const { return m_columns; }
    // A new list resets the model once its order is known (at once when time
    // leads the order; else after the worker's sort, the old rows staying until then).
    void setList(EventListPtr list);
    // A presorted list replaces the rows in one reset when its order is still
    // this model's order (else it is sorted again, as setList does), so a
    // caller that applies rows with other results sees them arrive together.
    void setPresorted(Presorted sorted);
    const EventListPtr& list() const { return m_list; }
    void setSortOrder(std::vector<EventSort::Column> order);
    const std::vector<EventSort::Column>& sortOrder() const { return m_order; }
    // True while a sort runs on a worker.
    bool isSorting() const { return m_sorting; }
    // Why the last sort failed ("Not enough memory to sort the events"),
    // until the rows change again; the rows keep their order meanwhile.
    const QString& sortFailure() const { return m_sortFailure; }
    // Also used by the sort; the shared resolver unless set.
    void setUserResolver(const UserResolver& users) { m_users = &users; }
    // The Time column's text; a locale pattern with milliseconds unless set.
    void setTimeFormatter(std::function<QString(TimePoint)> format) { m_formatTime = std::move(format); }
    // Workers of the sort (0: one per core); tests pin it.
    void setSortWorkers(unsigned workers) { m_workers = workers; }

    const ESEvent* event(int row) const;
    // The row of an event of the list (a binary search: the list is in store
    // order), or nothing when the list does not hold it.
    std::optional<int> rowOf(const ESEvent& event) const;

signals:
    void isSortingChanged();
    // The rows were replaced (reset) or reordered (layoutChanged).
    void rowsRebuilt();

private:
    struct Order {
        EventListPtr list;
        bool reversed = false;
        std::vector<std::uint32_t> permutation; // empty: store order or its reverse
        std::vector<std::uint32_t> inverse;
    };

    std::size_t positionOf(int row) const;
    int rowOfPosition(std::size_t position) const;
    void startSort(EventListPtr list);
    void apply(Order order);
    void setSorting(bool sorting);
    void sortFailed(const JobFailure& failure);
    QString userLabel(const ESEvent& event) const;

    std::vector<EventColumn> m_columns;
    std::vector<EventSort::Column> m_order{{EventSort::Key::time, false}};
    EventListPtr m_list;
    bool m_reversed = false;
    std::vector<std::uint32_t> m_permutation;
    std::vector<std::uint32_t> m_inverse;
    bool m_sorting = false;
    QString m_sortFailure;
    unsigned m_workers = 0;
    const UserResolver* m_users;
    std::function<QString(TimePoint)> m_formatTime;
    // Labels of (audit, effective) user pairs until the next list.
    mutable std::unordered_map<std::uint64_t, QString> m_userLabels;
    // Declared last: the sort borrows the resolver.
    LatestJob<Order> m_sort{
        this, [this](const JobFailure& failure) { sortFailed(failure); }, Borrows::members};
};
