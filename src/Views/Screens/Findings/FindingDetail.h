#pragma once

#include "Analysis/Finding.h"
#include "Model/ESEvent.h"

#include <QScrollArea>

class EventStore;
class QLabel;
class QPushButton;

// The inspector pane of the findings screen: one finding in full, with its
// technique's page, a drill-down to its events and the first of them. Holds
// a copy of the finding; built afresh for each selection. GUI thread.
class FindingDetail : public QScrollArea {
    Q_OBJECT

public:
    // Evidence rows list at most this many of the first ids.
    static constexpr std::size_t kEvidenceRows = 12;

    FindingDetail(EventStore& store, Finding finding, QWidget* parent = nullptr);

    const Finding& finding() const { return m_finding; }
    // "Copy Summary": the summary alone on the clipboard.
    void copySummary() const;
    // "Show Events": the finding's events, labelled with its rule. May
    // destroy this pane (the window replaces the screen): nothing runs after it.
    void showEvents();

private:
    void build();
    QWidget* evidenceRow(const ESEvent& event, QWidget* parent);

    EventStore& m_store;
    Finding m_finding;
};
