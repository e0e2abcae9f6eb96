// The shell's responsiveness on large captures, offscreen, with the real
// store and main window:
//   - a screen switch until the window has painted it, one entry per screen,
//     on a capture of about 1,000,000 events;
//   - the longest gap between 10 ms timer ticks on the GUI thread while a
//     1 GB capture opens (the store's work must stay off the GUI thread);
//   - the Overview on about 1,000,000 events: built and painted, refreshed
//     after a rebuild, its chart painted with 20,000 buckets, the execs of one
//     signer kind collected on a worker, and a 1 GB capture opened until the
//     window has painted the Overview;
//   - on the events screen at about 1,000,000 events: a sort by each column
//     and a refilter, until the table has painted the result, with the
//     longest GUI-thread gap meanwhile;
//   - the background-monitor screen over 1,000 stored alerts (the cap): a
//     switch to it until painted, a reset of its history with a selection of
//     three restored, and one Down arrow (select, acknowledge, reload) until
//     painted;
//   - on the file activity and access screens at about 1,000,000 events: a
//     search typed and cleared, from the last keystroke until the table has
//     painted the new rows, cards and count, with the longest GUI-thread gap;
//   - the ids of the million-event capture's events, as "Show Events from
//     This Capture" collects them;
//   - a search typed and erased key by key on the process screen over
//     100,000 processes, in the tree and the table, with the longest
//     GUI-thread gap of a keystroke;
//   - on the million events' analysis, the findings screen's filter and sort and
//     the process screen's filter, prune and table sort as its worker runs
//     them, the process screen applying a result on the GUI thread, and the
//     lineage of a selected process.
// Captures are built by make_large_capture once and kept beside this binary.
#include "BenchGapMeter.h"
#include "BenchMain.h"
#include "BenchServices.h"

#include "Analysis/FindingsQuery.h"
#include "Analysis/ProcessQuery.h"
#include "Analysis/SignerExecs.h"
#include "Charts/ActivityChart.h"
#include "Components/EventTable.h"
#include "Items/ProcessModels.h"
#include "Model/CaptureSource.h"
#include "Screens/Activity/AccessView.h"
#include "Screens/Activity/FilesView.h"
#include "Screens/Dashboard/DashboardView.h"
#include "Screens/Events/EventsView.h"
#include "Screens/Monitor/MonitorView.h"
#include "Screens/Processes/ProcessesView.h"
#include "Services/AppServices.h"
#include "Shell/MainWindow.h"
#include "Store/EventStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <jemalloc/jemalloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// make_large_capture writes whole copies of the sample (about 382 events a MB).
constexpr int kMillionEventsMB = 2630;
constexpr int kOneGigabyteMB = 1000;

// A capture that make_large_capture writes once, from `options`, the path
// and `size`, and that is kept beside this binary as `name`.
QString keptCapture(const QString& name, const QStringList& options, int size)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "writing %s\n", qPrintable(path));
        const QString part = path + QStringLiteral(".part");
        const int status = QProcess::execute(QStringLiteral(QUESSABRIN_MAKE_LARGE_CAPTURE),
            options + QStringList{part, QString::number(size)});
        if (status != 0 || !QFile::rename(part, path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    return path;
}

// Whole copies of the sample, `megabytes` of them.
QString capturePath(int megabytes)
{
    return keptCapture(QStringLiteral("bench-ui-%1MB.ndjson").arg(megabytes), {}, megabytes);
}

// The execs of `count` processes in one tree under launchd.
QString forestPath(int count)
{
    return keptCapture(
        QStringLiteral("bench-ui-forest-%1.ndjson").arg(count), {QStringLiteral("--forest")}, count);
}

// The allocator's live bytes, in MB.
double liveHeapMB()
{
    std::uint64_t epoch = 1;
    std::size_t length = sizeof(epoch);
    mallctl("epoch", &epoch, &length, &epoch, length);
    std::size_t allocated = 0;
    length = sizeof(allocated);
    mallctl("stats.allocated", &allocated, &length, nullptr, 0);
    return static_cast<double>(allocated) / 1e6;
}

// The process's peak resident memory so far, in MB.
double peakResidentMB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs = 600000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// The application as main builds it, on private settings and alerts file.
struct Shell {
    QTemporaryDir home;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;

    Shell()
    {
        services = makeBenchServices(home);
        window = std::make_unique<MainWindow>(*services);
        window->resize(1440, 900);
        window->show();
        QCoreApplication::processEvents();
    }

    EventStore& store() { return services->store(); }

    // Leaves exactly the sample incident loaded and filtered.
    void loadSample()
    {
        const auto& sources = store().sources();
        if (sources.size() == 1 && !sources.front().path)
            return;
        store().closeAll();
        store().openSample();
        if (!runUntil([this] { return !store().isBusy() && !store().isFiltering(); })) {
            std::fprintf(stderr, "the sample did not load\n");
            std::exit(1);
        }
    }

    // Leaves exactly the capture at `path` loaded and filtered.
    void load(const QString& path)
    {
        const auto& sources = store().sources();
        if (sources.size() == 1 && sources.front().path == path.toStdString())
            return;
        store().closeAll();
        store().open({path});
        if (!runUntil([this] { return !store().isBusy() && !store().isFiltering(); })) {
            std::fprintf(stderr, "the capture did not load\n");
            std::exit(1);
        }
    }
};

// The application, timing what the GUI thread delivers: while a log is on,
// every event delivered from the event loop itself (not from inside another
// delivery) that takes 2 ms or more is kept, so a long gap between timer
// ticks can be pinned on the work that made it.
class TimedApplication : public QApplication {
public:
    struct Delivery {
        double atMs; // from the start of the log
        double ms;
        std::string receiver; // class name, and object name when it has one
        int type; // QEvent::Type
    };

    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_logging || m_depth > 0)
            return QApplication::notify(receiver, event);
        std::string name = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            name += " " + receiver->objectName().toStdString();
        const int type = event->type();
        const qint64 start = m_clock.nsecsElapsed();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = m_clock.nsecsElapsed();
        if (end - start >= 2'000'000)
            m_log.push_back({static_cast<double>(start) / 1e6, static_cast<double>(end - start) / 1e6,
                std::move(name), type});
        return result;
    }

    void startLog()
    {
        m_log.clear();
        m_clock.start();
        m_logging = true;
    }
    std::vector<Delivery> stopLog()
    {
        m_logging = false;
        return std::move(m_log);
    }

private:
    QElapsedTimer m_clock;
    bool m_logging = false;
    int m_depth = 0;
    std::vector<Delivery> m_log;
};

TimedApplication& timedApp()
{
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Made on first use, destroyed by main before the application object.
std::unique_ptr<Shell> g_shell;

Shell& shell()
{
    if (!g_shell)
        g_shell = std::make_unique<Shell>();
    return *g_shell;
}

// Opening a 1 GB capture from an empty store, while a 10 ms timer ticks on
// the GUI thread; longest_gap_ms is the longest time between two ticks,
// heap_mb the allocator's live memory once the capture is shown (the window
// included) and peak_rss_mb the whole process's peak, in MB.
void BM_OpenWhileTicking(benchmark::State& state)
{
    const QString path = capturePath(kOneGigabyteMB);
    Shell& s = shell();
    for (auto _ : state) {
        s.store().closeAll();
        runUntil([&] { return !s.store().isBusy(); });

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        qint64 longestEnd = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (now - last > longest) {
                longest = now - last;
                longestEnd = now;
            }
            last = now;
        });
        timedApp().startLog();
        clock.start();
        ticker.start();
        s.store().open({path});
        runUntil([&] { return !s.store().isBusy() && !s.store().isFiltering(); });
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        ticker.stop();
        const std::vector<TimedApplication::Delivery> log = timedApp().stopLog();
        state.SetIterationTime(seconds);
        state.counters["longest_gap_ms"] = static_cast<double>(longest) / 1e6;
        // What the GUI thread delivered during the longest gap, and the
        // longest single delivery of the whole open.
        const double gapEnd = static_cast<double>(longestEnd) / 1e6;
        const double gapStart = gapEnd - static_cast<double>(longest) / 1e6;
        double longestDelivery = 0;
        for (const TimedApplication::Delivery& d : log) {
            longestDelivery = std::max(longestDelivery, d.ms);
            if (d.atMs + d.ms > gapStart && d.atMs < gapEnd)
                std::fprintf(stderr, "  in the longest gap (%.1f ms at %.0f ms): %.1f ms to %s (event %d)\n",
                    static_cast<double>(longest) / 1e6, gapStart, d.ms, d.receiver.c_str(), d.type);
        }
        state.counters["longest_delivery_ms"] = longestDelivery;
        state.counters["events"] = static_cast<double>(s.store().events()->events.size());
        state.counters["heap_mb"] = liveHeapMB();
        state.counters["peak_rss_mb"] = peakResidentMB();
    }
}
BENCHMARK(BM_OpenWhileTicking)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the dashboard to the screen of the argument, until the window has
// painted it (a synchronous repaint after the switch), on the capture that
// `load` leaves loaded; settled_ms goes on until the work the switch posted
// for later turns of the event loop (a deferred fit, a rebuild) has run and
// the window is painted again.
void screenSwitch(benchmark::State& state, const std::function<void(Shell&)>& load)
{
    const Screen target = kAllScreens.at(static_cast<std::size_t>(state.range(0)));
    const Screen away = target == Screen::dashboard ? Screen::events : Screen::dashboard;
    Shell& s = shell();
    load(s);
    state.SetLabel(std::string(rawValue(target)));
    double settled = 0;
    double first = -1; // the first switch to the screen, with its caches cold
    for (auto _ : state) {
        s.store().setScreen(away);
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        s.window->repaint();

        QElapsedTimer clock;
        clock.start();
        s.store().setScreen(target);
        QCoreApplication::processEvents();
        s.window->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (first < 0)
            first = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        s.window->repaint();
        settled += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["events"] = static_cast<double>(s.store().events()->events.size());
    state.counters["first_ms"] = first;
    state.counters["settled_ms"]
        = settled / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_ScreenSwitch(benchmark::State& state)
{
    screenSwitch(state, [](Shell& s) { s.load(capturePath(kMillionEventsMB)); });
}

// The same on the sample incident, as a user first meets the program.
void BM_ScreenSwitchSample(benchmark::State& state)
{
    screenSwitch(state, [](Shell& s) { s.loadSample(); });
}
BENCHMARK(BM_ScreenSwitchSample)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on a 1 GB capture.
void BM_ScreenSwitch1GB(benchmark::State& state)
{
    screenSwitch(state, [](Shell& s) { s.load(capturePath(kOneGigabyteMB)); });
}
BENCHMARK(BM_ScreenSwitch1GB)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScreenSwitch)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Show Events from This Capture" on the million-event capture: the ids of
// its events collected from the store's merged list, in one pass over the
// pointers (no event is copied).
void BM_CaptureEventIDs(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const EventListPtr events = s.store().events();
    const SourceID source = s.store().sources().front().id;
    std::size_t collected = 0;
    for (auto _ : state) {
        const std::vector<EventID> ids = eventIDsOfSource(events->span(), source);
        collected = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events->size()));
    state.counters["ids"] = static_cast<double>(collected);
}
BENCHMARK(BM_CaptureEventIDs)->Unit(benchmark::kMillisecond);

// The findings screen's worker: rows at the default minimum with a search,
// sorted by user then time (the localized order included).
void BM_FindingsFilterSort(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const auto analysis = s.store().analysis();
    const SortOrder order = promoteSortKey(FindingsQuery::defaultOrder(), FindingsQuery::user, true);
    for (auto _ : state) {
        auto rows = FindingsQuery::rows(analysis->findings, Severity::low, "persist");
        FindingsQuery::sortRows(analysis->findings, rows, order);
        auto chips = FindingsQuery::categorySummary(analysis->findings, Severity::low);
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(chips.data());
    }
    state.counters["findings"] = static_cast<double>(analysis->findings.size());
}
BENCHMARK(BM_FindingsFilterSort)->Unit(benchmark::kMillisecond);

// The process screen's worker: the pruned forest and the table rows under a
// search and a toggle, sorted by command line then start.
void BM_ProcessesFilterPruneSort(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const auto analysis = s.store().analysis();
    ProcessQuery::Filter filter;
    filter.search = "s"; // most nodes pass: the prune keeps nearly all, the sort sees nearly all rows
    const SortOrder order = promoteSortKey(ProcessQuery::defaultOrder(), ProcessQuery::commandLine, true);
    std::size_t shown = 0;
    for (auto _ : state) {
        auto forest = ProcessQuery::forest(analysis->processes, analysis->processTree, filter);
        auto rows = ProcessQuery::listRows(analysis->processes, filter, order);
        shown = rows.size();
        benchmark::DoNotOptimize(forest.items.data());
    }
    state.counters["nodes"] = static_cast<double>(analysis->processes.size());
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_ProcessesFilterPruneSort)->Unit(benchmark::kMillisecond);

// Applying the unfiltered result on the GUI thread: both models reset.
void BM_ProcessesApply(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const auto analysis = s.store().analysis();
    const auto forest = std::make_shared<const ProcessQuery::Forest>(
        ProcessQuery::forest(analysis->processes, analysis->processTree, {}));
    const auto rows = ProcessQuery::listRows(analysis->processes, {}, ProcessQuery::defaultOrder());
    ProcessTreeModel tree;
    ProcessListModel list;
    for (auto _ : state) {
        tree.setForest(analysis, forest);
        list.setRows(analysis, rows);
    }
    state.counters["nodes"] = static_cast<double>(analysis->processes.size());
}
BENCHMARK(BM_ProcessesApply)->Unit(benchmark::kMillisecond);

// A search typed into the process screen one key at a time over 100,000
// processes, in the tree (range(0) 0) or the table (1), then erased one key
// at a time: each keystroke until the screen has applied its rows and
// painted. longest_gap_ms is the longest GUI-thread gap of any keystroke
// and longest_cpu_ms the most CPU time the GUI thread spent on one (the
// gaps also count time the thread waited for a core on a loaded machine);
// fast_gap_ms the longest gap while the same keys come 30 ms apart, each
// superseding the one before, until the last has painted.
void BM_ProcessesSearchTyping(benchmark::State& state)
{
    Shell& s = shell();
    s.load(forestPath(100000));
    s.store().setScreen(Screen::processes);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<ProcessesView*>(s.window->currentScreen());
    if (!view) {
        std::fprintf(stderr, "the processes screen is not shown\n");
        std::exit(1);
    }
    const bool tree = state.range(0) == 0;
    view->setMode(tree ? ProcessesView::Mode::tree : ProcessesView::Mode::list);
    runUntil([&] { return !view->isUpdating(); });
    state.SetLabel(tree ? "tree" : "list");
    // From "u", which nearly every process matches, to one program's few thousand.
    const QString word = QStringLiteral("updater");
    QStringList keys;
    for (qsizetype length = 1; length <= word.size(); ++length)
        keys << word.left(length);
    for (qsizetype length = word.size() - 1; length >= 0; --length)
        keys << word.left(length);
    double longest = 0;
    double longestCPU = 0;
    double fastLongest = 0;
    std::int64_t keystrokes = 0;
    const auto threadCPUms = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    // Sleeps in the event loop until the view has applied its rows: a
    // polling wait would spend the GUI thread's time itself.
    const auto waitApplied = [view] {
        if (!view->isUpdating())
            return;
        QEventLoop loop;
        QObject::connect(view, &ProcessesView::updated, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const QString& text : keys) {
            GapMeter meter;
            const double cpu = threadCPUms();
            view->searchField()->setText(text);
            waitApplied();
            s.window->repaint();
            longestCPU = std::max(longestCPU, threadCPUms() - cpu);
            longest = std::max(longest, meter.longestMs());
            ++keystrokes;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        GapMeter meter;
        for (const QString& text : keys) {
            view->searchField()->setText(text);
            QElapsedTimer pause;
            pause.start();
            runUntil([&] { return pause.elapsed() >= 30; });
        }
        waitApplied();
        s.window->repaint();
        fastLongest = std::max(fastLongest, meter.longestMs());
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCPU;
    state.counters["fast_gap_ms"] = fastLongest;
    state.counters["keystrokes"] = static_cast<double>(keystrokes);
    state.counters["nodes"] = static_cast<double>(s.store().processes().size());
}
BENCHMARK(BM_ProcessesSearchTyping)
    ->DenseRange(0, 1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The lineage the process detail shows when a node is selected, on the GUI
// thread, for the node a walk from the top meets last (the last root, then
// each last child): on the million events' tree.
void BM_ProcessLineage(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const auto analysis = s.store().analysis();
    const ProcessTree& tree = analysis->processTree;
    std::uint32_t position = tree.roots.back();
    while (tree.hasChildren(position))
        position = tree.children(position).back();
    const ProcessNodeID id = analysis->processes[position].id;
    std::size_t length = 0;
    for (auto _ : state) {
        const auto lineage = ProcessQuery::ancestry(analysis->processes, tree, id);
        length = lineage.size();
        benchmark::DoNotOptimize(lineage.data());
    }
    state.counters["lineage"] = static_cast<double>(length);
    state.counters["nodes"] = static_cast<double>(analysis->processes.size());
}
BENCHMARK(BM_ProcessLineage)->Unit(benchmark::kMicrosecond);

// The Overview made from scratch on the loaded store and painted once.
void BM_OverviewBuildAndPaint(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DashboardView view(*s.services);
        view.resize(1440 - 225, 900 - 60);
        benchmark::DoNotOptimize(view.grab()); // paints the whole view, shown or not
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["events"] = static_cast<double>(s.store().events()->events.size());
}
BENCHMARK(BM_OverviewBuildAndPaint)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the Overview does once per event-loop turn after the store published a
// rebuild: it reads the stats, the findings and a few ids, then repaints.
void BM_OverviewRefresh(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    DashboardView view(*s.services);
    view.resize(1440 - 225, 900 - 60);
    benchmark::DoNotOptimize(view.grab());
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view.refresh();
        // The rows the cards replaced go at the end of the turn, as in the app.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(view.grab());
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OverviewRefresh)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The activity chart with 20,000 buckets (a hostile capture's timeline),
// every category present, repainted at the Overview's size.
void BM_ChartPaint20000Buckets(benchmark::State& state)
{
    shell();
    std::vector<TimeBucket> timeline(20000);
    const TimePoint start{std::chrono::seconds(1'790'000'000)};
    for (std::size_t index = 0; index < timeline.size(); ++index) {
        timeline[index].start = start + std::chrono::seconds(60 * static_cast<std::int64_t>(index));
        for (int category = 0; category < 8; ++category)
            timeline[index].counts[static_cast<ESCategory>(category)]
                = static_cast<std::int64_t>((index * 7 + category * 13) % 50);
    }
    ActivityChart chart;
    chart.setTimeline(std::move(timeline), 60);
    chart.resize(1160, 190);
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&target);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        chart.render(&target);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ChartPaint20000Buckets)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ids of the execs of one signer kind, collected on a worker from the
// published list, as a code-signing row's click does.
void BM_SignerIDsOnAWorker(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const EventListPtr events = s.store().events();
    std::size_t found = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::vector<EventID> ids = QtConcurrent::run([events] {
            return execIDsBySigner(events->span(), SignerKind::adhoc);
        }).result();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        found = ids.size();
    }
    state.counters["ids"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events->events.size()));
}
BENCHMARK(BM_SignerIDsOnAWorker)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 1 GB capture opened from an empty store on the Overview, until the window
// has painted the Overview with its data.
void BM_OpenToFirstOverviewPaint(benchmark::State& state)
{
    const QString path = capturePath(kOneGigabyteMB);
    Shell& s = shell();
    for (auto _ : state) {
        s.store().closeAll();
        runUntil([&] { return !s.store().isBusy(); });
        s.store().setScreen(Screen::dashboard);
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        s.store().open({path});
        runUntil([&] {
            return !s.store().isBusy() && !s.store().isFiltering()
                && qobject_cast<DashboardView*>(s.window->currentScreen()) != nullptr;
        });
        QCoreApplication::processEvents(); // the Overview's queued refresh
        s.window->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["events"] = static_cast<double>(s.store().events()->events.size());
    }
}
BENCHMARK(BM_OpenToFirstOverviewPaint)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

EventsView& eventsScreen(Shell& s)
{
    s.load(capturePath(kMillionEventsMB));
    s.store().setScreen(Screen::events);
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<EventsView*>(s.window->currentScreen());
    if (!view) {
        std::fprintf(stderr, "the events screen is not shown\n");
        std::exit(1);
    }
    return *view;
}

// A click on a column header of the events table (range(0), 0 = Time) until
// the new order is painted; descending and ascending in turn.
void BM_EventsSort(benchmark::State& state)
{
    Shell& s = shell();
    EventsView& view = eventsScreen(s);
    const int column = static_cast<int>(state.range(0));
    state.SetLabel(view.model().columns().at(static_cast<std::size_t>(column)).title);
    bool descending = false;
    double longest = 0;
    for (auto _ : state) {
        descending = !descending;
        GapMeter meter;
        view.table()->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        runUntil([&] { return !view.model().isSorting(); });
        s.window->repaint();
        state.SetIterationTime(meter.seconds());
        longest = std::max(longest, meter.longestMs());
    }
    view.table()->sortByColumn(0, Qt::AscendingOrder);
    state.counters["longest_gap_ms"] = longest;
    state.counters["rows"] = view.model().rowCount();
}
BENCHMARK(BM_EventsSort)->DenseRange(0, 6)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// A refilter from the whole capture to one event type and back, until the
// table has painted the new rows (the store's debounce excluded: the run is
// started at once).
void BM_EventsRefilter(benchmark::State& state)
{
    Shell& s = shell();
    EventsView& view = eventsScreen(s);
    view.table()->sortByColumn(0, Qt::AscendingOrder);
    bool narrow = false;
    double longest = 0;
    for (auto _ : state) {
        narrow = !narrow;
        EventFilter filter;
        if (narrow)
            filter.types = {"exec"};
        GapMeter meter;
        const double debounce = EventStore::kFilterDebounceMs / 1000.0;
        s.store().setFilter(filter);
        runUntil([&] { return !s.store().isFiltering() && !view.model().isSorting(); });
        s.window->repaint();
        state.SetIterationTime(std::max(0.0, meter.seconds() - debounce));
        longest = std::max(longest, meter.longestMs());
    }
    s.store().setFilter(EventFilter{});
    runUntil([&] { return !s.store().isFiltering(); });
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_EventsRefilter)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window over an alerts file of 1,000 alerts, and no capture.
struct AlertsShell {
    QTemporaryDir home;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;

    AlertsShell()
    {
        std::vector<MonitorAlert> alerts(AlertCenter::kMaxAlerts);
        for (std::size_t i = 0; i < alerts.size(); ++i) {
            MonitorAlert& a = alerts[i];
            a.id = randomUuid();
            a.key = "Security tool terminated|" + std::to_string(i);
            a.eventTime = TimePoint{std::chrono::seconds{1790000000 - static_cast<std::int64_t>(i) * 60}};
            a.raisedAt = a.eventTime;
            a.severityRaw = i % 3 == 0 ? 4 : 3;
            a.rule = i % 2 == 0 ? "Security tool terminated" : "Log or history removed";
            a.category = "Defense Evasion";
            a.technique = "T1562.001";
            a.summary = "kill sent SIGKILL (9) to net.example.agent " + std::to_string(i);
            a.explanation = "A process stopped a security tool.";
            a.user = "wrenfold";
            a.process = "kill (4100)";
            a.evidence.assign(5, std::string(200, 'v'));
        }
        const QString path = home.filePath(QStringLiteral("alerts.json"));
        if (AlertsFile::write(path.toStdString(), alerts)) {
            std::fprintf(stderr, "could not write the alerts file\n");
            std::exit(1);
        }
        services = makeBenchServices(home);
        window = std::make_unique<MainWindow>(*services);
        window->resize(1440, 900);
        window->show();
        QCoreApplication::processEvents();
    }

    MonitorView& monitor()
    {
        services->store().setScreen(Screen::monitor);
        QCoreApplication::processEvents();
        return *qobject_cast<MonitorView*>(window->currentScreen());
    }
};

std::unique_ptr<AlertsShell> g_alertsShell;

AlertsShell& alertsShell()
{
    if (!g_alertsShell)
        g_alertsShell = std::make_unique<AlertsShell>();
    return *g_alertsShell;
}

// From the live screen to the monitor screen, until the window has painted it.
void BM_MonitorSwitch(benchmark::State& state)
{
    AlertsShell& s = alertsShell();
    for (auto _ : state) {
        s.services->store().setScreen(Screen::live);
        QCoreApplication::processEvents();
        s.window->repaint();
        QElapsedTimer clock;
        clock.start();
        s.services->store().setScreen(Screen::monitor);
        QCoreApplication::processEvents();
        s.window->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MonitorSwitch)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One reset of the history (the "New only" toggle) with three selected
// alerts found again by id.
void BM_MonitorReset(benchmark::State& state)
{
    AlertsShell& s = alertsShell();
    MonitorView& view = s.monitor();
    const auto& alerts = s.services->alerts().alerts();
    view.setSelection({alerts[10].id, alerts[500].id, alerts[990].id});
    bool newOnly = false;
    for (auto _ : state) {
        newOnly = !newOnly;
        view.setShowUnacknowledgedOnly(newOnly);
    }
    view.setShowUnacknowledgedOnly(false);
    state.counters["selected_rows"]
        = static_cast<double>(view.table()->selectionModel()->selectedRows().size());
}
BENCHMARK(BM_MonitorReset)->Unit(benchmark::kMillisecond);

// One Down arrow in the history: the next alert selected and acknowledged,
// the list saved and reloaded, the window painted.
void BM_MonitorArrowStep(benchmark::State& state)
{
    AlertsShell& s = alertsShell();
    MonitorView& view = s.monitor();
    QTableView* table = view.table();
    table->setFocus();
    view.setSelection({s.services->alerts().alerts().front().id});
    s.window->repaint();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &down);
        QCoreApplication::processEvents();
        s.window->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["row"] = table->currentIndex().row();
}
BENCHMARK(BM_MonitorArrowStep)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
// A search typed on the file activity (range(0) 0) or access (1) screen and
// cleared again, each until the screen has applied its pass and painted (the
// search's debounce excluded: the time runs from the end of the debounce).
void BM_ActivitySearch(benchmark::State& state)
{
    Shell& s = shell();
    s.load(capturePath(kMillionEventsMB));
    const Screen screen = state.range(0) == 0 ? Screen::files : Screen::access;
    s.store().setScreen(screen);
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<ActivityScreen*>(s.window->currentScreen());
    if (!view) {
        std::fprintf(stderr, "the %s screen is not shown\n", rawValue(screen).data());
        std::exit(1);
    }
    runUntil([&] { return !view->isUpdating() && !view->model().isSorting(); });
    state.SetLabel(std::string(rawValue(screen)));
    const QString needle = screen == Screen::files ? QStringLiteral("Caches") : QStringLiteral("root");
    bool typed = false;
    double longest = 0;
    for (auto _ : state) {
        typed = !typed;
        GapMeter meter;
        const double debounce = EventStore::kFilterDebounceMs / 1000.0;
        view->searchField()->setText(typed ? needle : QString());
        runUntil([&] { return !view->isUpdating() && !view->model().isSorting(); });
        s.window->repaint();
        state.SetIterationTime(std::max(0.0, meter.seconds() - debounce));
        longest = std::max(longest, meter.longestMs());
    }
    view->searchField()->clear();
    runUntil([&] { return !view->isUpdating(); });
    state.counters["longest_gap_ms"] = longest;
    state.counters["rows"] = view->model().rowCount();
}
BENCHMARK(BM_ActivitySearch)->DenseRange(0, 1)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No desktop bus: the alert center finds no notification server.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    return runBenchmarksIn<TimedApplication>(argc, argv, [] {
        g_shell.reset();
        g_alertsShell.reset();
    });
}
