/*
 * Drives the processes screen through its public calls, its search field and simulated clicks, and
 * compares the tree, the table and the detail pane with the processes in the store. A test usually
 * builds the view on the harness's services, loads the sample, shows the view and calls waitRows.
 * Queries finish later than the call that starts them, so the models are read only after that
 * wait. A node's id, not its row, is what ties the selection together across both models, the
 * detail pane and the hand-off from other screens.
 */
#include "LayoutChecks.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include "Components/ContentUnavailable.h"
#include "Components/ElidedLabel.h"
#include "Screens/Processes/ProcessDetail.h"
#include "Screens/Processes/ProcessRowDelegate.h"
#include "Screens/Processes/ProcessesView.h"
#include "Shell/MainWindow.h"

#include <gmock/gmock.h>

#include <climits>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

using ::testing::IsEmpty;

namespace {

namespace PQ = ProcessQuery;

class ProcessesViewTest : public ShellHarness {
protected:
    // Waits until the view has no query running, then lets queued events through so that layouts
    // and repaints catch up. A timeout fails the test but returns only from this helper, so the
    // caller carries on.
    void waitRows(ProcessesView& view)
    {
        ASSERT_TRUE(waitUntil([&] { return !view.isUpdating(); }));
        QApplication::processEvents();
    }
    // The sample in `view`, shown with its rows in, both its models checked
    // on every change for as long as they live; a node two levels down.
    const ProcessNode* showSampleChecked(ProcessesView& view)
    {
        const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
        // The model is the tester's parent and deletes it, which is why nothing keeps the pointer.
        // In Fatal mode the first inconsistency ends the test program.
        new QAbstractItemModelTester(&view.treeModel(), mode, &view.treeModel());
        new QAbstractItemModelTester(&view.listModel(), mode, &view.listModel());
        // Loaded after the testers are in place, so that the first filling of the models is
        // checked too.
        loadSample();
        show(view);
        waitRows(view);
        return deepNode(view);
    }
    // A node shown two levels down in the tree.
    const ProcessNode* deepNode(ProcessesView& view)
    {
        const PQ::Forest& forest = view.treeModel().forest();
        for (const PQ::TreeItem& item : forest.items) {
            // A parent is a position in forest.items, and a negative one marks a top item. The
            // sign has to be tested before the cast, which would turn -1 into a huge index.
            if (item.parent >= 0 && forest.items[static_cast<std::size_t>(item.parent)].parent >= 0)
                return item.node;
        }
        // Null when the tree is too shallow, so callers assert on the result before they use it.
        return nullptr;
    }
    // A separator has no text and gives an empty string, so the expected lists hold QString() in
    // its place.
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
};

TEST_F(ProcessesViewTest, AHandOffWhileShownSelectsExpandsAndIsCleared)
{
    ProcessesView view(services());
    const ProcessNode* node = showSampleChecked(view);
    ASSERT_NE(node, nullptr);
    services().processSelection().setId(raw(node->id));
    // No events are processed after setId, so a view that is showing has to take the id and clear
    // it within that call.
    EXPECT_FALSE(services().processSelection().id());
    EXPECT_EQ(view.selection(), node->id);
    auto* tree = find<QTreeView>(view, QStringLiteral("processes.tree"));
    const QModelIndex index = view.treeModel().indexOf(node->id);
    EXPECT_EQ(tree->currentIndex(), index);
    // The node lies two levels down, so both rows above it must be open for it to be seen.
    EXPECT_TRUE(tree->isExpanded(index.parent()));
    EXPECT_TRUE(tree->isExpanded(index.parent().parent()));
    auto* detail = view.findChild<ProcessDetail*>(QStringLiteral("process.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->node().id, node->id);

    // An id that names no node: the empty pane, and the hand-off cleared.
    services().processSelection().setId(987654321);
    EXPECT_FALSE(services().processSelection().id());
    QApplication::processEvents();
    EXPECT_TRUE(find<ContentUnavailable>(view, QStringLiteral("processes.noSelection"))->isVisible());
}

// The row icon tells a process with children from one without, whatever the
// view shows under its row: launchd's children stand beside it at the top.
TEST_F(ProcessesViewTest, AParentProcessIsKnownWhateverItsRowShowsUnderIt)
{
    ProcessesView view(services());
    loadSample();
    show(view);
    waitRows(view);
    const ProcessTreeModel& model = view.treeModel();
    // The first top row is expected to be launchd, pid 1. It has no rows under it in the tree and
    // must still count as a parent.
    const QModelIndex launchd = model.index(0, 0);
    ASSERT_EQ(model.node(launchd)->key.pid, 1);
    EXPECT_EQ(model.rowCount(launchd), 0);
    EXPECT_TRUE(model.isParentProcess(launchd));
    int parents = 0;
    int leaves = 0;
    // Starts after launchd. For the other top rows three answers must agree: isParentProcess, the
    // rows beneath them and the node's own childCount.
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const bool parent = model.isParentProcess(index);
        EXPECT_EQ(parent, model.rowCount(index) > 0) << row;
        EXPECT_EQ(parent, model.node(index)->childCount > 0) << row;
        // The conditional picks one of the two counters and the increment applies to that one.
        ++(parent ? parents : leaves);
    }
    // Both kinds must occur in the sample, or the loop would have proved only half of the rule.
    EXPECT_GT(parents, 0);
    EXPECT_GT(leaves, 0);
    EXPECT_FALSE(model.isParentProcess({}));
}

// A search opens the branches that lead to what it found, and a process the
// search pruned to a leaf reads as one.
struct PrunedSearchCase {
    std::string_view name;
    // The search, from a process two levels down that has children.
    QString (*search)(const ProcessNode& deep);
};

const PrunedSearchCase kPrunedSearches[] = {
    {"Pid", [](const ProcessNode& deep) { return QString::number(deep.key.pid); }},
    {"CommandLine", [](const ProcessNode& deep) { return QString::fromStdString(deep.commandLine()); }},
};

class ProcessSearch : public ProcessesViewTest, public ::testing::WithParamInterface<PrunedSearchCase> { };

TEST_P(ProcessSearch, OpensTheBranchesOfEveryMatchAndPrunedParentsReadAsLeaves)
{
    ProcessesView view(services());
    // Declared after the view, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&view.treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadSample();
    show(view);
    waitRows(view);
    const PQ::Forest& whole = view.treeModel().forest();
    // Looks for an item with a parent, a grandparent and children of its own. The children matter
    // because the search is meant to prune some parents down to leaves.
    const auto deep = std::find_if(whole.items.begin(), whole.items.end(), [&](const PQ::TreeItem& item) {
        return item.parent >= 0 && whole.items[static_cast<std::size_t>(item.parent)].parent >= 0
            && !item.children.empty();
    });
    ASSERT_NE(deep, whole.items.end()) << "the sample has no parent two levels down";
    // Copied now, because the search refills the forest that `whole` and `deep` refer to.
    const ProcessNodeID deepID = deep->node->id;
    PQ::Filter filter;
    // The same text goes into this filter and into the search field, so PQ::include can tell below
    // which rows are matches and which are there only to lead to one.
    filter.search = GetParam().search(*deep->node).toStdString();
    view.searchField()->setText(QString::fromStdString(filter.search));
    waitRows(view);

    const ProcessTreeModel& model = view.treeModel();
    auto* tree = find<QTreeView>(view, QStringLiteral("processes.tree"));
    int matches = 0;
    int prunedParents = 0;
    for (const PQ::TreeItem& item : model.forest().items) {
        const QModelIndex index = model.indexOf(item.node->id);
        if (PQ::include(*item.node, filter)) {
            ++matches;
            // Climbs to the top row; one closed ancestor would be enough to hide the match.
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                EXPECT_TRUE(tree->isExpanded(up)) << item.node->key.pid;
            // QTreeView gives an empty rectangle for a row inside a closed branch, so this checks
            // that the match is really laid out.
            EXPECT_FALSE(tree->visualRect(index).isEmpty()) << item.node->key.pid;
        }
        // Leaves out only pid 1 at the top, whose children stand beside it: it is a parent without
        // any items beneath it.
        if (item.parent >= 0 || item.node->key.pid != 1) {
            EXPECT_EQ(model.isParentProcess(index), !item.children.empty()) << item.node->key.pid;
        }
        // childCount belongs to the process itself, while item.children lists only what the forest
        // holds beneath it. The two differ where the search took children away.
        if (item.children.empty() && item.node->childCount > 0)
            ++prunedParents;
    }
    // Without a match the checks inside the loop would not have run at all.
    EXPECT_GT(matches, 0);
    const QModelIndex found = model.indexOf(deepID);
    ASSERT_TRUE(found.isValid());
    EXPECT_TRUE(found.parent().parent().isValid()); // still three levels down, shown open
    EXPECT_GT(prunedParents, 0) << "no parent lost its children to the search";
}

INSTANTIATE_TEST_SUITE_P(Searches, ProcessSearch, ::testing::ValuesIn(kPrunedSearches),
    [](const auto& info) { return std::string(info.param.name); });

// Rows indent by their depth up to a limit and no further, so the name of a
// process at the end of a long chain keeps its room.
struct IndentCase {
    std::string_view name;
    int depth;
    int indent;
};

// The indent grows by kIndent for each level up to kIndentLevels and then stays: one level past
// the limit gives the same width as the limit itself. With INT_MAX a product taken before the cap
// would overflow for any step above one, so the depth has to be capped first.
const IndentCase kIndents[] = {
    {"Top", 0, 0},
    {"One", 1, ProcessRowDelegate::kIndent},
    {"AtTheLimit", ProcessRowDelegate::kIndentLevels,
        ProcessRowDelegate::kIndentLevels* ProcessRowDelegate::kIndent},
    {"PastTheLimit", ProcessRowDelegate::kIndentLevels + 1,
        ProcessRowDelegate::kIndentLevels* ProcessRowDelegate::kIndent},
    {"HundredThousand", 100'000, ProcessRowDelegate::kIndentLevels* ProcessRowDelegate::kIndent},
    {"Hostile", INT_MAX, ProcessRowDelegate::kIndentLevels* ProcessRowDelegate::kIndent},
};

class RowIndent : public ::testing::TestWithParam<IndentCase> { };

TEST_P(RowIndent, StopsAtItsLimit)
{
    EXPECT_EQ(ProcessRowDelegate::indentOf(GetParam().depth), GetParam().indent);
}

INSTANTIATE_TEST_SUITE_P(Depths, RowIndent, ::testing::ValuesIn(kIndents),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessesViewTest, EachRowKnowsItsDepthAndTheViewIndentsNothingItself)
{
    ProcessesView view(services());
    loadSample();
    show(view);
    waitRows(view);
    const ProcessTreeModel& model = view.treeModel();
    auto* tree = find<QTreeView>(view, QStringLiteral("processes.tree"));
    // The row's depth sets its indent through the delegate, so an indentation of the view's own
    // would be added on top.
    EXPECT_EQ(tree->indentation(), 0);
    int deepest = 0;
    for (const PQ::TreeItem& item : model.forest().items) {
        const QModelIndex index = model.indexOf(item.node->id);
        // Counts the parents above the row: 0 for a top row, 1 for its child, 2 for a grandchild.
        int walked = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++walked;
        EXPECT_EQ(model.depth(index), walked) << item.node->key.pid;
        deepest = std::max(deepest, walked);
    }
    // Makes sure that the sample has nested rows, since a flat list would pass the loop with zeros
    // alone.
    EXPECT_GE(deepest, 2);
    // The chevron opens a row with children.
    const PQ::Forest& forest = model.forest();
    // The roots are positions in forest.items. A top row is chosen because it has no indent to add
    // to the click position below.
    const auto parent = std::find_if(forest.roots.begin(), forest.roots.end(),
        [&](std::uint32_t item) { return !forest.items[item].children.empty(); });
    ASSERT_NE(parent, forest.roots.end());
    const QModelIndex index = model.indexOf(forest.items[*parent].node->id);
    // Brings the row into the viewport first, since the click is aimed at the rectangle it has
    // there.
    tree->scrollTo(index);
    const QRect rect = tree->visualRect(index);
    // The row may be open or closed at this point, so the click is judged by whether it flips that
    // state.
    const bool open = tree->isExpanded(index);
    // Aims at the middle of the chevron: half its width past a 4-pixel offset from the row's left
    // edge.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
        QPoint(rect.left() + 4 + ProcessRowDelegate::kChevronWidth / 2, rect.center().y()));
    EXPECT_NE(tree->isExpanded(index), open);
}

// The filter bar stands on the bar colour, as the findings' header does,
// not on the window's.
TEST_F(ProcessesViewTest, TheFilterBarStandsOnTheBarColour)
{
    ProcessesView view(services());
    show(view);
    auto* bar = find<QWidget>(view, QStringLiteral("processes.filters"));
    ASSERT_NE(bar, nullptr);
    // Without this flag a plain child widget leaves its background unpainted, and the role below
    // would have no visible effect.
    EXPECT_TRUE(bar->autoFillBackground());
    EXPECT_EQ(bar->backgroundRole(), QPalette::Button);
    // Looks at a painted pixel near the corner as well, because the flag and the role only say
    // what ought to be drawn.
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), bar->palette().color(QPalette::Button));
}

TEST_F(ProcessesViewTest, ALongNameInTheInspectorIsShortenedNotCut)
{
    ProcessesView view(services());
    loadSample();
    // The size is fixed because the room left for the name depends on it.
    show(view, {1100, 720});
    waitRows(view);
    const auto& all = store().processes();
    // The slash in the suffix makes the whole file name match, not just the end of a longer one.
    const auto found = std::find_if(all.begin(), all.end(),
        [](const ProcessNode& n) { return n.image.ends_with("/backgroundtaskmanagementd"); });
    ASSERT_NE(found, all.end());
    services().processSelection().setId(raw(found->id));
    QApplication::processEvents();
    auto* name = find<ElidedLabel>(view, QStringLiteral("process.name"));
    ASSERT_NE(name, nullptr);
    // fullText must give the whole name even when the label draws a shortened one, which is what
    // text() returns below.
    EXPECT_EQ(name->fullText(), QStringLiteral("backgroundtaskmanagementd"));
    EXPECT_TRUE(name->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // What is drawn fits its room, with an ellipsis where it had to give way.
    const int shown = QFontMetrics(name->font()).horizontalAdvance(name->text());
    EXPECT_LE(shown, name->contentsRect().width());
    // Whether the name fits depends on the font, so the ellipsis is required only when the text
    // was really shortened.
    if (name->text() != name->fullText()) {
        EXPECT_TRUE(name->text().contains(QChar(0x2026)));
    }
}

TEST_F(ProcessesViewTest, TheUserCellShowsAuditArrowAndEffectiveName)
{
    ProcessesView view(services());
    loadSample();
    view.setMode(ProcessesView::Mode::list);
    show(view);
    waitRows(view);
    ProcessListModel& model = view.listModel();
    auto* table = find<QTableView>(view, QStringLiteral("processes.table"));
    // A change of user reads "audit → effective" and the cell asks room for all of it.
    bool changed = false;
    // Stops at the first process whose user text holds an arrow; one such row is enough.
    for (int row = 0; row < model.rowCount() && !changed; ++row) {
        const QModelIndex index = model.index(row, ProcessListModel::user);
        const QString text = index.data().toString();
        if (!text.contains(QChar(0x2192)))
            continue;
        changed = true;
        // The delegate is asked directly and sees only this option, so the table's font has to be
        // filled in for the widths to be comparable.
        QStyleOptionViewItem option;
        option.font = table->font();
        const int wanted
            = table->itemDelegateForColumn(ProcessListModel::user)->sizeHint(option, index).width();
        // The lower bound is measured without the arrow, so it asks for room for the names at
        // least. The next check is the upper bound: the column must be as wide as the cell wants.
        EXPECT_GE(wanted,
            QFontMetrics(table->font()).horizontalAdvance(QString(text).remove(QChar(0x2192)).trimmed()));
        EXPECT_LE(wanted, table->columnWidth(ProcessListModel::user)) << text.toStdString();
    }
    // Without this the test would pass on a sample where no row was ever measured.
    EXPECT_TRUE(changed) << "the sample has no process run through a change of user";
}

TEST_F(ProcessesViewTest, SelectionSurvivesModesFiltersAndARebuild)
{
    ProcessesView view(services());
    loadSample();
    show(view);
    waitRows(view);
    const ProcessNode* node = deepNode(view);
    ASSERT_NE(node, nullptr);
    // The id is kept instead of the pointer, since the rebuild below may replace the nodes, and
    // the id is what the view must find again.
    const ProcessNodeID id = node->id;
    view.selectNode(id);
    view.setMode(ProcessesView::Mode::list);
    auto* table = find<QTableView>(view, QStringLiteral("processes.table"));
    // The row is -1 when the table has no current cell, so the node is asserted before it is read.
    ASSERT_TRUE(view.listModel().node(table->currentIndex().row()));
    EXPECT_EQ(view.listModel().node(table->currentIndex().row())->id, id);

    store().remove(SourceID{9999}); // the same captures, analysed again
    // Two waits in this order: first for the store's work, then for the view's query on the new
    // result.
    waitIdle();
    waitRows(view);
    EXPECT_EQ(view.selection(), id);
    EXPECT_EQ(view.listModel().node(table->currentIndex().row())->id, id);

    view.searchField()->setText(QStringLiteral("no process is called this"));
    waitRows(view);
    EXPECT_EQ(view.listModel().rowCount(), 0);
    EXPECT_EQ(find<QLabel>(view, QStringLiteral("processes.count"))->text(), QStringLiteral("0 images"));
    auto* detail = view.findChild<ProcessDetail*>(QStringLiteral("process.detail"));
    ASSERT_NE(detail, nullptr); // hidden by the filter, still in the pane
    EXPECT_EQ(detail->node().id, id);
    view.searchField()->clear();
    view.setMode(ProcessesView::Mode::tree);
    waitRows(view);
    // The filter had removed the row from both models, so the tree must make it current again from
    // the remembered id.
    EXPECT_EQ(
        view.treeModel().node(find<QTreeView>(view, QStringLiteral("processes.tree"))->currentIndex())->id,
        id);
}

// A search typed key by key, each key's query superseding the one before:
// the spinner shows while it runs, the last key's rows arrive, the selected
// process stays selected and open in the tree, and the table, not shown
// meanwhile, lists the same search once it is.
TEST_F(ProcessesViewTest, TypingShowsTheLastKeysRowsAndKeepsTheSelection)
{
    ProcessesView view(services());
    const ProcessNode* node = showSampleChecked(view);
    ASSERT_NE(node, nullptr);
    const ProcessNodeID id = node->id;
    // Takes what follows the last slash of the path, so "/usr/bin/env" would give "env".
    const QString name = QString::fromUtf8(std::string_view(node->image)).section(QLatin1Char('/'), -1);
    // Three letters or more mean that at least two queries are started and then replaced by a
    // later one.
    ASSERT_GE(name.size(), 3);
    view.selectNode(id);

    auto* spinner = find<QWidget>(view, QStringLiteral("processes.spinner"));
    // Sets each prefix in turn, as typing would: "e", "en", "env". No events are processed in
    // between, so the view must still be updating when the loop ends.
    for (qsizetype length = 1; length <= name.size(); ++length)
        view.searchField()->setText(name.left(length));
    EXPECT_TRUE(view.isUpdating());
    EXPECT_TRUE(spinner->isVisible());
    waitRows(view);
    EXPECT_FALSE(spinner->isVisible());

    PQ::Filter filter;
    filter.search = name.toStdString();
    // The expected rows come from running the query directly with the finished name. They are
    // positions in store().processes(), in the table's default order.
    const std::vector<std::uint32_t> want = PQ::listRows(store().processes(), filter, PQ::defaultOrder());
    EXPECT_EQ(find<QLabel>(view, QStringLiteral("processes.count"))->text(),
        QString::number(want.size()) + QStringLiteral(" images"));
    EXPECT_EQ(view.treeModel().forest().items.size(),
        PQ::forest(store().processes(), store().processTree(), filter).items.size());
    EXPECT_EQ(view.selection(), id);
    auto* tree = find<QTreeView>(view, QStringLiteral("processes.tree"));
    ASSERT_TRUE(tree->currentIndex().isValid());
    EXPECT_EQ(view.treeModel().node(tree->currentIndex())->id, id);
    for (QModelIndex up = tree->currentIndex().parent(); up.isValid(); up = up.parent())
        EXPECT_TRUE(tree->isExpanded(up));

    // Nothing is waited for after the switch, so the table must list the search's rows by the time
    // setMode returns.
    view.setMode(ProcessesView::Mode::list);
    ASSERT_EQ(static_cast<std::size_t>(view.listModel().rowCount()), want.size());
    // Compares addresses: the model must hand out the store's own nodes, in the same order as the
    // query.
    for (std::size_t row = 0; row < want.size(); ++row)
        EXPECT_EQ(view.listModel().node(static_cast<int>(row)), &store().processes()[want[row]]);
    auto* table = find<QTableView>(view, QStringLiteral("processes.table"));
    ASSERT_NE(view.listModel().node(table->currentIndex().row()), nullptr);
    EXPECT_EQ(view.listModel().node(table->currentIndex().row())->id, id);
}

TEST_F(ProcessesViewTest, EachSortableColumnSortsStablyAndTheSigningIdIgnoresClicks)
{
    ProcessesView view(services());
    QAbstractItemModelTester tester(&view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadSample();
    view.setMode(ProcessesView::Mode::list);
    show(view);
    waitRows(view);
    ProcessListModel& model = view.listModel();
    const auto& all = store().processes();
    QHeaderView* header = find<QTableView>(view, QStringLiteral("processes.table"))->horizontalHeader();
    // Placeholder nodes are left out of the list, so only the others are counted.
    EXPECT_EQ(model.rowCount(),
        std::count_if(all.begin(), all.end(), [](const ProcessNode& n) { return !n.isPlaceholder; }));
    for (int column = 0; column < ProcessListModel::count; ++column) {
        if (!isSortableColumn(ProcessListModel::columns(), column))
            continue;
        // Emits the header's signal directly, which runs the view's sorting without a simulated
        // mouse click.
        header->sectionClicked(column);
        waitRows(view);
        // Compares each row with the one before it, and equal values may stand side by side. Pid,
        // event count, image and signer are compared here; for the other sortable columns the
        // model tester still watches the change.
        for (int row = 1; row < model.rowCount(); ++row) {
            const ProcessNode* a = model.node(row - 1);
            const ProcessNode* b = model.node(row);
            if (column == ProcessListModel::pid) {
                ASSERT_LE(a->key.pid, b->key.pid);
            }
            if (column == ProcessListModel::events) {
                ASSERT_LE(a->eventCount, b->eventCount);
            }
            if (column == ProcessListModel::image) {
                ASSERT_LE(a->image, b->image);
            }
            if (column == ProcessListModel::signer) {
                // Signers are ordered by the numeric value of their enum, not by a displayed name.
                ASSERT_LE(static_cast<int>(a->signer()), static_cast<int>(b->signer()));
            }
        }
    }
    // A header moves its indicator on a click before the view has a say, so the test moves it too.
    // The view must then start no query and put the indicator back on writes, the last column the
    // loop sorted by.
    header->setSortIndicator(ProcessListModel::signingID, Qt::AscendingOrder);
    header->sectionClicked(ProcessListModel::signingID);
    EXPECT_FALSE(view.isUpdating());
    EXPECT_EQ(header->sortIndicatorSection(), ProcessListModel::writes);
}

TEST_F(ProcessesViewTest, MenuLeavesOutMissingItemsAndCopiesOneString)
{
    ProcessesView view(services());
    loadSample();
    const auto& all = store().processes();
    // The node needs both an exec event and a cdhash, because the full menu is expected to have an
    // item for each.
    auto withExec = std::find_if(
        all.begin(), all.end(), [](const ProcessNode& n) { return n.execEventID && n.cdhash; });
    ASSERT_NE(withExec, all.end());
    // The same node as if no exec event and no cdhash had been seen.
    ProcessNode bare = *withExec;
    // Only the copy is changed; the store's node keeps both values.
    bare.execEventID.reset();
    bare.cdhash.reset();
    const ProcessNode* without = &bare;
    QMenu* full = view.processMenu(*withExec, &view);
    EXPECT_EQ(actionTexts(full),
        (QStringList{QStringLiteral("Show Events for This Process"), QStringLiteral("Show Exec Event"),
            QStringLiteral("Show Events for Same Executable"), QString(), QStringLiteral("Copy Command Line"),
            QStringLiteral("Copy Path"), QStringLiteral("Copy CDHash")}));
    QMenu* short_ = view.processMenu(*without, &view);
    EXPECT_EQ(actionTexts(short_),
        (QStringList{QStringLiteral("Show Events for This Process"),
            QStringLiteral("Show Events for Same Executable"), QString(), QStringLiteral("Copy Command Line"),
            QStringLiteral("Copy Path")}));
    // A known text goes in first, so that an older clipboard content cannot pass for the copied
    // one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The separator counts as an action: 0 and 1 are the two Show items, 2 is the separator and 3
    // is Copy Command Line.
    short_->actions().at(3)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(without->commandLine()));
    // Position 1 is the item for the same executable. It must switch the store to the events
    // screen and put the image's path into the filter text.
    short_->actions().at(1)->trigger();
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().text, without->image);
    delete full;
    delete short_;
}

TEST_F(ProcessesViewTest, ALineageClickSelectsTheAncestor)
{
    ProcessesView view(services());
    loadSample();
    show(view);
    waitRows(view);
    const ProcessNode* node = deepNode(view);
    ASSERT_NE(node, nullptr);
    view.selectNode(node->id);
    const auto lineage = view.findChildren<QPushButton*>(QStringLiteral("process.lineage"));
    // With two buttons or more, the first is an ancestor and not the selected process, which
    // stands last.
    ASSERT_GE(lineage.size(), 2);
    EXPECT_EQ(lineage.last()->property("nodeID").toLongLong(), raw(node->id));
    // Read before the click, since selecting another process may replace the buttons.
    const qint64 ancestor = lineage.first()->property("nodeID").toLongLong();
    lineage.first()->click();
    EXPECT_EQ(view.selection(), ProcessNodeID{ancestor});
}

TEST_F(ProcessesViewTest, InTheWindowNothingIsClippedWithAProcessSelected)
{
    loadSample();
    MainWindow window(services());
    store().setScreen(Screen::processes);
    show(window);
    auto* view = window.findChild<ProcessesView*>(QStringLiteral("processes"));
    ASSERT_NE(view, nullptr);
    waitRows(*view);
    // The layout is checked twice, because selecting a process fills the detail pane and changes
    // what has to fit.
    EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
    const ProcessNode* node = deepNode(*view);
    ASSERT_NE(node, nullptr);
    view->selectNode(node->id);
    QApplication::processEvents();
    EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
    // The pictures below are taken only when this variable names a folder; an ordinary run ends
    // with the check above.
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    if (!folder.isEmpty()) {
        window.grab().save(folder + QStringLiteral("/processes-selected.png"));
        view->searchField()->setText(QStringLiteral("mdworker"));
        // Paints the window without waiting for the query, so this picture can show the search
        // still running; the next one is taken once its rows are in.
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/processes-searching.png"));
        waitRows(*view);
        window.grab().save(folder + QStringLiteral("/processes-found.png"));
        view->searchField()->clear();
        waitRows(*view);
        view->setMode(ProcessesView::Mode::list);
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/processes-list.png"));
        // The palette belongs to the whole application, so it is kept here and set back at the end
        // for the tests that follow.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(reviewDarkPalette());
        view->setMode(ProcessesView::Mode::tree);
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/processes-dark.png"));
        QApplication::setPalette(light);
    }
}

} // namespace
