#pragma once

#include "Analysis/CaptureStats.h"
#include "Components/KeepSelection.h"
#include "Items/EventTableModel.h"
#include "Model/Ids.h"
#include "Screens/ScreenView.h"
#include "Style/Palette.h"
#include "Support/LatestJob.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class AppServices;
class BarList;
class ContentUnavailable;
class EventStore;
class EventTableView;
class ProcessSelection;
class UserResolver;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

// The frame shared by the file activity and access screens: three top-six
// cards in a row, a control bar the screen fills with its own controls and
// the event count, and an event table over the rows with an empty state laid
// over it. Rows, cards and count come from one pass that runs on a worker
// whenever an input changes (the store's events, a control, the search after
// a pause in typing); a newer pass cancels the older, a stale result is
// dropped, and a result is applied in one step, so the three always agree.
// The selected row is kept by event id across passes. GUI thread.
class ActivityScreen : public ScreenView {
    Q_OBJECT

public:
    struct CardLook {
        QString title;
        QString symbol;
        Palette::Named tint;
        bool monospaced = false;
        bool clickable = false;
    };

    struct Content {
        QString name; // the object name, and the prefix of its parts' names
        QString title;
        QString searchPrompt;
        std::array<CardLook, 3> cards;
        std::vector<EventColumn> columns;
        QString emptySymbol;
        QString emptyTitle;
        QString emptyDescription;
        QString drillDownLabel; // the events screen's filter label for one event
    };

    using Cards = std::array<std::vector<CountItem>, 3>;

    // What one pass gives: the rows (a list over the store's events, in store
    // order) and, when computed, the cards.
    struct Pass {
        std::vector<const ESEvent*> rows;
        std::optional<Cards> cards;
    };

    // One pass over the store's events, built on the GUI thread with a copy of
    // the screen's inputs and run on a worker. Nothing when cancelled.
    using Job = std::function<std::optional<Pass>(std::span<const ESEvent* const>, const std::atomic<bool>*)>;

    ~ActivityScreen() override;

    EventTableModel& model() { return m_model; }
    EventTableView* table() const { return m_table; }
    QLineEdit* search() const { return m_search; }
    BarList* card(std::size_t index) const { return m_cardLists[index]; }
    // True from a change of input until its pass has been applied.
    bool isUpdating() const { return m_updating; }
    // Passes use this many workers (0: one per core); tests pin it.
    void setWorkers(unsigned workers) { m_workers = workers; }

signals:
    // A pass was applied: rows, cards and count changed together.
    void updated();

protected:
    ActivityScreen(AppServices& services, Content content, QWidget* parent = nullptr);

    // Builds the job for the current inputs; `withCards` false lets a screen
    // whose cards do not depend on its inputs skip them.
    virtual Job makeJob(bool withCards) const = 0;
    // A click on a clickable card's row.
    virtual void cardRowSelected(std::size_t card, const CountItem& item) = 0;
    // The cards depend only on the store's events: passes for other inputs
    // keep the cards already shown.
    void setCardsFollowEventsOnly(bool only) { m_cardsFollowEventsOnly = only; }

    // Controls in the control bar, before the count: a titled picker of
    // `width` listing `titles` (the first chosen), and a checkbox. A change
    // of either recomputes at once.
    QComboBox* addPicker(const QString& title, const QStringList& titles, int width, const QString& name);
    QCheckBox* addToggle(const QString& text, bool checked, const QString& name);
    // Replaces the search text and recomputes at once (a card click).
    void setSearchText(const QString& text);
    QString searchText() const;
    // Recomputes at once, cancelling a pass under way.
    void recompute();
    const UserResolver& users() const;
    unsigned workers() const { return m_workers; }

private:
    QWidget* buildCards();
    QWidget* buildControlBar();
    QWidget* buildTable();
    void addControl(QWidget* widget);
    void start(bool withCards);
    struct Applied {
        EventListPtr list;
        EventTableModel::Presorted sorted;
        std::optional<Cards> cards;
    };
    void apply(Applied pass);
    void passFailed(const JobFailure& failure);
    void drillDown(const QModelIndex& index);

    EventStore& m_store;
    ProcessSelection& m_processSelection;
    Content m_content;
    EventTableModel m_model;
    EventTableView* m_table = nullptr;
    ContentUnavailable* m_overlay = nullptr;
    QLineEdit* m_search = nullptr;
    QHBoxLayout* m_controls = nullptr;
    QLabel* m_count = nullptr;
    std::array<BarList*, 3> m_cardLists{};
    QTimer m_debounce;
    std::unique_ptr<KeepSelection<EventID>> m_selection;
    bool m_cardsFollowEventsOnly = false;
    bool m_cardsStale = true;
    bool m_updating = false;
    unsigned m_workers = 0;
    // Declared last: a pass borrows the resolver.
    LatestJob<Applied> m_pass{
        this, [this](const JobFailure& failure) { passFailed(failure); }, Borrows::members};
};
