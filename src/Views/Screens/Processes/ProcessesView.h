#pragma once

#include "Analysis/ProcessQuery.h"
#include "Components/KeepSelection.h"
#include "Items/ProcessesModel.h"
#include "Screens/ScreenView.h"

#include <memory>
#include <optional>

class AppServices;
class InspectorPane;
class EventStore;
class ProcessSelection;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolButton;
class QTreeView;

// The "Processes" screen: the store's process tree as an expandable tree or
// a sortable table, narrowed by a search and three toggles, with the selected
// process in the inspector. The forest and the table rows are computed on a
// worker; the screen keeps its view state (mode, filter, order, selected node
// id) and keeps the selection by id across rebuilds, filters and modes. Other
// screens hand it a process through ProcessSelection. GUI thread.
class ProcessesView : public ScreenView {
    Q_OBJECT

public:
    enum class Mode { tree, list };

    explicit ProcessesView(AppServices& services, QWidget* parent = nullptr);
    ~ProcessesView() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // The tree or the table, whichever the mode shows.
    QWidget* mainView() const override;
    std::optional<ProcessNodeID> selection() const { return keeper().id(); }
    // Selects the node, expands its ancestors in the tree and scrolls to it;
    // a node the filters hide is still shown in the pane.
    void selectNode(ProcessNodeID id);
    // A worker's result is pending.
    bool isUpdating() const { return m_processes.isUpdating(); }

    ProcessTreeModel& treeModel() { return m_processes.tree(); }
    ProcessListModel& listModel() { return m_processes.list(); }
    // The menu of one node (owned by `parent`, deleted on close).
    QMenu* processMenu(const ProcessNode& node, QWidget* parent);

signals:
    // The rows of the latest filter are in place.
    void updated();

private:
    void build();
    QWidget* buildFilterBar();
    void buildViews(QStackedWidget* stack);
    // Opens the branches a search found, once per forest.
    void openBranches();
    void requery();
    void applied();
    void failed(const QString& sentence);
    // The count or a failure beside the spinner, shown while a query runs.
    void showStatus(const QString& text);
    void takeHandoff();
    // The keeper of the view the mode shows.
    KeepSelection<ProcessNodeID>& keeper() const;
    void chosen(KeepSelection<ProcessNodeID>& from);
    void updatePane();
    void sortBy(int column);
    void openMenu(const ProcessNode* node, QWidget* on, const QPoint& at);

    EventStore& m_store;
    ProcessSelection& m_handoff;
    ProcessesModel m_processes;
    ProcessTreeModel& m_tree = m_processes.tree();
    ProcessListModel& m_list = m_processes.list();
    Mode m_mode = Mode::tree;
    bool m_openPending = false; // the forest's branches are not opened yet
    ProcessQuery::Filter m_filter;
    SortOrder m_order = ProcessesModel::Query().order; // columns by position
    // One per view, both holding the one selected node: the hidden view's
    // follows the shown one's, so a mode change keeps the selection.
    std::unique_ptr<KeepSelection<ProcessNodeID>> m_treeSelection;
    std::unique_ptr<KeepSelection<ProcessNodeID>> m_listSelection;

    QToolButton* m_treeButton = nullptr;
    QToolButton* m_listButton = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_spinner = nullptr; // while a query runs
    QStackedWidget* m_views = nullptr;
    QTreeView* m_treeView = nullptr;
    QTableView* m_tableView = nullptr;
    InspectorPane* m_inspector = nullptr;
};
