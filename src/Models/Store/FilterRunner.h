#pragma once

#include "Model/EventList.h"
#include "Support/LatestJob.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class UserResolver;

// Matches the store's filter over its events on the job pool. A request
// waits for the debounce, so a burst of edits costs one pass, and supersedes
// the one before; the inputs are read when the pass starts, so it matches
// what the store shows then. GUI thread.
class FilterRunner : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        EventListPtr events;
        EventFilter filter;
        std::shared_ptr<const ProcessIDMap> processIDs;
    };

    // `inputs` is asked when a pass starts; `users` names users in the text
    // query and outlives the runner.
    FilterRunner(std::function<Inputs()> inputs, const UserResolver& users, QObject* parent = nullptr);

    // Starts a pass after `delayMs` (0: from the event loop), dropping the
    // one before.
    void schedule(int delayMs);
    // Drops the waiting or running pass: nothing more is published.
    void cancel();

signals:
    // The events that pass the filter (all of them when it is inactive).
    void matched(const EventListPtr& list);
    // A pass threw; the filtered list stays as it was.
    void failed(const JobFailure& failure);

private:
    void start();

    std::function<Inputs()> m_inputs;
    const UserResolver& m_users;
    QTimer m_timer; // the debounce; single-shot
    // The pass borrows the resolver; its failure goes out as `failed`.
    LatestJob<EventListPtr> m_pass{
        this, [this](const JobFailure& failure) { emit failed(failure); }, Borrows::members};
};
