// The item models of the screens, each under QAbstractItemModelTester from
// before its first data: the sample loaded into a real store feeds them, then
// each is narrowed, reordered and emptied the way its screen does.

#include "ES/UserResolver.h"
#include "Items/AlertTableModel.h"
#include "Items/CaptureSourcesModel.h"
#include "Items/FindingsModel.h"
#include "Items/ItemColumn.h"
#include "Items/LiveEventModel.h"
#include "Items/ProcessesModel.h"
#include "Items/ReferenceModels.h"
#include "Live/LiveMonitor.h"
#include "Store/EventStore.h"

#include "../support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Tester = QAbstractItemModelTester;
// Fatal ends the run at the first broken rule of the model interface, so the failure is seen at
// the signal or call that caused it and not as a mere warning in the log.
constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// The models' results arrive through the event loop, which turns between polls.
bool settles(const std::function<bool()>& condition)
{
    // The minute is a limit, not a delay: the wait ends at the first poll that finds the condition
    // true, and gives false when the time is up.
    return waitUntil(condition, std::chrono::minutes(1), [] { QTest::qWait(5); });
}

// One store with the sample loaded, shared by the cases: loading it is the slow part.
EventStore& sampleStore()
{
    // Built at the first call and then kept until the process ends: the static is a pointer, so no
    // destructor runs after main(). The cases only read from the store, since whatever one of them
    // changed the later ones would see.
    static EventStore* store = [] {
        auto* s = new EventStore;
        s->openSample();
        // ASSERT_TRUE cannot be used in a lambda that returns a value. A load that does not settle
        // is therefore recorded as a failure here, and the store is still handed out.
        EXPECT_TRUE(settles([s] { return !s->isBusy() && !s->isFiltering(); }));
        return s;
    }();
    return *store;
}

TEST(ItemModels, FindingsNarrowReorderAndEmpty)
{
    FindingsModel model;
    // Declared after the model it watches, the tester is destroyed before it.
    Tester tester(&model, kFatal);
    const auto analysis = sampleStore().analysis();
    ASSERT_FALSE(analysis->findings.empty());

    const FindingsModel::Query everything;
    // setQuery() only sets the work going. The rows may be read once isUpdating() is false, which
    // is why a wait follows the queries in these tests.
    model.setQuery(analysis, everything);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    const int all = model.rowCount();
    EXPECT_GT(all, 0);
    // Headers and cells come from the column table.
    const auto columns = FindingsModel::columns();
    ASSERT_EQ(model.columnCount(), static_cast<int>(columns.size()));
    const Finding* first = model.finding(0);
    ASSERT_NE(first, nullptr);
    for (int column = 0; column < model.columnCount(); ++column) {
        const auto& entry = columns[static_cast<std::size_t>(column)];
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(entry.title));
        EXPECT_EQ(model.index(0, column).data(), entry.display(*first));
        // A cell has a tooltip exactly when its column's entry has a function for one; otherwise
        // the role must give an invalid value, not an empty string.
        EXPECT_EQ(model.index(0, column).data(Qt::ToolTipRole).isValid(), entry.toolTip != nullptr);
    }

    FindingsModel::Query high;
    high.minimum = Severity::high;
    model.setQuery(analysis, high);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    // Strictly fewer rows, so the sample has to contain listed findings below high; without them a
    // filter that did nothing would pass the loop below.
    EXPECT_LT(model.rowCount(), all);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_GE(model.index(row, 0).data(FindingsModel::SeverityRole).toInt(), raw(Severity::high));

    // The filter stays and only the order changes, so rows may move but none may come or go, while
    // the tester follows the change of a filled model.
    FindingsModel::Query reordered = high;
    reordered.order = promoteSortKey(reordered.order, FindingsModel::rule, false);
    const int before = model.rowCount();
    model.setQuery(analysis, reordered);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    EXPECT_EQ(model.rowCount(), before);

    FindingsModel::Query none;
    none.search = "no finding says this";
    model.setQuery(analysis, none);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    EXPECT_EQ(model.rowCount(), 0);
}

// A header click names a column by its position; the query sorts by the
// key that column's row names, which need not be its position: a column
// inserted before others moves their positions, not their keys.
struct SortKeyCase {
    std::string_view name;
    SortOrder clicked; // columns by position
    SortOrder keys; // what the query sorts by
};

// Position and sort key differ in all columns: position 0 has key 7, position 1 has key 0,
// position 2 has none and position 3 has key 2. Code that mixes up the two numbers therefore
// cannot pass by luck.
const ItemColumn<int> kShiftedColumns[] = {
    {"Inserted", 10, 10, 7, CellStyle::plain, [](const int&) { return QVariant(); }},
    {"Time", 10, 10, 0, CellStyle::plain, [](const int&) { return QVariant(); }},
    {"Code", 10, 10, std::nullopt, CellStyle::plain, [](const int&) { return QVariant(); }},
    {"Rule", 10, 10, 2, CellStyle::plain, [](const int&) { return QVariant(); }},
};

// In the second case clicks on 3, 1 and 0 become the keys 2, 0 and 7, each with its own direction.
// In the third, position 2 has no key, and 4 and -1 lie outside the four columns, so only position
// 3 is left, as key 2.
const SortKeyCase kSortKeyCases[] = {
    {"ColumnSortsByItsRowsKey", {{1, false}}, {{0, false}}},
    {"KeysFollowInTheirOrder", {{3, true}, {1, false}, {0, true}}, {{2, true}, {0, false}, {7, true}}},
    {"UnsortableAndOutOfRangeColumnsAreLeftOut", {{2, true}, {4, true}, {-1, true}, {3, false}},
        {{2, false}}},
};

class ColumnSortKeys : public testing::TestWithParam<SortKeyCase> { };

TEST_P(ColumnSortKeys, TheQuerySortsByTheColumnsKeys)
{
    const SortKeyCase& c = GetParam();
    const std::span<const ItemColumn<int>> columns(kShiftedColumns);
    EXPECT_EQ(sortKeysOf(columns, c.clicked), c.keys);
    // Now the way back, from keys to positions. Clicks without a key were lost on the way there,
    // so the result is compared with the clicks that isSortableColumn() accepts: from 2, 4, -1 and
    // 3 only 3 remains.
    SortOrder sortable;
    for (const SortKey& key : c.clicked) {
        if (isSortableColumn(columns, key.column))
            sortable.push_back(key);
    }
    EXPECT_EQ(columnsOf(columns, c.keys), sortable);
}

INSTANTIATE_TEST_SUITE_P(ItemColumn, ColumnSortKeys, testing::ValuesIn(kSortKeyCases),
    [](const auto& info) { return std::string(info.param.name); });

// Every sortable column of the findings table lists the findings as the
// query's sort by that column's own key does, both ways.
TEST(ItemModels, FindingsSortByTheClickedColumnsKey)
{
    FindingsModel model;
    Tester tester(&model, kFatal);
    const auto analysis = sampleStore().analysis();
    const auto columns = FindingsModel::columns();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (!columns[column].sortKey)
            continue;
        for (const bool ascending : {true, false}) {
            FindingsModel::Query query;
            query.minimum = Severity::info;
            // The promotion is done twice: here the model's order takes the column's position, and
            // further down the query's order takes that column's key. Rows that tie on the
            // promoted key are ordered by the default keys behind it, so the two sides can be
            // relied on to agree only while both defaults mean the same columns.
            query.order = promoteSortKey(query.order, static_cast<int>(column), ascending);
            model.setQuery(analysis, query);
            ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
            // The expected rows are made without the model, with the same minimum and no search
            // text. They are indexes into the findings, which sortRows() then puts in order.
            std::vector<std::uint32_t> want = FindingsQuery::rows(analysis->findings, query.minimum, "");
            SortOrder keys = FindingsQuery::defaultOrder();
            keys = promoteSortKey(keys, *columns[column].sortKey, ascending);
            FindingsQuery::sortRows(analysis->findings, want, keys);
            ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), want.size()) << columns[column].title;
            // Addresses are compared, not contents: the model must point into the findings of the
            // analysis it was given, and two equal findings in swapped places would still be
            // noticed.
            for (std::size_t row = 0; row < want.size(); ++row)
                ASSERT_EQ(model.finding(static_cast<int>(row)), &analysis->findings[want[row]])
                    << columns[column].title << (ascending ? " ascending, row " : " descending, row ") << row;
        }
    }
}

TEST(ItemModels, ProcessTreeAndListFollowOneQuery)
{
    ProcessesModel model;
    // Tree and list are two item models fed by one query, so each gets a tester of its own.
    Tester tree(&model.tree(), kFatal);
    Tester list(&model.list(), kFatal);
    const auto analysis = sampleStore().analysis();

    const ProcessesModel::Query everything;
    model.setQuery(analysis, everything);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    EXPECT_GT(model.tree().rowCount(), 0);
    // The list has one row for each process. The tree's rowCount() counts only the top level, so
    // no exact number is expected of it above.
    EXPECT_EQ(static_cast<std::size_t>(model.list().rowCount()), analysis->processes.size());

    ProcessesModel::Query rootOnly;
    rootOnly.filter.rootOnly = true;
    // The order is changed in the same query as the filter, so both have to take effect in one
    // update.
    rootOnly.order = promoteSortKey(rootOnly.order, ProcessListModel::image, true);
    model.setQuery(analysis, rootOnly);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    // With no rows the loop below would check nothing, and with all rows the filter would have
    // done nothing; the sample needs processes of root and of other users.
    EXPECT_GT(model.list().rowCount(), 0);
    EXPECT_LT(static_cast<std::size_t>(model.list().rowCount()), analysis->processes.size());
    for (int row = 0; row < model.list().rowCount(); ++row)
        EXPECT_EQ(model.list().index(row, 0).data(ProcessRoles::EuidRole).toUInt(), 0u);

    ProcessesModel::Query none;
    none.filter.search = "no process is called this";
    model.setQuery(analysis, none);
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    EXPECT_EQ(model.tree().rowCount(), 0);
    EXPECT_EQ(model.list().rowCount(), 0);
}

// Keys typed faster than the worker: each query supersedes the one before,
// only the last one's rows arrive, once, and a list that is not shown takes
// them when it is.
TEST(ItemModels, ProcessQueriesTheNewestWinsAndAHiddenListCatchesUp)
{
    ProcessesModel model;
    Tester tree(&model.tree(), kFatal);
    Tester list(&model.list(), kFatal);
    const auto analysis = sampleStore().analysis();
    // Hidden before the first query, so the list model has no rows at any time until it is shown.
    model.setListShown(false);
    int updates = 0;
    QObject::connect(&model, &ProcessesModel::updated, [&] { ++updates; });
    QStringList failures;
    QObject::connect(&model, &ProcessesModel::failed, [&](const QString& sentence) { failures << sentence; });

    ProcessesModel::Query query;
    // The loop does not return to the event loop, so no result can be delivered between two
    // queries. All four are set before the first could arrive, and the three earlier ones must end
    // without an update or a failure.
    for (const char* typed : {"n", "no", "no process", "launchd"}) {
        query.filter.search = typed;
        model.setQuery(analysis, query);
    }
    EXPECT_TRUE(model.isUpdating());
    ASSERT_TRUE(settles([&] { return !model.isUpdating(); }));
    QTest::qWait(20); // an older query's end, had it been posted, would have come by now
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(failures.isEmpty());

    // The query still holds the last text typed, so this is the result the model should arrive at,
    // worked out directly. The query's order names columns, while listRows() wants sort keys,
    // hence the conversion.
    const std::vector<std::uint32_t> want = ProcessQuery::listRows(
        analysis->processes, query.filter, sortKeysOf(ProcessListModel::columns(), query.order));
    ASSERT_FALSE(want.empty());
    // The size of the result is known although the list model itself is still empty, so a count
    // can be shown without filling the list.
    EXPECT_EQ(model.listRowCount(), want.size());
    EXPECT_EQ(model.list().rowCount(), 0); // not shown: nothing reset yet
    const ProcessQuery::Forest& forest = model.tree().forest();
    EXPECT_EQ(forest.items.size(),
        ProcessQuery::forest(analysis->processes, analysis->processTree, query.filter).items.size());
    // The search opens every branch of this small tree.
    std::size_t parents = 0;
    // Each item that has children counts as one branch, and the tree must name exactly that many
    // indexes to open.
    for (const ProcessQuery::TreeItem& item : forest.items)
        parents += item.children.empty() ? 0 : 1;
    EXPECT_GT(parents, 0u);
    EXPECT_EQ(static_cast<std::size_t>(model.tree().openedIndexes().size()), parents);

    // No wait follows: the rows are already worked out, so the list must be filled when this call
    // returns. The count of updates staying at 1 shows that no new query was run for it.
    model.setListShown(true);
    ASSERT_EQ(static_cast<std::size_t>(model.list().rowCount()), want.size());
    // The nodes must be the analysis's own, in the order worked out above, so their addresses are
    // compared.
    for (std::size_t row = 0; row < want.size(); ++row)
        EXPECT_EQ(model.list().node(static_cast<int>(row)), &analysis->processes[want[row]]);
    EXPECT_EQ(updates, 1);
}

TEST(ItemModels, AlertsListEveryAlertOrTheNewOnes)
{
    AlertTableModel model;
    Tester tester(&model, kFatal);
    std::vector<MonitorAlert> alerts(3);
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        alerts[i].id = randomUuid();
        alerts[i].rule = "Rule " + std::to_string(i);
        alerts[i].severityRaw = static_cast<std::int64_t>(i) + 2;
        alerts[i].user = "—";
    }
    // Only the middle alert is acknowledged. With false all three are listed; with true two
    // remain, and the acknowledged one must report row -1 although its id was found a moment
    // before.
    alerts[1].acknowledged = true;
    model.setAlerts(alerts, false);
    EXPECT_EQ(model.rowCount(), 3);
    // Only its presence is asked for, not a certain row, so the test does not depend on how the
    // model orders alerts.
    EXPECT_GE(model.rowOf(alerts[1].id), 0);
    model.setAlerts(alerts, true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowOf(alerts[1].id), -1);
    model.setAlerts({}, false);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ItemModels, SourcesListTheStoresCaptures)
{
    CaptureSourcesModel model;
    Tester tester(&model, kFatal);
    const std::vector<CaptureSource>& sources = sampleStore().sources();
    ASSERT_EQ(sources.size(), 1u);
    model.setSources(sources);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowOf(sources.front().id), 0);
    EXPECT_FALSE(model.index(0, CaptureSourcesModel::file).data().toString().isEmpty());
    // An emptied model has to forget its ids too: the lookup that gave row 0 must now give -1, not
    // the old row.
    model.setSources({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.rowOf(sources.front().id), -1);
}

TEST(ItemModels, ReferenceTablesNarrowBySearch)
{
    EventTypesModel types;
    EventRulesModel eventRules;
    CommandRulesModel commandRules;
    Tester typesTester(&types, kFatal);
    Tester eventRulesTester(&eventRules, kFatal);
    Tester commandRulesTester(&commandRules, kFatal);

    // The tables are filled from the start, without a call to set them. This number is the size of
    // the built-in rule list and has to follow when a rule is added or removed, here and in the
    // check after the search.
    EXPECT_EQ(eventRules.rowCount(), 30);
    EXPECT_GT(types.rowCount(), 0);
    EXPECT_GT(commandRules.rowCount(), 0);
    const int allTypes = types.rowCount();
    const int allCommands = commandRules.rowCount();

    types.setSearch(QStringLiteral("ssh"));
    eventRules.setSearch(QStringLiteral("ssh"));
    commandRules.setSearch(QStringLiteral("ssh"));
    // For types and event rules the search must leave something and drop something. Command rules
    // need only get fewer, so no match at all is accepted for them.
    EXPECT_GT(types.rowCount(), 0);
    EXPECT_LT(types.rowCount(), allTypes);
    EXPECT_GT(eventRules.rowCount(), 0);
    EXPECT_LT(eventRules.rowCount(), 30);
    EXPECT_LT(commandRules.rowCount(), allCommands);

    // Support and analysis arrive while the search is still narrowing the table. Once the search
    // is cleared all types must be back, so naming "exec" as the only supported type hides no row.
    types.setSupported({QStringLiteral("exec")});
    types.setAnalysis(sampleStore().analysis());
    types.setSearch(QString());
    EXPECT_EQ(types.rowCount(), allTypes);
    eventRules.setSearch(QStringLiteral("no rule says this"));
    commandRules.setSearch(QStringLiteral("no rule says this"));
    EXPECT_EQ(eventRules.rowCount(), 0);
    EXPECT_EQ(commandRules.rowCount(), 0);
}

TEST(ItemModels, LiveRowsResetAndMoveOn)
{
    LiveEventModel model;
    Tester tester(&model, kFatal);
    const UserResolver& users = UserResolver::shared();
    model.setUserResolver(users);
    const EventListPtr events = sampleStore().events();
    // The second buffer below reaches up to position 100, and its iterators must stay within the
    // list.
    ASSERT_GT(events->size(), 100u);

    // Two buffers of one capture: the first 60 events, then events 20 to 100.
    auto buffer = [&](std::size_t from, std::size_t to) {
        auto live = std::make_shared<LiveEvents>();
        live->list.assign(events->events.begin() + static_cast<std::ptrdiff_t>(from),
            events->events.begin() + static_cast<std::ptrdiff_t>(to));
        return LiveEventsPtr(std::move(live));
    };
    const LiveRows::Filter filter("", false, users);
    const LiveEventsPtr first = buffer(0, 60);
    model.reset(first, LiveRows::rows(first->span(), filter));
    EXPECT_EQ(model.rowCount(), 60);
    EXPECT_EQ(model.event(0), first->list.back()); // newest first

    // The update is worked out from the rows on show, the id of the newest event seen so far and
    // the new buffer. The filter let all 60 events through before, so the 20 oldest rows should
    // leave and 40 newer ones come in on top, which makes 80.
    const LiveEventsPtr second = buffer(20, 100);
    const LiveRows::Update update
        = LiveRows::update(model.rows(), first->list.back()->id, second->span(), filter);
    model.update(second, update);
    // Moving on step by step must end in the same rows as building them afresh from the second
    // buffer; a row left over or added twice would show here.
    EXPECT_EQ(model.rows(), LiveRows::rows(second->span(), filter));
    EXPECT_EQ(model.rowOf(second->list.back()->id), std::optional<int>(0));

    model.reset({}, {});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
