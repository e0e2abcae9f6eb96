#pragma once

#include "Components/InspectorText.h"
#include "Model/ESEvent.h"
#include "Support/LatestJob.h"

#include <QScrollArea>

#include <cstdint>
#include <memory>

class CodeBox;
class EventStore;
class Expander;
class JSONTreeView;
class ProcessSelection;
class QLabel;
class QMenu;
class QVBoxLayout;

// Everything known about one event in a scrolling column: the header with
// type, outcome, time and copy menu; the command line or summary; the
// details; a card per process involved; the JSON as a tree and as text.
//
// It shares the event it shows (a store's or live snapshot's event, kept
// alive through its snapshot) or holds its own copy, and long capture texts
// are shown by their beginning: rows and boxes convert the whole of one only
// when it is copied, and a large event's copy texts are made on a worker.
// A new event
// rebuilds the sections once per event-loop turn, however many arrive in
// it, and the old ones are deleted later, so a card button whose action
// changes the event or the screen is never deleted under itself. The two
// expanders ("All fields", "eslogger JSON") and the tree's open rows stay as
// the user left them across events. GUI thread.
class EventInspector : public QScrollArea {
    Q_OBJECT

public:
    EventInspector(EventStore& store, ProcessSelection& processSelection, QWidget* parent = nullptr);
    ~EventInspector() override;

    // Shows a copy of `event` from the next event-loop turn on.
    void setEvent(const ESEvent& event);
    // Shows `event` (kept alive, not copied) from the next event-loop turn on.
    void setEvent(std::shared_ptr<const ESEvent> event);
    // Shows nothing.
    void clear();
    // The event shown (or about to be); null when none.
    const ESEvent* event() const { return m_event.get(); }

    bool showTree() const;
    bool showRaw() const;
    void setShowTree(bool show);
    void setShowRaw(bool show);

    // The header's copy menu for the event shown; null when none.
    QMenu* makeCopyMenu(QWidget* parent);
    JSONTreeView* tree() const { return m_tree; }

    // Performs a pending rebuild now (tests and the screenshot run).
    void rebuildNow();

    // The width the events screen gives its inspector column at first, and its least.
    static constexpr int kIdealWidth = 420;
    static constexpr int kMinimumWidth = 340;

signals:
    // The sections show the event set last.
    void rebuilt();

protected:
    using QScrollArea::event; // Qt's event handler, not hidden by the event shown

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* makeSections(const std::shared_ptr<const ESEvent>& event);
    QWidget* makeHeader(const ESEvent& event);
    void prettyTextFailed(const JobFailure& failure);
    void fillRawText();
    void showTreeOrMessage();
    void keepTreeRowVisible(const QModelIndex& current);

    EventStore& m_store;
    ProcessSelection& m_processSelection;
    // Shared with the copy menu's items and the rows' copies.
    std::shared_ptr<const ESEvent> m_event;
    bool m_rebuildScheduled = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_sections = nullptr;
    Expander* m_treeExpander = nullptr;
    JSONTreeView* m_tree = nullptr;
    QLabel* m_treeMessage = nullptr;
    Expander* m_rawExpander = nullptr;
    QLabel* m_rawTitle = nullptr;
    CodeBox* m_rawText = nullptr;
    bool m_rawTextCurrent = false;
    // The event whose pretty JSON the raw box holds, once it holds it whole:
    // "Copy as JSON" of that event shares the box's text instead of making
    // a second one (two copies of half a gigabyte's text).
    std::shared_ptr<const ESEvent> m_rawTextOf;
    // A pretty text that fails says why in its box.
    LatestJob<InspectorText::Copied> m_prettyText{
        this, [this](const JobFailure& failure) { prettyTextFailed(failure); }};
};
