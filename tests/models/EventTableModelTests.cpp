/*
 * Drives an event table model through Qt's item model interface and checks its row order, its
 * signals and the text and role values of its cells. Some tests run on the sample loaded by a real
 * store, others on small lists built by hand, where a vector owns the events and the list points
 * into it. Sorts by process id, user, details or process finish later than the call that starts
 * them, so a test starts one, then runs the event loop until the model stops reporting that it is
 * sorting. Each model has a Qt model tester attached before its first list, and in fatal mode that
 * tester ends the program on a broken index or signal.
 */
#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace {

// Polls on the calling thread. QTest::qWait processes events between checks, so results posted to
// this thread can arrive, which a plain sleep would block. A condition that already holds returns
// without any wait.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    // Evaluated once more, so a condition that comes true just as the deadline passes still
    // counts. It may therefore run again after it has held, and must have no side effects.
    return condition();
}

// Lets the tests name a column by its cell instead of its position, so they survive a change in
// the column order. The first match wins.
int columnOf(const EventTableModel& model, EventCell cell)
{
    for (std::size_t i = 0; i < model.columns().size(); ++i)
        if (model.columns()[i].cell == cell)
            return static_cast<int>(i);
    // Qt's usual number for no column, as in an invalid index.
    return -1;
}

// The real store with the sample loaded, and a model with its tester
// attached before any data.
class EventTableModelTest : public ::testing::Test {
protected:
    // A failed assertion in here makes GoogleTest skip the test body, so the tests can rely on a
    // loaded, filtered list.
    void SetUp() override
    {
        m_model.setSortWorkers(2);
        store.openSample();
        // Both flags must be down before filtered() is read: loading and filtering are separate
        // steps, and the list is wanted after both.
        ASSERT_TRUE(waitUntil([this] { return !store.isBusy() && !store.isFiltering(); }));
        // Guards the tests below: one of them takes row 57, and others call front() and back(),
        // which need a list that isn't empty.
        ASSERT_GT(store.filtered()->size(), 100u);
    }

    // ASSERT_TRUE returns from this helper alone. On a timeout the test is marked as failed, but
    // the caller goes on with its next statement.
    void waitSorted()
    {
        ASSERT_TRUE(waitUntil([this] { return !m_model.isSorting(); }));
    }

    // The order of these members matters. The tester takes the model's address, so it comes after
    // it; destruction runs backwards, so the tester goes first, then the model, then the store
    // whose list and users the model was given.
    EventStore store;
    EventTableModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The list comes in time order, so ascending time is the list as it stands and descending time is
// the list read from its end. Neither needs a wait: the checks follow each call directly, with no
// event processed in between.
TEST_F(EventTableModelTest, TimeOrdersAreTheListOrItsReverseAtOnce)
{
    // The spy must exist before setList(), since it counts only signals sent after it is made.
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);
    m_model.setList(store.filtered());
    EXPECT_EQ(resets.count(), 1);
    const auto& list = store.filtered()->events;
    ASSERT_EQ(m_model.rowCount(), static_cast<int>(list.size()));
    EXPECT_EQ(m_model.event(0), list.front());
    EXPECT_FALSE(m_model.isSorting());

    QSignalSpy layouts(&m_model, &QAbstractItemModel::layoutChanged);
    m_model.sort(columnOf(m_model, EventCell::time), Qt::DescendingOrder);
    EXPECT_FALSE(m_model.isSorting());
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(m_model.event(0), list.back());
    EXPECT_EQ(m_model.event(m_model.rowCount() - 1), list.front());
    // rowOf() gives an optional row, and an empty one never equals a number, so this also fails if
    // the event isn't found.
    EXPECT_EQ(m_model.rowOf(*list.back()), 0);
}

// A view keeps its selection and current row through persistent indexes. A sort must therefore
// announce a layout change and move those indexes; a reset would drop them.
TEST_F(EventTableModelTest, AWorkerSortIsOneLayoutChangeThatKeepsPersistentRowsOnTheirEvents)
{
    m_model.setList(store.filtered());
    const ESEvent* chosen = m_model.event(57);
    // Held on row 57, column 2. After the sort its row may be different, but it must lead to the
    // same event, and the column must still be 2.
    const QPersistentModelIndex held(m_model.index(57, 2));
    QSignalSpy layouts(&m_model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);

    m_model.sort(columnOf(m_model, EventCell::pid), Qt::AscendingOrder);
    EXPECT_TRUE(m_model.isSorting());
    // No event has been processed since sort(), so the old order must still show here even if a
    // worker is already done.
    EXPECT_EQ(m_model.event(57), chosen) << "the old order stays until the result arrives";
    waitSorted();
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // An invalidated index has row -1, which would make the lookups below meaningless, so the test
    // stops here in that case.
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(m_model.event(held.row()), chosen);
    EXPECT_EQ(held.column(), 2);
    EXPECT_EQ(m_model.rowOf(*chosen), held.row());
    // Compares neighbours with "less or equal" because several events can share one process id.
    for (int row = 1; row < m_model.rowCount(); ++row)
        ASSERT_LE(m_model.event(row - 1)->pidValue(), m_model.event(row)->pidValue());
}

// A sort that fails ends the busy state, keeps the rows in their order and
// says why in words; the next sort clears it.
TEST_F(EventTableModelTest, AFailedSortEndsTheBusyStateAndSaysWhy)
{
    // Both lookups throw, so reading a user name fails whichever of the two the sort calls.
    const UserResolver failing({[](std::uint32_t) -> std::optional<std::string> { throw std::bad_alloc(); },
        [](std::uint32_t) -> std::optional<std::string> { throw std::bad_alloc(); }});
    m_model.setList(store.filtered());
    const ESEvent* first = m_model.event(0);
    m_model.setUserResolver(failing); // read by the sort alone: no row is drawn meanwhile
    QSignalSpy sorting(&m_model, &EventTableModel::isSortingChanged);
    m_model.sort(columnOf(m_model, EventCell::user), Qt::AscendingOrder);
    EXPECT_TRUE(m_model.isSorting());
    waitSorted();
    EXPECT_EQ(m_model.sortFailure(), QStringLiteral("Not enough memory to sort the events"));
    EXPECT_EQ(m_model.event(0), first);
    // One change when the sort starts and one when it fails: a failure has to send the signal too,
    // or a busy indicator bound to it would stay on.
    EXPECT_EQ(sorting.count(), 2);
    // Put back before the next sort, since the failing resolver would throw on any later lookup of
    // a user.
    m_model.setUserResolver(store.users());

    m_model.sort(columnOf(m_model, EventCell::pid), Qt::AscendingOrder);
    // Checked before the wait: the old message goes when a new sort starts, not when it ends. The
    // check after the wait shows that this sort brought no message of its own.
    EXPECT_TRUE(m_model.sortFailure().isEmpty());
    waitSorted();
    EXPECT_TRUE(m_model.sortFailure().isEmpty());
}

// The sort order belongs to the model and outlives the list: setList() is called with no second
// sort(), yet the new rows must end up ordered by details. A late result for the old list must not
// replace them.
TEST_F(EventTableModelTest, ANewListDuringASortWinsAndIsSortedToo)
{
    m_model.setList(store.filtered());
    m_model.sort(columnOf(m_model, EventCell::details), Qt::AscendingOrder);
    // Keeps the old list alive through the filter change. The later comparison is between
    // pointers, and a list still in use can't share its address with a new one.
    const EventListPtr all = store.filtered();
    EventFilter filter;
    filter.types = {"exec"};
    store.setFilter(filter);
    ASSERT_TRUE(waitUntil([this] { return !store.isFiltering(); }));
    ASSERT_NE(store.filtered(), all);
    m_model.setList(store.filtered());
    waitSorted();
    EXPECT_EQ(m_model.list(), store.filtered());
    ASSERT_EQ(m_model.rowCount(), static_cast<int>(store.filtered()->size()));
    for (int row = 1; row < m_model.rowCount(); ++row)
        ASSERT_LE(m_model.event(row - 1)->detail, m_model.event(row)->detail);
}

TEST_F(EventTableModelTest, CellsGiveTheirTextsAndSemanticValues)
{
    m_model.setList(store.filtered());
    const auto& list = store.filtered()->events;
    const auto untrusted = std::find_if(
        list.begin(), list.end(), [](const ESEvent* e) { return isUntrusted(e->process->signer()); });
    const auto failed
        = std::find_if(list.begin(), list.end(), [](const ESEvent* e) { return e->success == false; });
    // Both iterators are dereferenced below, which is undefined for end(), so the sample must hold
    // at least one event of each kind.
    ASSERT_NE(untrusted, list.end());
    ASSERT_NE(failed, list.end());

    const int row = *m_model.rowOf(**untrusted);
    const QModelIndex process = m_model.index(row, columnOf(m_model, EventCell::process));
    EXPECT_EQ(process.data().toString().toStdString(), (*untrusted)->processName());
    EXPECT_EQ(process.data(Qt::ToolTipRole).toString().toStdString(), (*untrusted)->process->path);
    EXPECT_EQ(
        process.data(EventTableModel::SignerRole).toInt(), static_cast<int>((*untrusted)->process->signer()));
    EXPECT_EQ(m_model.index(row, columnOf(m_model, EventCell::pid)).data().toString(),
        QString::number((*untrusted)->pidValue()));
    EXPECT_EQ(m_model.index(row, 0).data(EventTableModel::EventIDRole).toLongLong(), raw((*untrusted)->id));

    const QModelIndex result = m_model.index(*m_model.rowOf(**failed), columnOf(m_model, EventCell::result));
    // Compares whole variants because toBool() also gives false for a missing value; here the
    // false must really be there.
    EXPECT_EQ(result.data(EventTableModel::OutcomeRole), QVariant(false));
    const QModelIndex trusted = m_model.index(0, columnOf(m_model, EventCell::process));
    // The signer role has a value only for untrusted signers. Which kind comes first depends on
    // the sample, so the check applies only if row 0 isn't untrusted.
    if (!isUntrusted(list.front()->process->signer())) {
        EXPECT_FALSE(trusted.data(EventTableModel::SignerRole).isValid());
    }
    EXPECT_EQ(m_model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(m_model.columnCount(), 7);
}

// A file named "\u202Egnp.exe" must not read as "exe.png", and a 10 MB
// string must not be laid out whole on every paint of its row.
TEST(EventTableCells, ShowHiddenCharactersAsEscapesAndLongTextsByBothEnds)
{
    // Sized once, before any address is taken. The list below stores plain pointers to these
    // elements, and growing the vector could move them and leave the pointers dangling.
    auto events = std::make_shared<std::vector<ESEvent>>(2);
    ESEvent& spoofed = (*events)[0];
    spoofed.id = EventID{1};
    spoofed.type = "exec";
    spoofed.process.edit().path = "/tmp/\u202Egnp.exe";
    spoofed.detail = "/Users/a/\u202Egnp.exe\nx";
    spoofed.success = false;
    constexpr char kReason[] = "denied\0by\u2066policy";
    // The length is passed because the text holds a zero byte: built from the pointer alone, the
    // string would end after "denied". The 1 taken off is the terminator that sizeof counts.
    spoofed.failureReason = std::string(kReason, sizeof kReason - 1);
    ESEvent& huge = (*events)[1];
    huge.id = EventID{2};
    huge.time = TimePoint{std::chrono::seconds{1}};
    huge.type = "open";
    // Ten million equal letters between two distinct ends, so the checks can tell whether the
    // start and the end both survive the shortening.
    huge.process.edit().path = "/tmp/" + std::string(10'000'000, 'p') + "END";
    huge.detail = "/Users/alice/" + std::string(10'000'000, 'd') + "/last";
    auto list = std::make_shared<EventList>();
    for (const ESEvent& e : *events)
        list->events.push_back(&e);
    // The snapshot shares ownership of the vector, so the events live as long as the list that
    // points to them.
    list->snapshots.emplace_back(SourceID{1}, events);

    EventTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setList(list);
    const auto text = [&](int row, EventCell cell, int role = Qt::DisplayRole) {
        return model.index(row, columnOf(model, cell)).data(role).toString();
    };
    EXPECT_EQ(text(0, EventCell::process), QStringLiteral("\\u202Egnp.exe"));
    EXPECT_EQ(text(0, EventCell::process, Qt::ToolTipRole), QStringLiteral("/tmp/\\u202Egnp.exe"));
    EXPECT_EQ(text(0, EventCell::details), QStringLiteral("/Users/a/\\u202Egnp.exe\\nx"));
    EXPECT_EQ(text(0, EventCell::details, Qt::ToolTipRole), QStringLiteral("/Users/a/\\u202Egnp.exe\\nx"));
    EXPECT_EQ(text(0, EventCell::result), QStringLiteral("denied\\u0000by\\u2066policy"));
    EXPECT_EQ(text(0, EventCell::result, EventTableModel::FailureReasonRole),
        QStringLiteral("denied\\u0000by\\u2066policy"));

    // Tooltips are held to the same limit as cells. The one character beyond kLineCharacters
    // leaves room for the ellipsis, U+2026, that marks the cut.
    for (const EventCell cell : {EventCell::process, EventCell::details}) {
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            const QString shown = text(1, cell, role);
            EXPECT_LE(shown.size(), ItemText::kLineCharacters + 1) << int(cell) << " " << role;
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << int(cell) << " " << role;
        }
    }
    EXPECT_TRUE(text(1, EventCell::details).startsWith(QStringLiteral("/Users/alice/ddd")));
    EXPECT_TRUE(text(1, EventCell::details).endsWith(QStringLiteral("ddd/last")));
    EXPECT_TRUE(text(1, EventCell::process).endsWith(QStringLiteral("pppEND")));
}

} // namespace

namespace {

// A model over the activity screens' cells, on hand-built events.
class ActivityCellsTest : public ::testing::Test {
protected:
    // Static because it runs in the initialiser of m_model, before the fixture is fully built. The
    // tests use bare column numbers, so the order here matters: 2 is the target, 4 the actor and 5
    // the path. A column with std::nullopt as its key can't be sorted by.
    static std::vector<EventColumn> columns()
    {
        using EventSort::Key;
        return {
            eventColumn("Time", 110, 140, Key::time, EventCell::time),
            eventColumn("User", 60, 90, std::nullopt, EventCell::account),
            eventColumn("Target", 60, 110, std::nullopt, EventCell::target),
            eventColumn("Source", 60, 110, std::nullopt, EventCell::source),
            eventColumn("Process", 80, 120, Key::process, EventCell::actor),
            eventColumn("Path", 240, 520, Key::detail, EventCell::path),
        };
    }

    void SetUp() override
    {
        auto events = std::make_shared<std::vector<ESEvent>>(3);
        const char* actors[] = {"/usr/bin/zsh", "/usr/bin/sudo", "/usr/sbin/sshd"};
        // Needs one entry in actors for each event. The times rise with the index (0, 1 and 2
        // seconds), which puts the list in the time order the model expects of it.
        for (std::size_t i = 0; i < events->size(); ++i) {
            ESEvent& e = (*events)[i];
            e.id = EventID{static_cast<std::int64_t>(i + 1)};
            e.time = TimePoint{std::chrono::seconds{static_cast<std::int64_t>(i)}};
            e.process.edit().path = actors[i];
            e.process.edit().euid = 501;
        }
        // Shown as "ssh" through its instigator, which would sort before
        // "sshd"; its own name "sudo" sorts after it.
        (*events)[1].instigator = ESProcessInfo{};
        (*events)[1].instigator.edit().path = "/usr/bin/ssh";
        (*events)[1].username = "alice";
        (*events)[1].targetUser = "root";
        (*events)[1].address = "203.0.113.7";
        (*events)[0].fields.push_back({"Identity", "com.example.app"});
        (*events)[0].paths = {"/Users/a/Documents/x", "/private/tmp/payload"};
        (*events)[0].detail = "/private/tmp/payload";
        (*events)[2].paths = {"/Users/a/Documents/y"};
        auto list = std::make_shared<EventList>();
        for (const ESEvent& e : *events)
            list->events.push_back(&e);
        list->snapshots.emplace_back(SourceID{1}, events);
        m_list = list;
        m_model.setSortWorkers(2);
    }

    // A cell without a value gives an empty string here, so a test for empty text doesn't tell the
    // two apart.
    QString cell(int row, int column) const { return m_model.index(row, column).data().toString(); }

    EventListPtr m_list;
    EventTableModel m_model{columns()};
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ActivityCellsTest, CellsShowTheirFallbacksAndMarkSuspiciousPaths)
{
    m_model.setList(m_list);
    EXPECT_EQ(cell(1, 1), QStringLiteral("alice"));
    EXPECT_FALSE(cell(0, 1).isEmpty()); // no user name: the process's user label
    EXPECT_EQ(cell(1, 2), QStringLiteral("root"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("com.example.app")); // the "Identity" row
    // This event has neither a target user nor an "Identity" field, so no fallback is left and the
    // cell stays empty.
    EXPECT_EQ(cell(2, 2), QString());
    EXPECT_EQ(cell(1, 3), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("ssh"));
    EXPECT_EQ(m_model.index(1, 4).data(Qt::ToolTipRole).toString(), QStringLiteral("/usr/bin/ssh"));
    // Any of the paths counts, not only the last.
    EXPECT_TRUE(m_model.index(0, 5).data(EventTableModel::SuspiciousRole).toBool());
    EXPECT_FALSE(m_model.index(2, 5).data(EventTableModel::SuspiciousRole).toBool());
    // Row 0 is the suspicious one, yet its actor cell has no value for this role, not even false:
    // the mark belongs to the path cell.
    EXPECT_FALSE(m_model.index(0, 4).data(EventTableModel::SuspiciousRole).isValid());
}

TEST_F(ActivityCellsTest, ColumnsThatDoNotSortLeaveTheOrderAndProcessSortsByTheActingProcess)
{
    m_model.setList(m_list);
    for (int column = 1; column <= 3; ++column) {
        m_model.sort(column, Qt::DescendingOrder);
        EXPECT_FALSE(m_model.isSorting());
        // The model starts with this order, and asking for a column without a key must not touch
        // it, not even its direction.
        EXPECT_EQ(m_model.sortOrder(), (std::vector<EventSort::Column>{{EventSort::Key::time, false}}));
    }
    // By the acting process's name (sshd, sudo, zsh), though the sudo row
    // shows its instigator "ssh".
    m_model.sort(4, Qt::AscendingOrder);
    ASSERT_TRUE(waitUntil([this] { return !m_model.isSorting(); }));
    // The keys zsh, sudo and sshd of events 1, 2 and 3 sort to events 3, 2, 1. Sorting by the
    // shown text would put "ssh" in row 0 instead.
    EXPECT_EQ(cell(0, 4), QStringLiteral("sshd"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("ssh"));
    EXPECT_EQ(cell(2, 4), QStringLiteral("zsh"));
}

TEST_F(ActivityCellsTest, APresortedListIsOneResetAndAStaleOrderIsSortedAgain)
{
    // No list is set yet, so this only records the order that the presorted list will have to
    // match.
    m_model.sort(4, Qt::AscendingOrder);
    auto sorted = EventTableModel::presort(m_list, m_model.sortOrder(), UserResolver::shared(), nullptr, 1);
    ASSERT_TRUE(sorted);
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);
    // The result carries the order it was sorted for. It equals the model's own, so the rows are
    // taken as they are, in one reset and with no further sort.
    m_model.setPresorted(*sorted);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(m_model.isSorting());
    EXPECT_EQ(cell(0, 4), QStringLiteral("sshd"));

    // Sorted for an order the model has left meanwhile: sorted again.
    auto stale = EventTableModel::presort(m_list, {{EventSort::Key::time, true}}, UserResolver::shared());
    m_model.setPresorted(*stale);
    ASSERT_TRUE(waitUntil([this] { return !m_model.isSorting(); }));
    EXPECT_EQ(cell(0, 4), QStringLiteral("sshd"));
    EXPECT_EQ(cell(2, 4), QStringLiteral("zsh"));

    // Set before the call, so presort() must notice it and return nothing instead of a partly
    // sorted list.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(EventTableModel::presort(m_list, m_model.sortOrder(), UserResolver::shared(), &cancelled));
}

} // namespace
