/*
 * Builds the reference screen over harness services, in some tests inside the main window, and
 * checks its tables, search, tabs, layout and eslogger column. Models are read directly through
 * row lookups by name and display text, while widgets are found by object name. Most layout checks
 * depend on an order: the listing has answered and posted layout events have run before anything
 * is measured. Two parameterised suites run a table of cases each, one for searches and one for
 * what the eslogger program prints or fails to print. When a grab folder is set, pictures are
 * saved as well.
 */
#include "LayoutChecks.h"
#include "ServicesHarness.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include "Components/Card.h"
#include "Items/ItemText.h"
#include "Screens/Reference/ReferenceSigning.h"
#include "Screens/Reference/ReferenceView.h"
#include "Shell/MainWindow.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Tab = ReferenceView::Tab;
using Support = EventTypesModel::Support;

// Turns UTF-8 literals into a QStringList, so an expected list can be compared with a model's or
// widget's list in one check that covers order and length too.
QStringList strings(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

QStringList headers(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    return titles;
}

// Reads the display role, the default of data(). A cell without data converts to an empty string,
// so an empty result doesn't prove that the cell exists.
QString cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

// The rows of the event-type table by name.
int rowOf(EventTypesModel& model, std::string_view name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.type(row)->name == name)
            return row;
    }
    // A name that isn't listed gives -1. The callers that pass the result straight to index() rely
    // on the name being in the catalogue and not filtered out by a search.
    return -1;
}

// Reads the state from SupportRole because the column's text can't give it: "?" stands for
// undetermined, but a determined exec has an empty text. A missing name is reported by a non-fatal
// check, since a function that returns a value can't use ASSERT, and the function then goes on
// with row -1.
Support supportOf(EventTypesModel& model, std::string_view name)
{
    const int row = rowOf(model, name);
    EXPECT_GE(row, 0) << name;
    return static_cast<Support>(
        model.data(model.index(row, EventTypesModel::eslogger), EventTypesModel::SupportRole).toInt());
}

// Fixture for tests that need the shell's store and sample. ReferenceSearchTest derives from it as
// well, so a change to these helpers reaches the parameterised searches too.
class ReferenceViewTest : public ShellHarness {
protected:
    // Layout requests travel up one level per turn (row, card, page, scroll area).
    static void settle()
    {
        // Four levels are named above, so five turns carry a request from a row to the scroll area
        // with one turn to spare. With fewer turns, a height could be measured before it is final.
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
        // processEvents() alone doesn't deliver DeferredDelete events outside a running event
        // loop. Without this call, widgets passed to deleteLater() would stay in the tree and
        // findChildren() would still return them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void search(ReferenceView& view, const QString& text)
    {
        // Callers read row counts as soon as this returns. The single turn runs events that are
        // already posted but doesn't wait for a timer to expire.
        view.searchField()->setText(text);
        QApplication::processEvents();
    }
    // A window on the reference screen at `size`, its listing answered.
    ReferenceView& showInWindow(MainWindow& window, QSize size = {1440, 900})
    {
        // The screen is chosen before the window is shown, so currentScreen() is expected to be
        // the reference view. For another class the qobject_cast below yields null.
        store().setScreen(Screen::reference);
        show(window, size);
        auto* view = qobject_cast<ReferenceView*>(window.currentScreen());
        EXPECT_NE(view, nullptr);
        // The answer can change the eslogger column, so it has to arrive before the layout settles
        // and is measured. The returned view is the window's screen: use it only while the window
        // lives.
        EXPECT_TRUE(waitUntil([view] { return view->listingDone(); }));
        settle();
        return *view;
    }
};

TEST_F(ReferenceViewTest, AnEmptyStoreListsEveryCatalogueWithNothingLoaded)
{
    ReferenceView view(services());
    // Each tester stays attached to its model and checks it whenever the model signals a change;
    // Fatal aborts the run at the first broken rule. They are declared after the view, so they are
    // destroyed before its models.
    QAbstractItemModelTester types(&view.eventTypes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester rules(&view.eventRules(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester commands(
        &view.commandRules(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    show(view);

    EXPECT_EQ(view.navigationTitle(), QStringLiteral("Reference"));
    EXPECT_EQ(view.searchField()->placeholderText(), QStringLiteral("Search reference"));
    EXPECT_EQ(headers(view.eventTypes()),
        strings({"Name", "Category", "NOTIFY #", "AUTH #", "eslogger", "Loaded", "Description"}));
    EXPECT_EQ(
        headers(view.eventRules()), strings({"Rule", "Severity", "Tactic", "ATT&CK", "ES events", "Notes"}));
    EXPECT_EQ(headers(view.commandRules()), strings({"Rule", "Severity", "Tactic", "ATT&CK", "Why"}));
    // Fatal, unlike the two counts after it, because the loop and the lookups by name below work
    // on this table.
    ASSERT_EQ(view.eventTypes().rowCount(), 106);
    EXPECT_EQ(view.eventRules().rowCount(), 30);
    EXPECT_EQ(view.commandRules().rowCount(), 24);

    EventTypesModel& model = view.eventTypes();
    // With nothing loaded, a type shows "0" rather than an empty cell.
    for (int row = 0; row < model.rowCount(); ++row)
        ASSERT_EQ(cell(model, row, EventTypesModel::loaded), QStringLiteral("0")) << row;
    // The two AUTH cells show why a dash is needed: exec has the real event number 0, while fork
    // has no AUTH event and shows a dash. A zero must not be treated as missing.
    const int fork = rowOf(model, "fork");
    EXPECT_EQ(cell(model, fork, EventTypesModel::notifyNumber), QStringLiteral("11"));
    EXPECT_EQ(cell(model, fork, EventTypesModel::authNumber), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(model, rowOf(model, "exec"), EventTypesModel::authNumber), QStringLiteral("0"));
    // Narrow columns elide; the tool tip holds the whole text.
    const QModelIndex summary = model.index(fork, EventTypesModel::description);
    EXPECT_EQ(model.data(summary, Qt::ToolTipRole).toString(),
        QStringLiteral("A process created a child process (fork)."));
    const QModelIndex notes = view.eventRules().index(0, EventRulesModel::notes);
    EXPECT_EQ(view.eventRules().data(notes, Qt::ToolTipRole), view.eventRules().data(notes));

    // A rule without a technique shows an empty text.
    for (int row = 0; row < view.eventRules().rowCount(); ++row) {
        // Both sides are booleans, so the check works in both directions: a rule with a technique
        // must show text, and a rule without one must show none.
        const auto* rule = view.eventRules().row(row);
        EXPECT_EQ(
            cell(view.eventRules(), row, EventRulesModel::technique).isEmpty(), !rule->element->technique);
    }

    const auto signers = view.findChildren<QWidget*>(QStringLiteral("reference.signer"));
    EXPECT_EQ(signers.size(), 5);
    const QStringList flags = view.signingPage().shownFlags();
    ASSERT_EQ(flags.size(), 28);
    const auto flagRows = view.findChildren<QWidget*>(QStringLiteral("reference.flag"));
    // back() takes the last flag row in the order of the object tree. It is the flag in the top
    // bit of a 32-bit value, so its text also shows that 0x80000000 is printed unsigned and in
    // full.
    QWidget* last = flagRows.back();
    EXPECT_EQ(last->findChild<QLabel*>(QStringLiteral("reference.flag.value"))->text() + QLatin1Char(' ')
            + last->findChild<QLabel*>(QStringLiteral("reference.flag.name"))->text(),
        QStringLiteral("0x80000000 datavault-controller"));
}

TEST_F(ReferenceViewTest, LoadedCountsFollowTheStoresStatistics)
{
    ReferenceView view(services());
    EventTypesModel& model = view.eventTypes();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    show(view);
    loadSample();
    settle();
    // The store's own statistics are the expected values, so the test doesn't depend on exact
    // numbers in the sample.
    const auto& counts = store().stats().typeCounts;
    ASSERT_FALSE(counts.empty());
    int nonZero = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto found = counts.find(model.type(row)->name);
        // A type without an entry in the map was not loaded and must show 0. find() is used
        // because the map is const and operator[] would insert.
        const std::int64_t want = found == counts.end() ? 0 : found->second;
        // The comparison adds 1 or 0, which counts the types that have events.
        nonZero += want > 0;
        EXPECT_EQ(cell(model, row, EventTypesModel::loaded), ItemText::groupedInteger(want)) << row;
    }
    // Without this, the loop would also pass if both sides were zero for nearly every type.
    EXPECT_GT(nonZero, 10);
    // Types a capture holds that the catalogue lacks are simply not listed.

    store().closeAll();
    // Closing may leave work running, so the test waits for it to end and then lets the view take
    // the new statistics before reading the cell.
    waitIdle();
    settle();
    EXPECT_EQ(cell(model, rowOf(model, "exec"), EventTypesModel::loaded), QStringLiteral("0"));
}

// One row of the search table. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits.
struct SearchCase {
    std::string_view name;
    Tab tab;
    QString search;
    int rows; // on the tab's table, or shown flags on "Code Signing"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SearchCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

// A default-constructed search text means no filter, hence all 106 types. A technique id alone is
// expected to match no rule, while an event type such as OPENSSH_LOGIN finds the 3 rules that use
// it.
const SearchCase kSearchCases[] = {
    {"NothingSearched", Tab::events, {}, 106},
    {"CategoryTitle", Tab::events, QStringLiteral("IPC & XPC"), 5},
    {"TechniqueAloneKeepsNoRule", Tab::rules, QStringLiteral("T1110"), 0},
    {"TechniqueAloneKeepsNoCommandRule", Tab::commands, QStringLiteral("T1059.004"), 0},
    {"RuleEventTypes", Tab::rules, QStringLiteral("OPENSSH_LOGIN"), 3},
    {"FlagNames", Tab::signing, QStringLiteral("kill"), 3},
    {"NoFlagMatches", Tab::signing, QStringLiteral("zzz"), 0},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from the harness.
class ReferenceSearchTest : public ReferenceViewTest, public ::testing::WithParamInterface<SearchCase> { };

TEST_P(ReferenceSearchTest, TheSearchNarrowsTheShownSection)
{
    const SearchCase& c = GetParam();
    ReferenceView view(services());
    show(view);
    // The tab is chosen first, so the search acts on the section on show and the visibility checks
    // below look at the right page.
    view.setTab(c.tab);
    search(view, c.search);
    switch (c.tab) {
    case Tab::events:
        EXPECT_EQ(view.eventTypes().rowCount(), c.rows);
        break;
    case Tab::rules:
        EXPECT_EQ(view.eventRules().rowCount(), c.rows);
        break;
    case Tab::commands:
        EXPECT_EQ(view.commandRules().rowCount(), c.rows);
        break;
    case Tab::signing: {
        EXPECT_EQ(view.signingPage().shownFlags().size(), c.rows);
        // The signers are never filtered and the flags card stays with its title.
        int signers = 0;
        // isVisible() is true only if every ancestor is visible too, so this count depends on the
        // view being shown and the signing tab being current.
        for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("reference.signer")))
            signers += row->isVisible();
        EXPECT_EQ(signers, 5);
        EXPECT_TRUE(view.findChild<Card*>(QStringLiteral("reference.flags"))->isVisible());
        break;
    }
    }
    // An empty table keeps its column headers.
    for (auto* table : view.findChildren<QTableView*>()) {
        // Tables on the other tabs are hidden, and a header inside a hidden table reports itself
        // as not visible, so those are skipped.
        if (table->isVisible()) {
            EXPECT_TRUE(table->horizontalHeader()->isVisible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceSearchTest, ::testing::ValuesIn(kSearchCases),
    [](const auto& info) { return std::string(info.param.name); });

// Runs several searches on one view, so the testers also watch the models go from one filter
// straight to another.
TEST_F(ReferenceViewTest, SearchesKeepRuleIdsAndTheCategoryTitleKeepsItsTypes)
{
    ReferenceView view(services());
    const auto fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;
    QAbstractItemModelTester typesTester(&view.eventTypes(), fatal);
    QAbstractItemModelTester rulesTester(&view.eventRules(), fatal);
    QAbstractItemModelTester commandsTester(&view.commandRules(), fatal);
    show(view);
    search(view, QStringLiteral("kill"));
    // The tab is still the default one, so this also shows that a search reaches the signing page
    // while another tab is open. The list fixes the order of the flags as well as the matches.
    EXPECT_EQ(view.signingPage().shownFlags(), strings({"kill", "exec-set-kill", "killed"}));

    search(view, QStringLiteral("File system"));
    EventTypesModel& types = view.eventTypes();
    int files = 0;
    // Counts only the file types among the results. Other types may match the words too, but none
    // of the catalogue's file types may be missing.
    for (int row = 0; row < types.rowCount(); ++row)
        files += types.type(row)->category == ESCategory::file;
    EXPECT_EQ(files, static_cast<int>(ESCatalog::shared().typesIn(ESCategory::file).size()));

    // Each listed rule carries its position in the whole table, whatever the search.
    const auto ids = [](QAbstractItemModel& model) {
        std::map<QString, int> byTitle;
        for (int row = 0; row < model.rowCount(); ++row)
            byTitle[cell(model, row, 0)] = model.data(model.index(row, 0), RulesModelBase::IDRole).toInt();
        return byTitle;
    };
    // The search is cleared first, so the maps taken here cover the whole tables and serve as the
    // reference for each filtered result.
    search(view, {});
    const auto allRules = ids(view.eventRules());
    const auto allCommands = ids(view.commandRules());
    for (const QString& text :
        {QStringLiteral("Persistence"), QStringLiteral("shell"), QStringLiteral("root")}) {
        search(view, text);
        // An id must not be the row in the filtered list: a rule at position 7 of the whole table
        // keeps 7 even when it is the first match. at() throws for a title missing from the full
        // map, which fails the test.
        for (const auto& [title, id] : ids(view.eventRules()))
            EXPECT_EQ(id, allRules.at(title)) << title.toStdString();
        for (const auto& [title, id] : ids(view.commandRules()))
            EXPECT_EQ(id, allCommands.at(title)) << title.toStdString();
    }
    EXPECT_EQ(allRules.at(QStringLiteral("Password brute force")), 0);
}

// Both rejected texts differ from a real title only in letter case, and each gives nullopt rather
// than a fallback tab.
TEST_F(ReferenceViewTest, TheTabLookupIsExact)
{
    EXPECT_EQ(ReferenceView::tabFromRaw(QStringLiteral("Event Types")), Tab::events);
    EXPECT_EQ(ReferenceView::tabFromRaw(QStringLiteral("Code Signing")), Tab::signing);
    EXPECT_EQ(ReferenceView::tabFromRaw(QStringLiteral("event types")), std::nullopt);
    EXPECT_EQ(ReferenceView::tabFromRaw(QStringLiteral("Detection rules")), std::nullopt);
}

TEST_F(ReferenceViewTest, TheTabBarIsNamedReachableAndDrivenByKeys)
{
    MainWindow window(services());
    ReferenceView& view = showInWindow(window);
    auto* bar = find<QTabBar>(view, QStringLiteral("reference.section"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Section"));
    QStringList titles;
    for (int i = 0; i < bar->count(); ++i)
        titles << bar->tabText(i);
    EXPECT_EQ(titles, strings({"Event Types", "Detection Rules", "Command Rules", "Code Signing"}));
    EXPECT_EQ(view.tab(), Tab::events);

    // On macOS, Qt maps ControlModifier to the Command key. The key goes to the window, not the
    // field, so the shortcut itself has to move the focus. The loop below starts from that focus,
    // so the check after it is fatal.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.searchField()->hasFocus());
    // Tab leaves the search field and reaches the section bar.
    for (int presses = 0; presses < 20 && !bar->hasFocus(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(view.tab(), Tab::rules);
    EXPECT_TRUE(find<QTableView>(view, QStringLiteral("reference.eventRules"))->isVisible());
    // Two more steps go from Detection Rules over Command Rules to Code Signing, so three presses
    // in all cross the four tabs.
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(view.tab(), Tab::signing);
    EXPECT_TRUE(find<QWidget>(view, QStringLiteral("reference.signing"))->isVisible());
}

TEST_F(ReferenceViewTest, EveryTabLaysOutCleanlyAtBothWindowSizes)
{
    loadSample();
    for (const QSize size : {QSize(1440, 900), QSize(1100, 720)}) {
        // A new window for each size, so neither the tab nor the column widths carry over from the
        // larger one.
        MainWindow window(services());
        ReferenceView& view = showInWindow(window, size);
        for (Tab tab : ReferenceQuery::kAllTabs) {
            view.setTab(tab);
            settle();
            // Not fatal, so one bad tab doesn't hide problems on the others. The size and tab in
            // the message tell which pass failed.
            EXPECT_THAT(LayoutChecks::all(&window), IsEmpty())
                << size.width() << "x" << size.height() << " " << ReferenceQuery::rawValue(tab);
            // The columns fit: no table scrolls sideways.
            for (auto* table : view.findChildren<QTableView*>()) {
                if (table->isVisible()) {
                    // A scroll bar whose maximum is 0 has nowhere to move, which means that the
                    // columns are no wider than the viewport.
                    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0)
                        << size.width() << " " << table->objectName().toStdString();
                }
            }
        }
    }
}

TEST_F(ReferenceViewTest, RowsGrowForWrappedTextUpToTheirLineLimit)
{
    MainWindow window(services());
    ReferenceView& view = showInWindow(window, {1100, 720});
    view.setTab(Tab::rules);
    settle();
    auto* table = find<QTableView>(view, QStringLiteral("reference.eventRules"));
    // The header's minimum section size is taken as the height of a one-line row, so the test
    // holds for other fonts and styles.
    const int single = table->verticalHeader()->minimumSectionSize();
    const int lineSpacing = QFontMetrics(table->font()).lineSpacing();
    int taller = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const int height = table->rowHeight(row);
        EXPECT_GE(height, single) << row;
        // With a line spacing of 15 pixels, for example, the limit is 3 * 15 + 16 = 61 pixels.
        EXPECT_LE(height, 3 * lineSpacing + 16) << row; // three lines of notes at most
        taller += height > single;
    }
    // Guards against rows that never grow, which would satisfy both bounds above.
    EXPECT_GT(taller, 3);
    // A one-word note stays on one line.
    const int kextload = 11;
    ASSERT_EQ(cell(*table->model(), kextload, 0), QStringLiteral("Kernel extension loaded"));
    EXPECT_EQ(table->rowHeight(kextload), single);
}

// Every tab in the window over the sample, light and dark, to
// $QUESSABRIN_GRAB_DIR for a person to look at.
TEST_F(ReferenceViewTest, GrabsForReview)
{
    // An empty folder skips the test, so an ordinary run writes no pictures.
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    forEachReviewPalette([&](const QString& name) {
        MainWindow window(services());
        ReferenceView& view = showInWindow(window);
        for (Tab tab : ReferenceQuery::kAllTabs) {
            view.setTab(tab);
            settle();
            // The enum's number goes into the file name, so reordering Tab changes which picture a
            // name refers to.
            const QString tabName = QString::number(static_cast<int>(tab));
            EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/reference-") + tabName + QLatin1Char('-')
                + name + QStringLiteral(".png")));
        }
        // Comes after the loop, because the search text would otherwise filter the pictures of the
        // plain tabs. The window ends with this palette, and the search with it.
        view.setTab(Tab::signing);
        search(view, QStringLiteral("kill"));
        settle();
        EXPECT_TRUE(
            window.grab().save(folder + QStringLiteral("/reference-kill-") + name + QStringLiteral(".png")));
    });
    // The narrower window: the flexible columns give way to the notes.
    MainWindow window(services());
    ReferenceView& view = showInWindow(window, {1100, 720});
    for (Tab tab : {Tab::events, Tab::rules}) {
        view.setTab(tab);
        settle();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/reference-narrow-")
            + QString::number(static_cast<int>(tab)) + QStringLiteral(".png")));
    }
}

// ---- The eslogger column, with stand-ins for eslogger ----

struct ListingCase {
    std::string_view name;
    QByteArray script; // empty: the stub of the live tests; "-": no program at all
    // Only the names given here are checked; the remaining types may have any state.
    std::vector<std::pair<std::string_view, Support>> want;
};

void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Success needs both a clean exit and names in the output. PrintsNothing exits with 0 but lists no
// name, and Fails prints "exec" but exits with 1, so both leave exec undetermined rather than
// unsupported.
const ListingCase kListingCases[] = {
    {"Stub", {},
        {{"exec", Support::supported}, {"open", Support::supported}, {"fork", Support::supported},
            {"mmap", Support::unsupported}, {"tcc_modify", Support::unsupported}}},
    {"Missing", "-", {{"exec", Support::undetermined}, {"mmap", Support::undetermined}}},
    {"PrintsNothing", "#!/bin/sh\nexit 0\n", {{"exec", Support::undetermined}}},
    // A failing eslogger's words are never taken for names.
    {"Fails", "#!/bin/sh\necho exec\necho 'ERROR: NOT_PERMITTED' >&2\nexit 1\n",
        {{"exec", Support::undetermined}, {"mmap", Support::undetermined}}},
};

// Holds its own harness instead of using the shell's, because the path of the program must be set
// in the options before the services are made.
class ReferenceListingTest : public UiTest, public ::testing::WithParamInterface<ListingCase> {
protected:
    // A member is destroyed after the test body ends, so the services made from it outlive the
    // view that uses them.
    ServicesHarness m_harness;
};

TEST_P(ReferenceListingTest, TheEsloggerColumnShowsWhatTheListingSays)
{
    const ListingCase& c = GetParam();
    QString eslogger = QStringLiteral(QUESSABRIN_TEST_ESLOGGER);
    if (c.script == "-") {
        // Nothing is written to this path, so the program can't be started.
        eslogger = m_harness.path(QStringLiteral("no-such-eslogger"));
    } else if (!c.script.isEmpty()) {
        eslogger = m_harness.path(QStringLiteral("eslogger"));
        QFile file(eslogger);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.script);
        // Closing writes the buffered script to disk before it is run. Some systems also refuse to
        // execute a file that is still open for writing.
        file.close();
        // Without the execute permission the script couldn't start, and the undetermined result
        // would come from that instead of from its output or exit code.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ServicesHarness::Options options;
    options.tray = false;
    // The path is captured by value, so the stored function doesn't depend on the local variable.
    // It must be set before make() receives the options.
    options.adjustLive
        = [eslogger](LiveMonitor::Environment& environment) { environment.esloggerPath = eslogger; };
    AppServices& services = m_harness.make(options);

    ReferenceView view(services);
    EventTypesModel& model = view.eventTypes();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Until the listing answers, nothing is known.
    for (int row = 0; row < model.rowCount(); ++row) {
        // These checks must stay ahead of waitUntil(), which lets the listing's answer arrive.
        ASSERT_EQ(cell(model, row, EventTypesModel::eslogger), QStringLiteral("?"));
        ASSERT_EQ(supportOf(model, model.type(row)->name), Support::undetermined);
    }
    // listingDone() must become true for a missing or failing program too, or those cases would
    // fail here. The view hasn't been shown, so the listing can't depend on show().
    ASSERT_TRUE(ServicesHarness::waitUntil([&] { return view.listingDone(); }));
    for (const auto& [name, support] : c.want)
        EXPECT_EQ(supportOf(model, name), support) << name;
    // The stub's checks and minuses, light and dark, for a person to look at.
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    // Only the stub case is pictured, as it is the one that expects both supported and unsupported
    // types.
    if (!folder.isEmpty() && c.name == "Stub") {
        // The palette belongs to the whole application, so it is kept here and put back after the
        // loop; otherwise later tests would run in dark colours.
        const QPalette light = QApplication::palette();
        view.resize(1200, 500);
        view.show();
        for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), light},
                 std::pair{QStringLiteral("dark"), reviewDarkPalette()}}) {
            QApplication::setPalette(palette);
            QApplication::processEvents();
            view.grab().save(folder + QStringLiteral("/reference-stub-") + name + QStringLiteral(".png"));
        }
        QApplication::setPalette(light);
    }
    const int exec = rowOf(model, "exec");
    const bool determined = supportOf(model, "exec") != Support::undetermined;
    // Text appears only while the state is unknown. A determined state leaves the text empty, so
    // code that needs the answer has to read SupportRole.
    EXPECT_EQ(cell(model, exec, EventTypesModel::eslogger), determined ? QString() : QStringLiteral("?"));
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceListingTest, ::testing::ValuesIn(kListingCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
