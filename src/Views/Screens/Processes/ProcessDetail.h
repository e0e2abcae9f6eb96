#pragma once

#include "Analysis/ProcessNode.h"

#include <QScrollArea>

#include <functional>

class EventStore;
class QVBoxLayout;

// The inspector pane of the process screen: one node in full, with its
// warnings, its facts, its lineage from the top of the store's tree (a
// click selects an ancestor through `select`) and drill-downs to its events.
// Holds a copy of the node; built afresh for each selection. GUI thread.
class ProcessDetail : public QScrollArea {
    Q_OBJECT

public:
    ProcessDetail(EventStore& store, ProcessNode node, std::function<void(ProcessNodeID)> select,
        QWidget* parent = nullptr);

    const ProcessNode& node() const { return m_node; }
    void copyCommandLine() const;

private:
    void build();
    void addWarnings(QVBoxLayout* stack, QWidget* page);
    void addRows(QVBoxLayout* stack, QWidget* page);
    void addLineage(QVBoxLayout* stack, QWidget* page);
    void addButtons(QVBoxLayout* stack, QWidget* page);

    EventStore& m_store;
    ProcessNode m_node;
    std::function<void(ProcessNodeID)> m_select;
};
