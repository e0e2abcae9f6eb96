#pragma once

#include "Components/KeepSelection.h"
#include "Items/EventTableModel.h"
#include "Screens/ScreenView.h"

#include <memory>

class AppServices;
class EventStore;
class EventTableView;
class FilterBar;
class EventInspector;
class ProcessSelection;
class QLabel;
class InspectorSplit;
class InspectorPane;
class QToolButton;

// The events screen: the filter bar, the table of the store's filtered
// events in the chosen order, the footer and the inspector column. The
// selection lives in the store: the table follows it, and a user's change of
// row writes it. GUI thread.
class EventsView : public ScreenView {
    Q_OBJECT

public:
    explicit EventsView(AppServices& services, QWidget* parent = nullptr);
    ~EventsView() override;

    EventTableModel& model() { return m_model; }
    EventTableView* table() const { return m_table; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMain();
    void connectModels();
    QWidget* buildFooter();
    QWidget* buildInspectorColumn();
    void syncSelectionFromStore();
    void revealCurrentLater();
    void updateInspector();
    void updateFooter();
    void updateOverlay();

    AppServices& m_services;
    EventStore& m_store;
    ProcessSelection& m_processSelection;
    EventTableModel m_model;
    InspectorSplit* m_splitter = nullptr;
    FilterBar* m_filterBar = nullptr;
    EventTableView* m_table = nullptr;
    QWidget* m_overlay = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_identity = nullptr;
    QWidget* m_inspectorColumn = nullptr;
    InspectorPane* m_inspectorPages = nullptr;
    EventInspector* m_inspector = nullptr;
    QToolButton* m_inspectorButton = nullptr;
    // Shows the store's selection; the user's row goes back to the store.
    std::unique_ptr<KeepSelection<EventID>> m_selection;
    bool m_centerPending = false;
};
