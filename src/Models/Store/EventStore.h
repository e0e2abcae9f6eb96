#pragma once

#include "Analysis/CaptureStats.h"
#include "Analysis/Finding.h"
#include "Analysis/ProcessNode.h"
#include "Analysis/StoreAnalysis.h"
#include "Model/CaptureSource.h"
#include "Model/EventFilter.h"
#include "Model/EventList.h"
#include "Model/Screen.h"
#include "Store/FilterRunner.h"
#include "Support/FileBytes.h"
#include "Support/JobList.h"

class UserResolver;

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

// The application's one model of loaded captures. Lives on the GUI thread;
// every field changes there only. Reading, generating, parsing and the
// rebuild (CaptureLoader) run as jobs over snapshots, and the filter
// matching in the FilterRunner; their results come back to the GUI thread,
// where the store publishes them.
//
// Loading operations (open, openSample, importLive, remove, closeAll) run one
// at a time in the order asked; a call made while one runs is queued behind
// it. So a job's result is always the running operation's: none is ever
// stale.
class EventStore : public QObject {
    Q_OBJECT

public:
    // Wait after a filter change before matching, so a burst of edits costs one pass.
    static constexpr int kFilterDebounceMs = 180;

    explicit EventStore(QObject* parent = nullptr);
    // A store whose jobs name users through `users` (the process's resolver
    // otherwise), which must outlive it.
    explicit EventStore(UserResolver& users, QObject* parent = nullptr);
    ~EventStore() override;

    // ---- Observable fields ----
    Screen screen() const { return m_screen; }
    void setScreen(Screen screen);
    const std::vector<CaptureSource>& sources() const { return m_sources; }
    // All loaded events, merged and in store order; never null.
    const EventListPtr& events() const { return m_analysis->events; }
    const std::vector<ProcessNode>& processes() const { return m_analysis->processes; }
    // The tree over `processes()`.
    const ProcessTree& processTree() const { return m_analysis->processTree; }
    const ProcessIDMap& processIDByKey() const { return *m_analysis->processIDByKey; }
    const std::vector<Finding>& findings() const { return m_analysis->findings; }
    const CaptureStats& stats() const { return m_analysis->stats; }
    // The whole analysis the getters above read; never null. A rebuild
    // publishes a new one (in the step that emits their change signals) and
    // never changes a published one, so a worker may hold it while it reads.
    const std::shared_ptr<const StoreAnalysis>& analysis() const { return m_analysis; }
    // The events that pass `filter`; never null.
    const EventListPtr& filtered() const { return m_filtered; }
    bool isFiltering() const { return m_isFiltering; }
    bool isLoading() const { return m_isLoading; }
    const QString& loadingMessage() const { return m_loadingMessage; }
    // What the last loading operation could not do, one line per failure:
    // every file of an open that could not be read is named. A value set
    // here starts over.
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);
    std::optional<EventID> selectedEventID() const { return m_selectedEventID; }
    void setSelectedEventID(std::optional<EventID> id);
    const EventFilter& filter() const { return m_filter; }
    // A different value (label included) schedules a refilter after kFilterDebounceMs.
    void setFilter(EventFilter filter);

    // One capture's events in the parser's order; null when no source has the id.
    EventSnapshot rawEvents(SourceID source) const;
    // The same as a list for the exporters and analyses; empty when no source has the id.
    EventListPtr sourceEvents(SourceID source) const;
    SourceID nextSourceID() const { return m_nextSourceID; }
    EventID nextEventID() const { return m_nextEventID; }
    // The most one file load takes into memory (FileBytes' default unless
    // set); a larger or endless input sets lastError instead.
    void setReadLimit(ReadLimit limit) { m_readLimit = std::move(limit); }
    // True while a loading operation runs or waits.
    bool isBusy() const { return m_operationRunning || !m_pending.empty(); }
    // True while an open runs that cancelLoading can still stop.
    bool canCancel() const { return m_open && !m_open->isCancelled(); }

    // ---- Loading ----
    // Each file becomes one capture (a file that cannot be read sets
    // lastError and is skipped), then one rebuild. An empty list does nothing.
    void open(const QStringList& paths, CaptureSource::Kind kind = CaptureSource::Kind::file);
    // The generated sample incident as one capture of kind sample.
    void openSample();
    // A batch of live events as one capture; their raw bytes are taken now.
    void importLive(std::span<const ESEvent* const> events);
    // Drops one capture, then rebuilds (also when no source has the id).
    void remove(SourceID source);
    // Drops every capture and what was derived from them; the id counters go on.
    void closeAll();
    // Stops the running open: a read that waits (a FIFO without a writer)
    // or runs ends now, the files after it are not read, and the captures
    // read before it stay. Cancelled is no failure: lastError stays as it
    // is. The operations queued behind it run as asked.
    void cancelLoading();

    // ---- Drill-down and lookups ----
    void showEvents(EventFilter filter);
    // Exactly these events under a caption; selects the first id.
    void showEvents(const std::vector<EventID>& ids, const QString& label);
    void showProcessEvents(const ProcessNode& node);
    // Valid while the current `events()` list is held (until eventsChanged).
    const ESEvent* event(EventID id) const;
    // The same event, keeping its list (and so its capture) alive for as long as it is held.
    std::shared_ptr<const ESEvent> sharedEvent(EventID id) const;
    // The names of uids and gids that searches, exports and screens show.
    const UserResolver& users() const { return m_users; }
    using QObject::event; // the event handler stays reachable beside the lookup
    // Valid until processesChanged.
    const ProcessNode* process(ProcessNodeID id) const;

signals:
    void screenChanged();
    void sourcesChanged();
    void eventsChanged();
    void processesChanged();
    void processIDByKeyChanged();
    void findingsChanged();
    void statsChanged();
    void filteredChanged();
    void isFilteringChanged();
    void isLoadingChanged();
    void loadingMessageChanged();
    void lastErrorChanged();
    void selectedEventIDChanged();
    void filterChanged();
    void canCancelChanged();
    // A loading operation has ended and none waits.
    void idle();

private:
    struct OpenJob;

    using Step = std::function<void()>;

    void enqueue(Step start);
    void finishOperation();
    // Runs the first waiting operation.
    void startNext();

    void readNext(std::shared_ptr<OpenJob> job);
    // `opened`: the stamp of a file's capture, taken when its read began.
    void ingest(SharedBytes data, QString name, std::optional<QString> path, CaptureSource::Kind kind,
        Step then, std::optional<FileStamp> opened = std::nullopt);
    void rebuild(Step then);
    void runCloseAll();
    void forgetSampleNamesIfGone();
    // After a rebuild that threw: drops the captures added since the last
    // analysis and says why in lastError.
    void dropUnanalysedCaptures(const JobFailure& failure);

    void scheduleFilter(bool immediate);
    FilterRunner::Inputs filterInputs() const;

    void setIsLoading(bool loading);
    // Adds one line to what the running operation reports in lastError.
    void reportError(const QString& error);
    void setLoadingMessage(const QString& message);
    void setIsFiltering(bool filtering);
    void publishFiltered(EventListPtr list);
    // `keysChange`: its process keys differ from the published ones.
    void publishAnalysis(std::shared_ptr<const StoreAnalysis> analysis, bool keysChange);

    // What lastError says when the job for capture `name` threw.
    QString failureMessage(const QString& name, const JobFailure& failure) const;
    Screen m_screen = Screen::dashboard;
    std::vector<CaptureSource> m_sources;
    StoreCaptures m_rawBySource;
    std::shared_ptr<const StoreAnalysis> m_analysis;
    EventListPtr m_filtered;
    bool m_isFiltering = false;
    bool m_isLoading = false;
    QString m_loadingMessage;
    std::optional<QString> m_lastError;
    std::optional<EventID> m_selectedEventID;
    EventFilter m_filter;
    // The captures the published analysis was built from: a rebuild that
    // fails drops those added since, so the store keeps what it showed.
    std::set<SourceID> m_analysedSources;
    SourceID m_nextSourceID{1};
    EventID m_nextEventID{1};
    ReadLimit m_readLimit = defaultReadLimit();

    std::deque<Step> m_pending;
    // The failures of the running operation, as lastError shows them.
    QStringList m_operationErrors;
    // The token of the running open's reads, which cancelLoading and the
    // destructor set; nothing while no open runs.
    std::optional<CancelToken> m_open;
    bool m_operationRunning = false;

    // The process's name resolver: the store names the sample's accounts in
    // it while a sample is loaded, and hands it to the jobs that resolve names.
    UserResolver& m_users;

    FilterRunner m_filterRunner;
    // The operations' jobs, which borrow the resolver (see Borrows): declared last.
    JobList m_jobs{this};
};
