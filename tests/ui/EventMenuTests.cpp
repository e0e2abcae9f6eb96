/*
 * Checks the menu offered for an event and the filter bar above the event list, partly through
 * plain rule functions and partly through widgets and a store supplied by the shell harness. The
 * menu tests build a list with EventContextMenu::items, pass chosen items to
 * EventContextMenu::perform, and then read the store's filter, screen and selection, the clipboard
 * or injected callbacks. The filter tests go from an EventFilter to label, chips or presets, or
 * operate the bar's controls and read the filter back. Table-driven tests keep inputs and wanted
 * results in case arrays. Tests that load a capture must wait until the store is idle before
 * reading its events.
 */
#include "../support/ChangedCapture.h"
#include "Components/EventContextMenu.h"
#include "Components/FilterBar.h"
#include "Components/FilterChip.h"
#include "Components/InspectorText.h"
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "ShellHarness.h"
#include "Style/DisplayFormat.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

using ::testing::ElementsAreArray;

namespace {

using Kind = EventContextMenu::Item::Kind;

// ---- The event menu ----

UserResolver& menuUsers()
{
    // Built on the first call and shared by reference afterwards. Only uid 501 has a name, so 777
    // exercises the fallback to the bare number; the second lookup finds nothing for any id.
    static UserResolver resolver(UserResolver::Lookup{[](std::uint32_t uid) -> std::optional<std::string> {
                                                          if (uid == 501)
                                                              return "wrenfold";
                                                          return std::nullopt;
                                                      },
        [](std::uint32_t) -> std::optional<std::string> { return std::nullopt; }});
    return resolver;
}

// One row of the menu table. The test first resets the event to a common state, so change states
// only what differs in this case.
struct MenuCase {
    const char* name;
    // Changes the sample's exec event whose new image has a node (named audit user, no paths, no arguments).
    std::function<void(ESEvent&)> change;
    // Compared element by element, so the order of the menu is checked as well as its contents.
    std::vector<Kind> want;
    // Null where want has no showUser entry.
    const char* userLabel; // the user item's label, when it is there
};

class EventMenuTest : public ShellHarness, public ::testing::WithParamInterface<MenuCase> {
protected:
    // An exec whose new image is a node of the sample's process tree.
    const ESEvent& execWithNode()
    {
        // The lookup key joins pid and pidversion, so a reused pid does not match another process.
        // The target is tested before it is dereferenced because an event may lack one.
        for (const ESEvent* e : store().events()->events)
            if (e->type == "exec" && e->target
                && store().processIDByKey().contains(ProcessKey{e->target->pid, e->target->pidversion}))
                return *e;
        // ADD_FAILURE records the failure without leaving the function, so a reference must still
        // be returned; front() needs at least one event.
        ADD_FAILURE() << "no exec with a node";
        return *store().events()->events.front();
    }
    // Replaces the disk lookup, so whether an item for revealing a file appears does not depend on
    // the machine running the test.
    static bool existsOnlyTheFile(const std::string& path) { return path == "/Users/wrenfold/there"; }
};

// The block that kinds() places in the middle of each wanted list, whatever the event holds.
const std::vector<Kind> kAlways
    = {Kind::showAround, Kind::separator, Kind::copyJSON, Kind::copyLine, Kind::copySummary};

// Joins head, kAlways and tail in that order. FirstPathMissing, for example, gives 4 + 5 + 1 = 10
// entries, with copyPath last. The head is taken by value because it is extended in place and
// returned.
std::vector<Kind> kinds(std::vector<Kind> head, std::vector<Kind> tail = {})
{
    head.insert(head.end(), kAlways.begin(), kAlways.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Turns the sample exec into an event whose process is not in the tree. Both edits are needed: an
// exec is looked up by its target, so a new process pid alone would leave the target's node in the
// menu.
void noNode(ESEvent& e)
{
    e.type = "open";
    e.process.edit().pid = 99999;
}

// The first row leaves the exec untouched and so gets the two process items; the other rows call
// noNode and lose them.
const MenuCase kMenuCases[] = {
    {"ExecTargetWithNode", [](ESEvent&) {},
        kinds({Kind::showProcessEvents, Kind::showInProcessTree, Kind::showPid, Kind::showType,
            Kind::showUser}),
        "Show Events for User wrenfold"},
    {"NoNodeUnsetAuditUser",
        [](ESEvent& e) {
            noNode(e);
            // An unset audit user removes the user item altogether, unlike an unnamed one.
            e.process.edit().auid = kUnsetID;
        },
        kinds({Kind::showPid, Kind::showType}), nullptr},
    {"UnnamedAuditUser",
        [](ESEvent& e) {
            noNode(e);
            // 777 is a real id without a name, so the item stays and its label shows the number.
            e.process.edit().auid = 777;
        },
        kinds({Kind::showPid, Kind::showType, Kind::showUser}), "Show Events for User 777"},
    {"FirstPathMissing",
        [](ESEvent& e) {
            noNode(e);
            // Only the second path exists, yet no reveal item is wanted: the first path alone
            // decides.
            e.paths = {"/Users/wrenfold/gone", "/Users/wrenfold/there"};
        },
        kinds({Kind::showPid, Kind::showType, Kind::showUser, Kind::showPath}, {Kind::copyPath}),
        "Show Events for User wrenfold"},
    {"FirstPathExistsAndArguments",
        [](ESEvent& e) {
            noNode(e);
            e.paths = {"/Users/wrenfold/there"};
            // The type is "open" here, so the command-line item follows from the arguments being
            // present, not from the event being an exec.
            e.args = {"ls", "-l"};
        },
        kinds({Kind::showPid, Kind::showType, Kind::showUser, Kind::showPath},
            {Kind::copyCommandLine, Kind::copyPath, Kind::reveal}),
        "Show Events for User wrenfold"},
};

TEST_P(EventMenuTest, ListsItsItems)
{
    loadSample();
    // A copy, because the event in the store is const and the case is about to edit it.
    ESEvent event = execWithNode();
    // The common state: a named user, no paths and no arguments. It must be set before change
    // runs, or it would overwrite the case's own edits.
    event.process.edit().auid = 501;
    event.paths.clear();
    event.args.clear();
    GetParam().change(event);
    const auto items = EventContextMenu::items(event, store(), menuUsers(), existsOnlyTheFile);
    std::vector<Kind> got;
    for (const auto& item : items) {
        got.push_back(item.kind);
        // These label checks run only for items that are present; the comparison of kinds after
        // the loop catches a missing or an extra one.
        if (item.kind == Kind::showUser) {
            EXPECT_EQ(item.label, QString::fromUtf8(GetParam().userLabel));
        }
        if (item.kind == Kind::showPid) {
            // The pid item names the event's own process, even for an exec whose first item names
            // the target.
            EXPECT_EQ(item.label, QStringLiteral("Show All Events for PID %1").arg(event.process->pid));
        }
    }
    EXPECT_THAT(got, ElementsAreArray(GetParam().want));
}

// The case name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EventMenu, EventMenuTest, ::testing::ValuesIn(kMenuCases),
    [](const auto& info) { return std::string(info.param.name); });

class EventMenuActions : public ShellHarness { };

// The exec's subject is its new image: the node, the label and the process
// tree hand-off are the target's, not the caller's.
TEST_F(EventMenuActions, AnExecOffersItsNewImagesNodeAndHandsItToTheProcessTree)
{
    loadSample();
    const ESEvent* exec = nullptr;
    for (const ESEvent* e : store().events()->events)
        if (e->type == "exec" && e->target
            && store().processIDByKey().contains(ProcessKey{e->target->pid, e->target->pidversion})) {
            exec = e;
            break;
        }
    // Fatal, since exec is dereferenced from here on.
    ASSERT_NE(exec, nullptr);
    const ProcessNodeID node
        = store().processIDByKey().at(ProcessKey{exec->target->pid, exec->target->pidversion});
    const auto items = EventContextMenu::items(*exec, store(), menuUsers());
    // Fatal as well, because items 0 and 1 are indexed below.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].label,
        QStringLiteral("Show Events for %1 (%2)")
            .arg(QString::fromUtf8(
                exec->target->name().data(), static_cast<qsizetype>(exec->target->name().size())))
            .arg(exec->target->pid));
    EXPECT_EQ(items[0].node, node);

    QSignalSpy handOff(&services().processSelection(), &ProcessSelection::idChanged);
    // Item 1 goes first and item 0 second, so the screen has to change to processes and then to
    // events; neither check can pass on a screen left over from the other.
    EventContextMenu::perform(items[1], store(), services().processSelection());
    EXPECT_EQ(store().screen(), Screen::processes);
    EXPECT_EQ(services().processSelection().id(), raw(node));

    EventContextMenu::perform(items[0], store(), services().processSelection());
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().processID, node);
    EXPECT_TRUE(store().filter().label.has_value());
}

// Each drill-down replaces the whole filter by a fresh one with only its fields.
TEST_F(EventMenuActions, EachDrillDownIsAFreshFilterWithOnlyItsFields)
{
    loadSample();
    // Needs a sample of more than 40 events, since at() throws otherwise. The pid and user are
    // then overwritten to make the expected labels known.
    ESEvent event = *store().events()->events.at(40);
    event.process.edit().pid = 4242;
    event.process.edit().auid = 501;
    event.paths = {"/private/tmp/x"};
    // Holds categories, a result and the untrusted flag, which no drill-down below sets. If
    // perform merged into the current filter instead of replacing it, these would survive and the
    // comparison would fail.
    EventFilter old;
    old.text = "curl";
    old.categories = {ESCategory::file};
    old.result = ResultFilter::failure;
    old.untrustedOnly = true;
    store().setFilter(old);

    // Indexing creates a default filter, so each entry holds only the fields assigned here. The
    // path drill-down searches by text and carries no label.
    std::map<Kind, EventFilter> want;
    want[Kind::showPid].pid = 4242;
    want[Kind::showPid].label = "pid 4242";
    want[Kind::showType].types = {event.type.str()};
    want[Kind::showType].label = std::string(event.typeTitle());
    want[Kind::showUser].user = 501;
    want[Kind::showUser].label = "user wrenfold";
    want[Kind::showPath].text = "/private/tmp/x";
    // The window is symmetric: an event at 16:44 gives 16:39 to 16:49.
    want[Kind::showAround].start = event.time - std::chrono::minutes(5);
    want[Kind::showAround].end = event.time + std::chrono::minutes(5);
    want[Kind::showAround].label
        = (QStringLiteral("\u00b15 min of ") + DisplayFormat::standardTime(event.time)).toStdString();

    const auto items = EventContextMenu::items(event, store(), menuUsers());
    int checked = 0;
    for (const auto& item : items) {
        const auto expected = want.find(item.kind);
        // Items without an expected filter, such as the copies and the separator, are passed over;
        // the count after the loop makes sure the five expected kinds did appear.
        if (expected == want.end())
            continue;
        ++checked;
        // Screen and selection are reset for each item, so a pass shows that this item set them
        // and not the one before.
        store().setScreen(Screen::dashboard);
        store().setSelectedEventID(std::nullopt);
        EventContextMenu::perform(item, store(), services().processSelection());
        EXPECT_EQ(store().filter(), expected->second) << item.label.toStdString();
        EXPECT_EQ(store().screen(), Screen::events);
        if (item.kind == Kind::showAround) {
            EXPECT_EQ(store().selectedEventID(), event.id);
        }
        // Restored so that the next item also starts from a filter it has to replace completely.
        store().setFilter(old);
    }
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(std::find_if(items.begin(), items.end(), [](const auto& i) { return i.kind == Kind::showUser; })
                  ->label,
        QStringLiteral("Show Events for User wrenfold"));
}

TEST_F(EventMenuActions, CopiesGiveTheirTextsAndInvalidUtf8BecomesReplacementCharacters)
{
    ESEvent event;
    event.type = "exec";
    // The bytes ff and fe are never valid in UTF-8, and each becomes one replacement character,
    // hence two in the expected line.
    event.raw = SharedBytes(std::string("{\"path\":\"/bin/\xff\xfe\"}"));
    event.args = {"echo", "a b"};
    event.paths = {"/no/such/file"};
    const auto items = EventContextMenu::items(event, store(), menuUsers());
    std::map<Kind, QString> copied;
    // Each item is performed with callbacks in place of the clipboard and the file browser. The
    // kind is captured by value so the text is filed under its own item. The path does not exist,
    // so a call to the reveal callback is a failure.
    for (const auto& item : items)
        EventContextMenu::perform(item, store(), services().processSelection(),
            {[&copied, kind = item.kind](const QString& text) { copied[kind] = text; },
                [](const QString&) { ADD_FAILURE() << "reveal"; }, {}});
    EXPECT_EQ(copied[Kind::copyLine], QStringLiteral("{\"path\":\"/bin/\ufffd\ufffd\"}"));
    // Arguments are joined by single spaces without quoting, so "a b" looks like two arguments in
    // the copy.
    EXPECT_EQ(copied[Kind::copyCommandLine], QStringLiteral("echo a b"));
    EXPECT_EQ(copied[Kind::copyPath], QStringLiteral("/no/such/file"));
    // Indexing the map yields an empty string for a copy that never happened, so these checks also
    // fail if the callback was not called.
    EXPECT_FALSE(copied[Kind::copySummary].isEmpty());
    EXPECT_FALSE(copied[Kind::copyJSON].isEmpty());
}

TEST_F(EventMenuActions, RevealGoesToTheInjectedBackendOnly)
{
    ESEvent event;
    event.type = "open";
    event.paths = {"/etc/hostname-or-anything"};
    // The predicate accepts any path, so the reveal item is offered whatever the disk holds.
    const auto items
        = EventContextMenu::items(event, store(), menuUsers(), [](const std::string&) { return true; });
    QStringList revealed;
    for (const auto& item : items)
        if (item.kind == Kind::reveal)
            EventContextMenu::perform(item, store(), services().processSelection(),
                {{}, [&revealed](const QString& path) { revealed.append(path); }, {}});
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/etc/hostname-or-anything")});
}

// ---- The filter bar ----

struct LabelCase {
    const char* name;
    std::set<ESCategory> categories;
    std::set<std::string, std::less<>> types;
    const char* want;
};

// Categories are named and come in alphabetical order, while types are only counted: account and
// ipc with one type read "Account, IPC, 1 type(s)". With both sets empty the label is "All
// events".
const LabelCase kLabelCases[] = {
    {"Nothing", {}, {}, "All events"},
    {"TwoCategoriesInRawNameOrder", {ESCategory::ipc, ESCategory::account}, {}, "Account, IPC"},
    {"CategoriesAndOneType", {ESCategory::ipc, ESCategory::account}, {"exec"}, "Account, IPC, 1 type(s)"},
    {"AuthFileTwoTypes", {ESCategory::file, ESCategory::auth}, {"exec", "open"}, "Auth, File, 2 type(s)"},
    {"OnlyTypes", {}, {"exec", "open", "close"}, "3 type(s)"},
};

class CategoryLabel : public ::testing::TestWithParam<LabelCase> { };

TEST_P(CategoryLabel, Reads)
{
    EventFilter filter;
    filter.categories = GetParam().categories;
    filter.types = GetParam().types;
    EXPECT_EQ(FilterBarRules::categoryLabel(filter), QString::fromUtf8(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(FilterBar, CategoryLabel, ::testing::ValuesIn(kLabelCases),
    [](const auto& info) { return std::string(info.param.name); });

// A starting filter with text, category, type, result and label filled in. The ids, user, times
// and untrusted flag keep their defaults, so a test can add them itself.
EventFilter withEverything()
{
    EventFilter filter;
    filter.text = "keep";
    filter.categories = {ESCategory::file};
    filter.types = {"open"};
    filter.result = ResultFilter::success;
    filter.label = "label";
    return filter;
}

TEST(FilterBarPresets, EachReplacesOnlyItsFields)
{
    const auto& presets = FilterBarRules::presets();
    // Fatal, because results and presets are indexed up to 6 below.
    ASSERT_EQ(presets.size(), 7u);
    std::vector<EventFilter> results;
    for (const auto& preset : presets) {
        EventFilter filter = withEverything();
        // The steps run in order on one filter, each changing it in place.
        for (const auto& step : preset.steps)
            step(filter);
        results.push_back(filter);
    }
    EventFilter want = withEverything();
    want.types = {"exec"};
    EXPECT_EQ(results[0], want) << "Process executions keeps the chosen category";
    // Built on the previous expectation: the second preset is the first one plus the untrusted
    // flag.
    want.untrustedOnly = true;
    EXPECT_EQ(results[1], want);
    EXPECT_EQ(presets[1].steps.size(), 2u) << "types, then untrusted: two assignments";
    want = withEverything();
    want.types = {"create", "rename", "unlink", "write", "setmode", "setowner", "deleteextattr", "copyfile",
        "link", "truncate"};
    EXPECT_EQ(results[2], want);
    want = withEverything();
    // The starting category, file, is replaced and not added to.
    want.categories = {ESCategory::auth, ESCategory::account};
    EXPECT_EQ(results[3], want) << "Logins & privilege keeps the types";
    want = withEverything();
    want.types
        = {"btm_launch_item_add", "btm_launch_item_remove", "tcc_modify", "profile_add", "profile_remove"};
    EXPECT_EQ(results[4], want);
    // The expectation of the preset before is reused, since the two differ only in their types.
    want.types = {"get_task", "remote_thread_create", "trace", "signal", "proc_suspend_resume"};
    EXPECT_EQ(results[5], want);
    want = withEverything();
    want.result = ResultFilter::failure;
    EXPECT_EQ(results[6], want);
    EXPECT_EQ(presets[6].title, QStringLiteral("Failures only"));
}

struct ChipCase {
    const char* name;
    std::function<void(EventFilter&)> set;
    // The chip texts in display order; an empty list means that no chip is shown.
    std::vector<QString> want;
};

const ChipCase kChipCases[] = {
    {"None", [](EventFilter&) {}, {}},
    {"LabelAndPidShowOnlyTheLabel",
        [](EventFilter& f) {
            // The label speaks for the pid, so one chip appears and not two.
            f.label = "zsh (pid 12)";
            f.pid = 12;
        },
        {QStringLiteral("zsh (pid 12)")}},
    {"LabelWithOnlyTextShowsNothing",
        [](EventFilter& f) {
            // Text is not among the fields a label covers, so with nothing else set the label has
            // no chip.
            f.label = "x";
            f.text = "curl";
        },
        {}},
    {"FieldsInOrder",
        [](EventFilter& f) {
            f.pid = 7;
            f.user = 501;
            // Given as open, exec but shown as "Exec, Open", since the set sorts its names.
            f.types = {"open", "exec"};
            // A default time point still counts as a set bound, and start and end together make a
            // single chip.
            f.start = TimePoint{};
            f.end = TimePoint{};
        },
        {QStringLiteral("pid 7"), QStringLiteral("user wrenfold"), QStringLiteral("Exec, Open"),
            QStringLiteral("time window")}},
    {"UnsetUserAndProcess",
        [](EventFilter& f) {
            f.processID = ProcessNodeID{3};
            // Without a label the process chip is generic, and an unset user shows a dash instead
            // of a number.
            f.user = kUnsetID;
        },
        {QStringLiteral("process"), QStringLiteral("user \u2014")}},
    {"UnnamedUserAndEmptyIds",
        [](EventFilter& f) {
            f.user = 777;
            // An empty id set still produces a chip: what counts is that a set was given, not how
            // many ids it holds.
            f.eventIDs = std::unordered_set<EventID>{};
        },
        {QStringLiteral("user 777"), QStringLiteral("selected events")}},
};

class FilterChips : public ::testing::TestWithParam<ChipCase> { };

TEST_P(FilterChips, Lists)
{
    EventFilter filter;
    GetParam().set(filter);
    std::vector<QString> texts;
    for (const auto& chip : FilterBarRules::chips(filter, menuUsers()))
        texts.push_back(chip.text);
    EXPECT_THAT(texts, ElementsAreArray(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(FilterBar, FilterChips, ::testing::ValuesIn(kChipCases),
    [](const auto& info) { return std::string(info.param.name); });

class FilterBarTest : public ShellHarness { };

TEST_F(FilterBarTest, RemovingTheLabelChipClearsItsFieldsKeepsTheRestAndRefiltersOnce)
{
    loadSample();
    FilterBar bar(store());
    show(bar, {1000, 60});
    EventFilter filter = withEverything();
    filter.pid = 12;
    filter.user = 501;
    filter.eventIDs = std::unordered_set<EventID>{EventID{1}, EventID{2}};
    filter.start = TimePoint{};
    filter.end = TimePoint{};
    filter.processID = ProcessNodeID{4};
    filter.untrustedOnly = true;
    store().setFilter(filter);
    // The refilter caused by setFilter must finish before the spies are attached, so that they
    // count only what removing the chip causes.
    waitIdle();
    QApplication::processEvents();
    const QList<FilterChip*> chips = bar.findChildren<FilterChip*>();
    // A single chip despite the pid, user, types, ids, times and process, because the label covers
    // them all.
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("label"));

    QSignalSpy filtered(&store(), &EventStore::filteredChanged);
    QSignalSpy changes(&store(), &EventStore::filterChanged);
    chips[0]->setFocus();
    QTest::keyClick(chips[0], Qt::Key_Delete);
    waitIdle();
    // One signal for each cleared field: label, processID, pid, user, types, eventIDs, start and
    // end. The eight changes still lead to a single refilter, as the next count shows.
    EXPECT_EQ(changes.count(), 8);
    EXPECT_EQ(filtered.count(), 1);
    EventFilter want;
    want.text = "keep";
    want.categories = {ESCategory::file};
    want.result = ResultFilter::success;
    want.untrustedOnly = true;
    EXPECT_EQ(store().filter(), want);
}

TEST_F(FilterBarTest, ClearAllShowsOnlyWhileTheFilterIsActive)
{
    FilterBar bar(store());
    show(bar, {1000, 60});
    auto* clearAll = find<QToolButton>(bar, QStringLiteral("filterBar.clearAll"));
    EXPECT_FALSE(clearAll->isVisible());
    EventFilter filter;
    // A label narrows nothing by itself, so it does not make the filter active.
    filter.label = "only a label";
    store().setFilter(filter);
    EXPECT_FALSE(clearAll->isVisible());
    filter.untrustedOnly = true;
    store().setFilter(filter);
    // Checked without waiting: the bar follows the filter during setFilter, before any background
    // refiltering is done.
    EXPECT_TRUE(clearAll->isVisible());
    EXPECT_TRUE(find<QToolButton>(bar, QStringLiteral("filterBar.untrusted"))->isChecked());
    clearAll->click();
    EXPECT_EQ(store().filter(), EventFilter{});
    EXPECT_FALSE(clearAll->isVisible());
}

TEST_F(FilterBarTest, TheCategoriesMenuHasEverySectionAndEditsOnlyItsField)
{
    loadSample();
    FilterBar bar(store());
    show(bar, {1000, 60});
    auto* button = find<QToolButton>(bar, QStringLiteral("filterBar.categories"));
    EXPECT_EQ(button->text(), QStringLiteral("All events"));
    // Fills the menu as it must be before its actions can be looked up by name.
    bar.rebuildCategoriesMenu();
    QMenu* menu = button->menu();
    QMenu* types = menu->findChild<QMenu*>(QStringLiteral("filterBar.types.menu"));
    ASSERT_NE(types, nullptr);
    int sections = 0;
    // Disabled actions in the types menu are its section headings; the types themselves can be
    // triggered.
    for (QAction* action : types->actions())
        if (!action->isEnabled())
            ++sections;
    EXPECT_EQ(sections, 8);
    QAction* exec = types->findChild<QAction*>(QStringLiteral("type.exec"));
    ASSERT_NE(exec, nullptr);
    // Only the start is compared, because the number in parentheses depends on the sample.
    EXPECT_TRUE(exec->text().startsWith(QStringLiteral("Exec (")));
    exec->trigger();
    EXPECT_EQ(store().filter().types, (std::set<std::string, std::less<>>{"exec"}));
    EXPECT_TRUE(store().filter().categories.empty());
    // The menu object is kept across rebuilds, but actions are looked up again after each one and
    // not held from before.
    bar.rebuildCategoriesMenu();
    menu->findChild<QAction*>(QStringLiteral("category.file"))->trigger();
    EXPECT_EQ(store().filter().categories, std::set<ESCategory>{ESCategory::file});
    EXPECT_EQ(button->text(), QStringLiteral("File, 1 type(s)"));
    bar.rebuildCategoriesMenu();
    QAction* clear = menu->findChild<QAction*>(QStringLiteral("filterBar.clearCategories"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    // The one clear action empties both categories and types.
    EXPECT_TRUE(store().filter().categories.empty());
    EXPECT_TRUE(store().filter().types.empty());
}

// A pid beyond 32 bits names no process: it is unset, never 0 (the kernel's)
// or its low bits, and it shows as read wherever the process is named by pid.
TEST_F(EventMenuActions, APidBeyond32BitsShowsAsReadAndUnset)
{
    // The pid is 2^32 and the ppid 2^32 + 1, whose low 32 bits are 0 and 1. Cutting them down
    // would therefore name real processes, which makes these values good probes.
    const QString path = writeFile(QStringLiteral("wrapped.json"),
        R"({"schema_version":1,"version":7,"event_type":9,"time":"2026-09-27T16:44:10Z","seq_num":1,)"
        R"("global_seq_num":1,"process":{"audit_token":{"pid":4294967296,"pidversion":1},)"
        R"("executable":{"path":"/tmp/wrapped"},"ppid":4294967297},"event":{"exec":{"target":)"
        R"({"audit_token":{"pid":4294967296,"pidversion":2},"executable":{"path":"/tmp/wrapped"}},)"
        R"("args":["wrapped"]}}})"
        "\n");
    store().open({path});
    waitIdle();
    ASSERT_EQ(store().events()->events.size(), 1u);
    const ESEvent& exec = *store().events()->events.front();
    EXPECT_EQ(exec.process->pid, kUnsetPID);
    EXPECT_EQ(exec.process->ppid, kUnsetPID);
    const QString asRead = QStringLiteral("unset (4294967296)");

    QStringList labels;
    for (const auto& item : EventContextMenu::items(exec, store(), menuUsers()))
        labels.append(item.label);
    // This label comes from the exec's target and the next from its own process; both were given
    // the same oversized pid.
    EXPECT_THAT(labels, testing::Contains(QStringLiteral("Show Events for wrapped (") + asRead + u')'));
    EXPECT_THAT(labels, testing::Contains(QStringLiteral("Show All Events for PID ") + asRead));
    // Version 1 belongs to the calling process; the target in the same record has version 2.
    EXPECT_EQ(InspectorText::processRows(*exec.process, menuUsers())[1].value,
        asRead + QStringLiteral("  (version 1)"));
    EXPECT_EQ(EventTableModel::cellData(exec, EventCell::pid, Qt::DisplayRole, nullptr, nullptr), asRead);
    // The pid appears as it was read, while the parent, also unset, prints as -1.
    EXPECT_THAT(
        EventFormatter::text(exec, menuUsers()), testing::HasSubstr("pid=unset (4294967296) ppid=-1"));
}

// The copies of an event of a capture mapped from its file give the bytes
// that were read; once they are gone the clipboard is left as it was and the
// window says why (the store's lastError), never the reason in their place.
class MappedEventMenu : public ShellHarness, public ::testing::WithParamInterface<ChangedCapture::Change> { };

TEST_P(MappedEventMenu, CopiesGiveTheBytesReadOrSayWhyNot)
{
    const ChangedCapture::Change& change = GetParam();
    const QString path
        = writeFile(QStringLiteral("capture.json"), QByteArray::fromStdString(ChangedCapture::text()));
    store().open({path});
    waitIdle();
    ASSERT_EQ(store().events()->events.size(), 3u);
    const ESEvent& exec = *store().events()->events.front();
    ASSERT_EQ(exec.type, "exec");
    // The file is altered after loading and before any copy, so the copies have to cope with a
    // file that is no longer as it was when read.
    change.apply(QFile::encodeName(path).toStdString());

    const QString gone = QString::fromUtf8(ChangedCapture::kGone);
    for (const auto& item : EventContextMenu::items(exec, store(), menuUsers())) {
        if (item.kind != Kind::copyJSON && item.kind != Kind::copyLine)
            continue;
        // The JSON copy is the first record pretty-printed, the line copy is the record unchanged.
        const QString wanted = item.kind == Kind::copyJSON
            ? QString::fromStdString(ESParser::prettyJSON(ChangedCapture::kFirst))
            : QString::fromUtf8(ChangedCapture::kFirst);
        // A known marker tells a clipboard left alone from one that was written. The error is
        // cleared too, so a failure of the previous item cannot count for this one.
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        store().setLastError(std::nullopt);
        // No callbacks are given here, so the copy goes to the real clipboard.
        EventContextMenu::perform(item, store(), services().processSelection());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), change.gone ? QStringLiteral("stale") : wanted)
            << item.label.toStdString();
        // The error is set exactly when the bytes are gone; a change that leaves them readable
        // must not report one.
        EXPECT_EQ(store().lastError(), change.gone ? std::optional(gone) : std::nullopt)
            << item.label.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MappedEventMenu, ::testing::ValuesIn(ChangedCapture::kChanges),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
