/*
 * Shows a shared event list as table rows, mapping row numbers to list positions and formatting
 * cells on demand. The list is not rearranged: store order and its reverse are worked out from the
 * row number, while other orders use a permutation and its inverse, which must change together
 * with the list they index. A new list or order first cancels the sort in flight, then takes
 * effect at once or goes to a worker whose result comes back through apply(). There, another list
 * resets the model, and the same list in a new order moves the persistent indexes.
 */
#include "Items/EventTableModel.h"

#include "Analysis/Detections.h"
#include "ES/ESCatalog.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"
#include "Live/LiveRows.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// In cellData both cells give the same text and badge values; CellRole is what lets a delegate
// tell them apart.
bool isOutcome(EventCell cell)
{
    return cell == EventCell::result || cell == EventCell::outcome;
}

} // namespace

std::function<QString(TimePoint)> EventTableModel::localeTimeFormatter(bool withDate)
{
    // "Sep 27, 2:00:00.000 PM" or "2:00:00.000 PM" in en_US.
    const QLocale locale;
    const QString pattern
        = withDate ? ItemText::monthDayTimePattern(locale, true) : ItemText::preciseTimePattern(locale);
    // The locale and pattern are captured by value, so the pattern is built once rather than per
    // cell, and a later change of the default locale does not reach a formatter already made.
    return [locale, pattern](
               TimePoint point) { return locale.toString(ItemText::localDateTime(point), pattern); };
}

const std::vector<EventColumn>& EventTableModel::standardColumns()
{
    using EventSort::Key;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The two numbers are the least and ideal widths.
    static const std::vector<EventColumn> columns{
        eventColumn("Time", 150, 175, Key::time, EventCell::time),
        eventColumn("Event", 110, 160, Key::type, EventCell::event),
        eventColumn("User", 60, 80, Key::user, EventCell::user),
        eventColumn("Process", 80, 130, Key::process, EventCell::process),
        eventColumn("PID", 40, 55, Key::pid, EventCell::pid),
        eventColumn("Result", 40, 70, Key::result, EventCell::result),
        eventColumn("Details", 200, 520, Key::detail, EventCell::details),
    };
    return columns;
}

EventTableModel::EventTableModel(std::vector<EventColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_users(&UserResolver::shared())
    , m_formatTime(localeTimeFormatter(true))
{ }

// Members are destroyed in reverse order of declaration, so m_sort goes first, while the members
// its callbacks use still exist.
EventTableModel::~EventTableModel() = default;

int EventTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return static_cast<int>(m_list->size());
}

int EventTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// List position of the event shown at a row. It needs a list and a row in range; event() checks
// both. With 5 events in reverse, row 0 gives 5 - 1 - 0 = 4; with the permutation {2, 0, 1}, row 0
// gives 2.
std::size_t EventTableModel::positionOf(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    if (!m_permutation.empty())
        return m_permutation[r];
    return m_reversed ? m_list->size() - 1 - r : r;
}

// Undoes positionOf(). The permutation {2, 0, 1} has the inverse {1, 2, 0}, so position 2 leads
// back to row 0. Reversal is its own inverse, hence the same formula.
int EventTableModel::rowOfPosition(std::size_t position) const
{
    if (!m_inverse.empty())
        return static_cast<int>(m_inverse[position]);
    return static_cast<int>(m_reversed ? m_list->size() - 1 - position : position);
}

const ESEvent* EventTableModel::event(int row) const
{
    // Without a list rowCount() is 0, so this test also keeps the null list from being
    // dereferenced below.
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_list->events[positionOf(row)];
}

std::optional<int> EventTableModel::rowOf(const ESEvent& event) const
{
    if (!m_list)
        return std::nullopt;
    // The search runs over store order whatever order is displayed; the position found is then
    // turned into a row.
    const std::optional<std::size_t> position = EventSort::positionIn(m_list->span(), event);
    if (!position)
        return std::nullopt;
    return rowOfPosition(*position);
}

QString EventTableModel::userLabel(const ESEvent& event) const
{
    // Packs both ids into one key, the first in the upper 32 bits: auid 501 with euid 0 gives 501
    // * 2^32 = 2151778615296. The cast has to come before the shift, or the upper half would have
    // no room.
    const std::uint64_t key = (static_cast<std::uint64_t>(event.process->auid) << 32) | event.process->euid;
    auto found = m_userLabels.find(key);
    if (found == m_userLabels.end())
        found = m_userLabels.emplace(key, ItemText::line(event.userLabel(*m_users))).first;
    return found->second;
}

namespace {

// The cell's plain text. Text taken from the event goes through ItemText::line, while pids are
// used as they are. The switch has no default, so the final return serves values outside the enum.
QVariant displayText(const ESEvent& event, EventCell cell, const std::function<QString(TimePoint)>& time,
    const std::function<QString(const ESEvent&)>& user)
{
    switch (cell) {
    case EventCell::time:
        return time(event.time);
    case EventCell::event:
        return ItemText::line(event.typeTitle());
    case EventCell::user:
        return user(event);
    case EventCell::process:
        return ItemText::line(event.processName());
    case EventCell::pid:
        return QString::fromStdString(event.process->pidText()); // sorted by pidValue
    case EventCell::result:
    case EventCell::outcome:
        // success is optional: comparing it with false holds for a recorded failure but not for a
        // missing outcome. Successes and failures without a reason therefore have empty text, and
        // OutcomeRole alone carries their result.
        if (event.success == false && event.failureReason)
            return ItemText::line(*event.failureReason);
        return QString();
    case EventCell::details:
    case EventCell::path:
        return ItemText::line(event.detail);
    case EventCell::operation:
        return ItemText::line(event.typeTitle());
    case EventCell::account:
        return event.username ? ItemText::line(*event.username) : user(event);
    case EventCell::target:
        if (event.targetUser)
            return ItemText::line(*event.targetUser);
        // An event with neither a target user nor this field gets an empty cell.
        return ItemText::line(event.field("Identity").value_or(std::string_view()));
    case EventCell::source:
        return event.address ? ItemText::line(*event.address) : QString();
    case EventCell::actor:
        return ItemText::line(event.instigator ? event.instigator->name() : event.processName());
    case EventCell::subjectActor:
        return ItemText::line(event.actorName());
    case EventCell::subjectPID:
        return QString::fromStdString(LiveRows::subjectProcess(event).pidText());
    }
    return {};
}

} // namespace

QVariant EventTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects foreign, out-of-range and child indexes, so the column can index m_columns below
    // without another check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ESEvent* found = event(index.row());
    if (!found)
        return {};
    return cellData(*found, m_columns[static_cast<std::size_t>(index.column())].cell, role, m_formatTime,
        [this](const ESEvent& e) { return userLabel(e); });
}

// An invalid QVariant means that the role does not apply to this cell or event, which readers must
// keep apart from false or zero. MonospacedRole is different: it answers true or false for every
// cell.
QVariant EventTableModel::cellData(const ESEvent& e, EventCell cell, int role,
    const std::function<QString(TimePoint)>& time, const std::function<QString(const ESEvent&)>& user)
{
    switch (role) {
    case Qt::DisplayRole:
        return displayText(e, cell, time, user);
    case Qt::ToolTipRole:
        switch (cell) {
        case EventCell::event:
            return ItemText::line(ESCatalog::shared().summary(e.type));
        case EventCell::process:
            return ItemText::line(e.process->path);
        case EventCell::details:
        case EventCell::path:
            // An empty detail gives an invalid value rather than an empty string, so there is no
            // tooltip to show.
            return e.detail.empty() ? QVariant() : QVariant(ItemText::line(e.detail));
        case EventCell::actor:
            return ItemText::line(e.instigator ? e.instigator->path : e.process->path);
        case EventCell::subjectActor:
            return ItemText::line(LiveRows::subjectProcess(e).path);
        case EventCell::user:
        case EventCell::account:
        case EventCell::target:
            // These columns are narrow: the whole text on hover.
            return displayText(e, cell, time, user);
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
    case EventIDRole:
        return QVariant::fromValue<qint64>(raw(e.id));
    case CellRole:
        return static_cast<int>(cell);
    case CategoryRole:
        return cell == EventCell::event ? QVariant(static_cast<int>(e.category())) : QVariant();
    case SignerRole: {
        if (cell != EventCell::process && cell != EventCell::subjectActor)
            return {};
        const SignerKind signer
            = cell == EventCell::subjectActor ? LiveRows::subjectProcess(e).signer() : e.process->signer();
        // A signer that does not count as untrusted is left out, so the presence of a value is
        // itself the signal to mark the cell.
        return isUntrusted(signer) ? QVariant(static_cast<int>(signer)) : QVariant();
    }
    case OutcomeRole:
        // This tests whether an outcome exists, not whether it was a success: a failed event
        // yields a QVariant holding false, an event without an outcome an invalid one.
        return isOutcome(cell) && e.success ? QVariant(*e.success) : QVariant();
    case FailureReasonRole:
        if (isOutcome(cell) && e.success == false && e.failureReason)
            return ItemText::line(*e.failureReason);
        return {};
    case MonospacedRole:
        return cell == EventCell::time || cell == EventCell::pid || cell == EventCell::subjectPID
            || cell == EventCell::details || cell == EventCell::path || cell == EventCell::source;
    case SuspiciousRole:
        if (cell != EventCell::path)
            return {};
        // One matching path is enough, and the scan stops there.
        return std::any_of(e.paths.begin(), e.paths.end(),
            [](const SharedText& path) { return Detections::suspiciousLocation(path).has_value(); });
    default:
        return {};
    }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row numbers start at 1 and belong to the row, not the event, so they stay in sequence after
    // a sort.
    if (orientation == Qt::Vertical)
        return section + 1;
    return columnHeader(std::span<const EventColumn>(m_columns), section, orientation, role);
}

void EventTableModel::sort(int column, Qt::SortOrder order)
{
    // This must come first, since the code below indexes m_columns and dereferences the optional
    // sort key.
    if (!isSortableColumn(std::span<const EventColumn>(m_columns), column))
        return;
    const EventSort::Column leading{
        static_cast<EventSort::Key>(*m_columns[static_cast<std::size_t>(column)].sortKey),
        order == Qt::DescendingOrder};
    setSortOrder(EventSort::leading(m_order, leading));
}

void EventTableModel::setList(EventListPtr list)
{
    // Stops an older sort from delivering its rows over the list set here.
    m_sort.cancel();
    // A null or empty list has nothing to sort and takes the direct path even under an order that
    // needs a permutation.
    if (EventSort::plan(m_order) == EventSort::Plan::permutation && list && !list->empty()) {
        startSort(std::move(list));
        return;
    }
    beginResetModel();
    m_list = std::move(list);
    m_reversed = EventSort::plan(m_order) == EventSort::Plan::descending;
    m_permutation.clear();
    m_inverse.clear();
    m_userLabels.clear();
    endResetModel();
    // The sort cancelled above may have left the busy state on. Ending it before the signal lets
    // listeners of rowsRebuilt find isSorting() false.
    setSorting(false);
    emit rowsRebuilt();
}

std::optional<EventTableModel::Presorted> EventTableModel::presort(EventListPtr list,
    std::vector<EventSort::Column> order, const UserResolver& users, const std::atomic<bool>* cancelled,
    unsigned workers)
{
    Presorted sorted{std::move(list), std::move(order), {}, {}};
    // For plans without a permutation both vectors stay empty, and setPresorted derives the
    // direction from the order.
    if (sorted.list && !sorted.list->empty()
        && EventSort::plan(sorted.order) == EventSort::Plan::permutation) {
        std::optional<std::vector<std::uint32_t>> permutation
            = EventSort::permutation(sorted.list->span(), sorted.order, users, cancelled, workers);
        if (!permutation)
            return std::nullopt;
        sorted.permutation = std::move(*permutation);
        sorted.inverse = EventSort::inverse(sorted.permutation);
    }
    // Catches a cancellation after the sort, and on the path that sorted nothing. Relaxed order is
    // enough because the flag publishes no other data.
    if (cancelled && cancelled->load(std::memory_order_relaxed))
        return std::nullopt;
    return sorted;
}

void EventTableModel::setPresorted(Presorted sorted)
{
    const bool needsPermutation
        = EventSort::plan(m_order) == EventSort::Plan::permutation && sorted.list && !sorted.list->empty();
    // The order may have changed while presort() ran. The size test covers a permutation that does
    // not fit its list, such as an empty one for 1000 events, which would send row lookups out of
    // bounds.
    if (sorted.order != m_order || (needsPermutation && sorted.permutation.size() != sorted.list->size())) {
        setList(std::move(sorted.list));
        return;
    }
    m_sort.cancel();
    beginResetModel();
    m_list = std::move(sorted.list);
    m_reversed = EventSort::plan(m_order) == EventSort::Plan::descending;
    m_permutation = std::move(sorted.permutation);
    m_inverse = std::move(sorted.inverse);
    m_userLabels.clear();
    endResetModel();
    setSorting(false);
    emit rowsRebuilt();
}

void EventTableModel::setSortOrder(std::vector<EventSort::Column> order)
{
    m_order = std::move(order);
    m_sort.cancel();
    if (!m_list || m_list->empty() || EventSort::plan(m_order) != EventSort::Plan::permutation) {
        // Passing m_list itself makes apply() take its reordering path, which also works for a
        // null or empty list.
        apply(Order{m_list, EventSort::plan(m_order) == EventSort::Plan::descending, {}, {}});
        setSorting(false);
        return;
    }
    startSort(m_list);
}

void EventTableModel::startSort(EventListPtr list)
{
    // Set before the job starts; the current rows stay on display until apply() runs.
    setSorting(true);
    // Runs on a worker; reads only the list it holds and the resolver.
    m_sort.start(
        [list = std::move(list), order = m_order, users = m_users, workers = m_workers](
            const CancelToken& cancel) -> std::optional<Order> {
            std::optional<std::vector<std::uint32_t>> permutation
                = EventSort::permutation(list->span(), order, *users, cancel.flag(), workers);
            if (!permutation)
                return std::nullopt;
            // The permutation already includes the direction, so reversed stays false. The inverse
            // is computed here too, leaving apply() only vectors to move.
            Order result{list, false, std::move(*permutation), {}};
            result.inverse = EventSort::inverse(result.permutation);
            return result;
        },
        [this](Order result) {
            apply(std::move(result));
            setSorting(false);
        });
}

void EventTableModel::apply(Order order)
{
    // Compares pointers, not contents: an equal list held in another object still resets the
    // model.
    if (order.list != m_list) {
        beginResetModel();
        m_list = std::move(order.list);
        m_reversed = order.reversed;
        m_permutation = std::move(order.permutation);
        m_inverse = std::move(order.inverse);
        m_userLabels.clear();
        endResetModel();
        emit rowsRebuilt();
        return;
    }
    // The same list in another order: persistent indexes (the selection,
    // the current cell) follow their events, moved here.
    //
    // The hint is not VerticalSortHint on purpose: with it, a view's
    // vertical header walks every one of its sections (a million rows: tens
    // of milliseconds on the GUI thread) to keep hidden or resized rows,
    // which these tables never have. With HorizontalSortHint the vertical
    // header skips that walk; the row count and the columns are unchanged.
    constexpr auto kHint = QAbstractItemModel::HorizontalSortHint;
    emit layoutAboutToBeChanged({}, kHint);
    // Read after the signal above, because views and selection models may create persistent
    // indexes while handling it.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> positions;
    positions.reserve(static_cast<std::size_t>(before.size()));
    // Positions must be taken under the old order, before the members change, and turned into rows
    // under the new one. Of 4 events in store order, row 1 is position 1; after reversal it is row
    // 4 - 1 - 1 = 2.
    for (const QModelIndex& index : before)
        positions.push_back(positionOf(index.row()));
    m_reversed = order.reversed;
    m_permutation = std::move(order.permutation);
    m_inverse = std::move(order.inverse);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfPosition(positions[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, kHint);
    emit rowsRebuilt();
}

void EventTableModel::setSorting(bool sorting)
{
    // Done before the early return, so a sort restarted while another is running also clears the
    // old failure.
    if (sorting)
        m_sortFailure.clear();
    if (m_sorting == sorting)
        return;
    m_sorting = sorting;
    emit isSortingChanged();
}

// The failure text is stored before the signal, so a listener can read sortFailure() at once.
void EventTableModel::sortFailed(const JobFailure& failure)
{
    // The rows stay in the order they had; the busy state ends.
    m_sortFailure = failure.sentence(QStringLiteral("sort the events"));
    m_sorting = false;
    emit isSortingChanged();
}
