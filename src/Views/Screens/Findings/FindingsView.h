#pragma once

#include "Analysis/Finding.h"
#include "Components/KeepSelection.h"
#include "Items/FindingsModel.h"
#include "Screens/ScreenView.h"

#include <memory>
#include <optional>

class AppServices;
class ChipButton;
class ContentUnavailable;
class EventStore;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class InspectorPane;
class QTableView;

// The "Findings" screen: the store's findings narrowed by a minimum severity,
// a search and the category chips, sorted by column, with the selected
// finding in the inspector. The rows are computed on a worker by the model;
// the screen keeps only its view state (minimum, search, order, selected
// finding id). Drill-downs go through the store and are the last thing a
// handler does: they may replace this screen. GUI thread.
class FindingsView : public ScreenView {
    Q_OBJECT

public:
    explicit FindingsView(AppServices& services, QWidget* parent = nullptr);
    ~FindingsView() override;

    FindingsModel& model() { return m_model; }
    std::optional<Uuid> selection() const { return m_selection ? m_selection->id() : std::nullopt; }

    // The row menu for the finding of `row`: empty (null) when no finding is there.
    QMenu* rowMenu(int row, QWidget* parent);

private:
    void build();
    QWidget* buildHeader();
    void buildTable();
    void requery();
    void applyRows();
    void rebuildChips();
    void updateOverlay();
    void updatePane();
    void sortBy(int column);
    void chipClicked(const QString& category);
    const Finding* findingByID(const Uuid& id) const;
    void showRelated(int row);
    void showAround(int row);

    EventStore& m_store;
    FindingsModel m_model;
    Severity m_minimum = Severity::low;
    SortOrder m_order = FindingsModel::Query().order; // columns by position

    QComboBox* m_minimumPicker = nullptr;
    QWidget* m_chipStrip = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QLabel* m_count = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailable* m_overlay = nullptr;
    InspectorPane* m_inspector = nullptr;
    std::unique_ptr<KeepSelection<Uuid>> m_selection;
};
