#pragma once

#include "Analysis/Finding.h"
#include "Live/LiveReader.h"
#include "Live/LiveReaderThread.h"
#include "Live/Privileged.h"
#include "Model/ESEvent.h"
#include "Platform/ProcessWatch.h"
#include "Support/LatestJob.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QSettings;

// An immutable list of live events, oldest first. The batches keep the events
// alive; the list points into them. Published by the monitor, never changed.
struct LiveEvents {
    std::vector<std::shared_ptr<const std::vector<ESEvent>>> batches;
    std::vector<const ESEvent*> list;

    std::span<const ESEvent* const> span() const { return list; }
    std::size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
};
using LiveEventsPtr = std::shared_ptr<const LiveEvents>;
using FindingsPtr = std::shared_ptr<const std::vector<Finding>>;

// The one live-capture controller: starts eslogger as root through the root
// helper, reads its events through a private FIFO into a bounded buffer, and
// runs the detections over the buffer about once a second. Lives on the GUI
// thread; every property changes there only.
class LiveMonitor : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { idle, starting, running, failed };
        Kind kind = Kind::idle;
        QString message; // failed only

        static State idle() { return {Kind::idle, {}}; }
        static State starting() { return {Kind::starting, {}}; }
        static State running() { return {Kind::running, {}}; }
        static State failed(QString message) { return {Kind::failed, std::move(message)}; }

        bool operator==(const State&) const = default;
    };

    // What the platform provides; tests replace parts of it.
    struct Environment {
        QString esloggerPath; // asked for --list-events
        std::chrono::milliseconds listEventsTimeout{5000};
        QString helperExecutable; // the program started with --eslogger-helper
        PrivilegedLauncher launcher;
        QString temporaryFolder; // where the FIFO folder is made
        std::int32_t ownPID = 0;
        std::function<std::vector<Finding>(std::span<const ESEvent* const>)> analyse;
        std::chrono::milliseconds analysisDelay{1000};
        std::chrono::milliseconds helperPollInterval{100};
        int helperPolls = 80;
        std::chrono::milliseconds watchdogInterval{3000};
        std::chrono::milliseconds rateWindow{5000};
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // The build-time eslogger, this executable, the platform's launcher, the
    // user's private runtime folder or /tmp, this process, Detections::run.
    static Environment defaultEnvironment();

    static constexpr std::int64_t kFirstLiveID = 10000000;
    static constexpr int kDefaultBufferLimit = 20000;

    // `settings` holds "live.events" and must outlive the monitor.
    explicit LiveMonitor(
        QSettings& settings, Environment environment = defaultEnvironment(), QObject* parent = nullptr);
    ~LiveMonitor() override;

    State state() const { return m_state; }

    LiveEventsPtr events() const { return m_events; }
    // The findings of the last analysis that succeeded.
    FindingsPtr findings() const { return m_findings; }
    // Why the last analysis failed ("Not enough memory to analyse the live
    // events"); none once one succeeds, and after a clear or a start.
    std::optional<QString> analysisError() const { return m_analysisError; }
    std::int64_t totalReceived() const { return m_totalReceived; }
    std::int64_t bytesReceived() const { return m_bytesReceived; }
    double ratePerSecond() const { return m_ratePerSecond; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    // What the stream held that could not be read as eslogger JSON, since
    // the capture began or the last clear.
    LiveReader::Unreadable unreadable() const { return m_unreadable; }

    QSet<QString> selectedEvents() const { return m_selectedEvents; }
    void setSelectedEvents(const QSet<QString>& names);
    int bufferLimit() const { return m_bufferLimit; }
    void setBufferLimit(int limit);
    bool hideOwnActivity() const { return m_hideOwnActivity; }
    void setHideOwnActivity(bool hide);
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    // The frozen copy while paused; null when not paused.
    LiveEventsPtr pausedSnapshot() const { return m_pausedSnapshot; }

    // Starts a capture; every outcome arrives through state(). Does nothing
    // while starting or running.
    void start();
    // Stops a capture, or abandons a start under way: releases the watchdog,
    // the reader, the FIFO and its folder (whose removal stops the helper),
    // then sets the state to idle. The buffer stays, and an analysis of it
    // that was due still reports. Harmless when nothing runs.
    void stop();
    // Empties the buffer, the findings, the analysis error and the counters;
    // a capture goes on. An analysis under way describes the old buffer and
    // never reports.
    void clear();

    // The reader's way in (GUI thread): appends a batch, trims the buffer to
    // the limit, updates counters and rate, and schedules an analysis.
    void ingest(std::vector<ESEvent> events, std::int64_t bytes, EventID nextID);

    // The message shown for a failure text of eslogger, the helper or the launcher.
    static QString explain(const QString& text);

    // The eslogger a capture runs (and asks for its supported types).
    QString esloggerPath() const { return m_environment.esloggerPath; }
    std::chrono::milliseconds listEventsTimeout() const { return m_environment.listEventsTimeout; }

    // The FIFO folder of the capture, empty when none.
    QString fifoDirectory() const { return m_fifoDir; }
    EventID nextID() const { return m_nextID; }

signals:
    void stateChanged();
    void eventsChanged();
    void findingsChanged();
    void analysisErrorChanged();
    void countersChanged(); // totalReceived, bytesReceived, ratePerSecond
    void unreadableChanged();
    void startedAtChanged();
    void selectedEventsChanged();
    void bufferLimitChanged();
    void pausedChanged();
    // After each analysis that succeeded: its findings and the events it ran over.
    void analysisFinished(const FindingsPtr& findings, const LiveEventsPtr& events);
    // Once when the helper dies during a capture, with the message that the
    // failed state also shows.
    void unexpectedStop(const QString& message);

private:
    // Tests put the monitor in a state without a capture, and start its
    // readers over pipes of their own.
    friend struct LiveMonitorTestAccess;

    void setState(const State& state);
    // Releases everything a capture holds; leaves the state and the buffer.
    // Never throws.
    void cleanup();
    // Runs `work`, one step of the GUI thread's (a timer, a hand-off, an
    // answer); what it throws ends the capture with "Not enough memory to
    // <doing>" or "Couldn't <doing>: <reason>".
    template <class Work> void step(const QString& doing, Work&& work);
    // Ends the capture in the failed state with `message`, unless it has
    // already failed with a reason of its own.
    void fail(const QString& message);
    void continueStart(const QStringList& supported);
    // `abandoned` is the token of the start it belongs to.
    void pollHelperStatus(const CancelToken& abandoned, int polls);
    void failStart(const PrivilegedError& error);
    void failStart(const QString& message);
    void startRunning(std::int32_t helperPID);
    void startReader();
    // A batch or an unreadable count handed over by a reader: taken unless a
    // newer reader has started since. A stop alone drops nothing already
    // handed over.
    void takeBatch(const LiveReaderThread::Channel& from, std::vector<ESEvent> events, std::int64_t bytes,
        EventID nextID);
    void takeUnreadable(const LiveReaderThread::Channel& from, LiveReader::Unreadable added);
    // The newest reader failed: the capture ends, for that reason.
    void readerFailed(const LiveReaderThread::Channel& from, const JobFailure& failure);
    void joinFinishedReaders(bool all);
    void startWatchdog(std::int32_t helperPID);
    void watchdogTick();
    void scheduleAnalysis();
    void runAnalysis();
    void analysisSucceeded(const FindingsPtr& findings, const LiveEventsPtr& analysed);
    void analysisFailed(const JobFailure& failure);
    // Cancels the analysis scheduled or under way, whose result is dropped;
    // says whether one was due.
    bool dropAnalysis();
    // For a start or a stop, which keep the buffer: an analysis that was due
    // starts over on the buffer as it is, so no event goes unanalysed.
    void restartAnalysis();
    void setAnalysisError(std::optional<QString> error);
    void setCounters(std::int64_t total, std::int64_t bytes, double rate);
    void setUnreadable(LiveReader::Unreadable unreadable);

    QSettings& m_settings;
    Environment m_environment;

    State m_state;
    LiveEventsPtr m_events;
    FindingsPtr m_findings;
    std::optional<QString> m_analysisError;
    std::int64_t m_totalReceived = 0;
    std::int64_t m_bytesReceived = 0;
    double m_ratePerSecond = 0;
    std::optional<QDateTime> m_startedAt;
    LiveReader::Unreadable m_unreadable;
    QSet<QString> m_selectedEvents;
    int m_bufferLimit = kDefaultBufferLimit;
    bool m_hideOwnActivity = true;
    bool m_paused = false;
    LiveEventsPtr m_pausedSnapshot;

    // Set by the cleanup that abandons or ends the start it belongs to: the
    // start's late steps (the prompt's answer, the helper-status polls)
    // capture it and do nothing once it is set.
    CancelToken m_start;
    // The supported-type query of the start under way; cancelled by cleanup.
    LatestJob<QStringList> m_supportedTypes{
        this, [this](const JobFailure& failure) {
            failStart(failure.sentence(QStringLiteral("ask eslogger for its event types")));
        }};
    QString m_fifoDir;
    // The FIFO until a reader takes it over; from then on the reader owns it.
    int m_readerFD = -1;
    std::unique_ptr<LiveReaderThread> m_reader;
    // The channel of the newest reader started, kept after its stop: only its
    // hand-offs are taken. Compared, never dereferenced; a hand-off holds its
    // own channel alive, so no other channel can have this address meanwhile.
    const LiveReaderThread::Channel* m_newestReader = nullptr;
    // Readers asked to stop; joined once they have finished, and all of them
    // by the destructor. Their stop never waits for them.
    std::vector<std::unique_ptr<LiveReaderThread>> m_stoppedReaders;
    QTimer* m_watchdog = nullptr;
    std::optional<ProcessWatch> m_helper; // while the watchdog runs
    EventID m_nextID{kFirstLiveID};
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> m_rateWindow;

    // At most one analysis is due at a time: from the batch that schedules it
    // until its result (or failure) arrives. It waits for the delay, then
    // runs on a worker over the snapshot it was given.
    bool m_analysisDue = false;
    QTimer m_analysisDelay;
    LiveEventsPtr m_analysing; // the snapshot the running analysis reads
    LatestJob<FindingsPtr> m_analysis{this, [this](const JobFailure& failure) { analysisFailed(failure); }};
};
