/*
 * Checks that a view's selection survives a rebuild of its model, by remembering ids instead of
 * rows. The table-driven test selects rows in a flat table, rebuilds it in one of three ways, then
 * compares the ids selected in the view with the ids the keeper holds; the two differ when an id
 * has lost its row. The tree test looks for a row under collapsed parents, through a proxy. Both
 * count the calls of the keeper's change callback, which tells a user's choice from a rebuild.
 */
#include "Components/KeepSelection.h"
#include "UiTestSupport.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using Keeper = KeepSelection<int>;

// A flat table of ids, two columns, rebuilt as the screens' models are: the
// rows replaced in one reset, reordered in a layout change, or removed.
class IDTable : public QAbstractTableModel {
public:
    void setIDs(std::vector<int> ids)
    {
        beginResetModel();
        m_ids = std::move(ids);
        endResetModel();
    }
    // Maps the persistent indexes by id, because the selection follows its rows through a layout
    // change by them. With {3, 1, 2} and row 0 selected, id 3 is found at position 2 of the sorted
    // ids, so its index moves from row 0 to row 2. Ids must be unique, or two rows would map to
    // the same one.
    void sortIDs()
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, since a selection model makes its persistent indexes while
        // handling it.
        const QModelIndexList before = persistentIndexList();
        std::vector<int> sorted = m_ids;
        std::sort(sorted.begin(), sorted.end());
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const auto row
                = std::find(sorted.begin(), sorted.end(), m_ids[static_cast<std::size_t>(index.row())]);
            after.append(createIndex(static_cast<int>(row - sorted.begin()), index.column()));
        }
        // The old order is replaced after the loop, because the rows in `before` count in it.
        m_ids = std::move(sorted);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // Needs at least one id: erasing from an empty vector is undefined.
    void removeFirst()
    {
        beginRemoveRows({}, 0, 0);
        m_ids.erase(m_ids.begin());
        endRemoveRows();
    }
    QModelIndex find(int id) const
    {
        const auto row = std::find(m_ids.begin(), m_ids.end(), id);
        // An id without a row gives an invalid index, which tells the keeper that the row is gone.
        return row == m_ids.end() ? QModelIndex() : index(static_cast<int>(row - m_ids.begin()), 0);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return index.column() == 0 ? QVariant(m_ids[static_cast<std::size_t>(index.row())]) : QVariant();
    }

private:
    std::vector<int> m_ids;
};

// Takes the id from column 0 whichever column the index is in. An invalid index or a text that is
// no number leaves `ok` false and gives no id.
std::optional<int> idOf(const QModelIndex& index)
{
    bool ok = false;
    const int id = index.siblingAtColumn(0).data().toInt(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

QModelIndex find(const QStandardItemModel& model, int id)
{
    // The recursive flag reaches the nested items, and the exact match keeps 1 from finding 10 or
    // 100.
    const QList<QStandardItem*> found
        = model.findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? QModelIndex() : found.front()->index();
}

std::set<int> selectedIDs(const QAbstractItemView& view)
{
    std::set<int> ids;
    // selectedRows() leaves out a row that is selected in one of its columns but not the other.
    for (const QModelIndex& row : view.selectionModel()->selectedRows())
        ids.insert(*idOf(row));
    return ids;
}

enum class Rebuild {
    reset, // the rows replaced: `after` in its order
    sort, // the same rows reordered in a layout change
    removeFirst, // the first row removed inside the keeper's rebuild
};

// `shown` and `kept` are separate because a kept id may have no row: when {1, 2, 3} with 2
// selected becomes {1, 3}, nothing is shown but 2 is still kept, unless `whenHidden` is forget.
struct Case {
    const char* name;
    Keeper::Follows follows;
    Keeper::WhenHidden whenHidden;
    std::vector<int> before;
    std::vector<int> chosen; // the rows the user selects
    Rebuild rebuild;
    std::vector<int> after; // for a reset
    std::set<int> shown; // the ids selected in the view afterwards
    std::set<int> kept; // the keeper's ids afterwards
};

using F = Keeper::Follows;
using W = Keeper::WhenHidden;

const Case kCases[] = {
    {"ReorderedRowKeepsTheCurrentID", F::current, W::keep, {1, 2, 3}, {2}, Rebuild::reset, {3, 1, 2}, {2},
        {2}},
    {"FilteredOutRowIsKeptUnshown", F::current, W::keep, {1, 2, 3}, {2}, Rebuild::reset, {1, 3}, {}, {2}},
    {"FilteredOutRowIsForgotten", F::current, W::forget, {1, 2, 3}, {2}, Rebuild::reset, {1, 3}, {}, {}},
    {"SortKeepsTheSelectedID", F::selection, W::keep, {3, 1, 2}, {3}, Rebuild::sort, {}, {3}, {3}},
    {"ExtendedSelectionKeepsEveryID", F::rows, W::keep, {1, 2, 3, 4}, {1, 3}, Rebuild::reset, {4, 3, 2, 1},
        {1, 3}, {1, 3}},
    {"ExtendedSelectionKeepsAHiddenID", F::rows, W::keep, {1, 2, 3, 4}, {1, 3}, Rebuild::reset, {2, 3, 4},
        {3}, {1, 3}},
    {"RemovedRowsAboveAreNotTheUsers", F::selection, W::keep, {1, 2, 3}, {3}, Rebuild::removeFirst, {}, {3},
        {3}},
    {"RemovedSelectedRowIsNotTheUsers", F::selection, W::keep, {1, 2, 3}, {1}, Rebuild::removeFirst, {}, {},
        {1}},
};

class KeepSelectionTest : public UiTest, public ::testing::WithParamInterface<Case> { };

TEST_P(KeepSelectionTest, FindsTheRowsAgainByID)
{
    const Case& c = GetParam();
    IDTable model;
    model.setIDs(c.before);
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    int changes = 0;
    // Declared after the model, the view and the counter, so it is destroyed before the things its
    // callbacks refer to.
    Keeper keeper(
        view, {idOf, [&](int id) { return model.find(id); }, [&] { ++changes; }}, c.whenHidden, c.follows);

    for (int id : c.chosen) {
        const QModelIndex row = model.find(id);
        // The first id clears the old selection and the later ones add to it, so {1, 3} ends with
        // both selected and 3 current. The Rows flag selects both columns, as selectedIDs() needs.
        view.selectionModel()->setCurrentIndex(row,
            (id == c.chosen.front() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select)
                | QItemSelectionModel::Rows);
    }
    const std::set<int> chosen(c.chosen.begin(), c.chosen.end());
    ASSERT_EQ(std::set<int>(keeper.ids().begin(), keeper.ids().end()), chosen);
    // Choosing the rows may itself count as changes, so the rebuild is measured from here.
    const int userChanges = changes;

    switch (c.rebuild) {
    case Rebuild::reset:
        model.setIDs(c.after);
        break;
    case Rebuild::sort:
        model.sortIDs();
        break;
    case Rebuild::removeFirst:
        // Qt moves the current index when its row is removed; inside rebuild() such a move must
        // not replace the kept id.
        keeper.rebuild([&] { model.removeFirst(); });
        break;
    }

    EXPECT_EQ(selectedIDs(view), c.shown);
    EXPECT_EQ(std::set<int>(keeper.ids().begin(), keeper.ids().end()), c.kept);
    EXPECT_EQ(changes, userChanges) << "a rebuild is not the user's choice";
    if (!c.shown.empty()) {
        EXPECT_TRUE(c.shown.contains(*idOf(view.currentIndex())));
    }
}

INSTANTIATE_TEST_SUITE_P(Rebuilds, KeepSelectionTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// In a tree a row found again under a collapsed parent is shown: its
// parents are expanded; a choice made elsewhere tells `shown`, not `changed`.
TEST(KeepSelectionTree, ExpandsTheParentsOfTheRowItFinds)
{
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    auto build = [&] {
        // The source is detached while the items are replaced, so the view never sees a half-built
        // tree.
        proxy.setSourceModel(nullptr);
        model.clear();
        auto* root = new QStandardItem(QStringLiteral("1"));
        auto* child = new QStandardItem(QStringLiteral("10"));
        child->appendRow(new QStandardItem(QStringLiteral("100")));
        root->appendRow(child);
        model.appendRow(root);
        proxy.setSourceModel(&model); // a reset with the rows in place
    };
    build();
    QTreeView view;
    view.setModel(&proxy);
    int changes = 0;
    std::vector<int> shown;
    // The lookup maps to the proxy, because the view works with the proxy's indexes and not the
    // source's.
    Keeper keeper(view,
        {idOf, [&](int id) { return proxy.mapFromSource(find(model, id)); }, [&] { ++changes; },
            [&](const QModelIndex& index) { shown.push_back(*idOf(index)); }});

    keeper.select(100, false);
    EXPECT_EQ(selectedIDs(view), std::set<int>{100});
    EXPECT_TRUE(view.isExpanded(proxy.mapFromSource(find(model, 1))));
    EXPECT_TRUE(view.isExpanded(proxy.mapFromSource(find(model, 10))));

    build(); // a reset collapses everything
    EXPECT_EQ(selectedIDs(view), std::set<int>{100});
    EXPECT_TRUE(view.isExpanded(proxy.mapFromSource(find(model, 10))));
    // One entry comes from select() and one from the rebuild.
    EXPECT_EQ(shown, (std::vector<int>{100, 100}));
    EXPECT_EQ(changes, 0);

    // A move made through the view is the user's, so the count goes from 0 to 1.
    view.setCurrentIndex(proxy.mapFromSource(find(model, 1))); // the user's move
    EXPECT_EQ(keeper.id(), 1);
    EXPECT_EQ(changes, 1);
}

} // namespace
