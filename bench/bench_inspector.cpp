// The event inspector, offscreen, from a new event to a laid-out column:
//   - the sample incident's largest event (target: under 20 ms);
//   - a generated event of about 1 MB of JSON, wide arrays and long strings,
//     with the tree collapsed below "$.event" (target: under 200 ms);
//   - the JSON tree alone for the same bytes;
//   - an event of 10 MB strings and an event of 50 MB of JSON selected in an
//     events table beside the inspector (its raw text open), until every part
//     shows it and the inspector has been scrolled through: the longest gap
//     between 10 ms ticks of the GUI thread (target: under 100 ms);
//   - the process screen on a capture of one exec with two 10 MB arguments:
//     its row selected, painted, hovered and shown in the detail pane, and
//   - the context menu of a 200 MB event opened and a copy chosen:
//     the longest gap between ticks of the GUI thread (target: under 100 ms).
#include "BenchEvents.h"
#include "BenchGapMeter.h"
#include "BenchMain.h"
#include "BenchServices.h"

#include "Components/CodeBox.h"
#include "Components/EventContextMenu.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Components/JSONTreeView.h"
#include "ES/ESParser.h"
#include "ES/JSONNode.h"
#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "Sample/SampleIncident.h"
#include "Screens/Processes/ProcessesView.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

struct Services {
    QTemporaryDir home;
    std::unique_ptr<AppServices> services;

    Services() { services = makeBenchServices(home); }
};

std::unique_ptr<Services> g_services;

AppServices& services()
{
    if (!g_services)
        g_services = std::make_unique<Services>();
    return *g_services->services;
}

// The sample's event with the most raw bytes.
ESEvent largestSampleEvent()
{
    static const ESParser::Result parsed = ESParser::parse(
        SampleIncident::generate(), SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    const auto largest = std::max_element(parsed.events.begin(), parsed.events.end(),
        [](const ESEvent& a, const ESEvent& b) { return a.raw.size() < b.raw.size(); });
    return *largest;
}

// About 1 MB: an exec event whose body holds wide arrays of numbers and
// strings and a few long strings, from a fixed pattern.
std::string megabyteJSON()
{
    std::string json = R"({"event_type":9,"time":"2026-09-27T16:44:10.933964729Z","process":{"pid":1},)"
                       R"("event":{"exec":{"args":[)";
    for (int i = 0; i < 20000; ++i)
        json.append(i ? ",\"argument-" : "\"argument-").append(std::to_string(i)).append(1, '"');
    json += R"(],"env":[)";
    for (int i = 0; i < 40000; ++i)
        json.append(i ? "," : "").append(std::to_string(i * 7919));
    json += "]},\"blobs\":[";
    for (int i = 0; i < 8; ++i)
        json.append(i ? ",\"" : "\"").append(80000, static_cast<char>('a' + i)).append(1, '"');
    json += "]}}";
    return json;
}

ESEvent megabyteEvent()
{
    ESEvent event;
    event.type = "exec";
    event.typeNumber = 9;
    event.raw = SharedBytes(megabyteJSON());
    return event;
}

void showInspector(benchmark::State& state, const ESEvent& event)
{
    EventInspector inspector(services().store(), services().processSelection());
    inspector.resize(EventInspector::kIdealWidth, 900);
    inspector.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        inspector.setEvent(event);
        inspector.rebuildNow();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        inspector.clear();
        inspector.rebuildNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * event.raw.size()));
    state.counters["bytes"] = static_cast<double>(event.raw.size());
}

void BM_InspectorSampleLargest(benchmark::State& state)
{
    showInspector(state, largestSampleEvent());
}
BENCHMARK(BM_InspectorSampleLargest)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InspectorMegabyte(benchmark::State& state)
{
    showInspector(state, megabyteEvent());
}
BENCHMARK(BM_InspectorMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JSONNodeMegabyte(benchmark::State& state)
{
    const std::string json = megabyteJSON();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONNode::build(json));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_JSONNodeMegabyte)->Unit(benchmark::kMillisecond);

bool runUntil(const std::function<bool()>& done, int timeoutMs = 300000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

std::string jsonString(const std::string& text)
{
    return '"' + text + '"';
}

// An exec whose acting and target executables, argument, path and detail
// are 10 MB each (about 40 MB of JSON).
ESEvent tenMegabyteStrings()
{
    constexpr std::size_t kLength = 10'000'000;
    ESEvent event;
    event.type = "exec";
    event.typeNumber = 9;
    event.success = true;
    event.process.edit().pid = 1;
    event.process.edit().path = "/private/tmp/" + std::string(kLength, 'p');
    ESProcessInfo target;
    target.pid = 2;
    target.path = "/private/tmp/" + std::string(kLength, 't');
    event.target = target;
    event.args = {std::string(kLength, 'a'), "-v"};
    event.paths = {target.path};
    event.detail = "/Users/alice/" + std::string(kLength, 'd');
    const std::string json
        = R"({"event_type":9,"time":"2026-09-27T16:44:10.933964729Z","process":{"executable":{"path":)"
        + jsonString(event.process->path.str()) + R"(}},"event":{"exec":{"args":[)"
        + jsonString(event.args[0].str()) + R"(,"-v"],"target":{"executable":{"path":)"
        + jsonString(target.path.str()) + R"(}},"detail":)" + jsonString(event.detail.str()) + "}}}";
    event.raw = SharedBytes(json);
    return event;
}

// An open whose JSON is 50 MB: four strings of 10 MB and 500,000 numbers.
ESEvent fiftyMegabytes()
{
    ESEvent event;
    event.type = "open";
    event.typeNumber = 10;
    event.process.edit().pid = 1;
    event.process.edit().path = "/usr/bin/tool";
    event.paths = {"/etc/hosts"};
    event.detail = "/etc/hosts";
    std::string json
        = R"({"event_type":10,"time":"2026-09-27T16:44:10.933964729Z","process":{"executable":{"path":"/usr/bin/tool"}},"event":{"open":{"file":{"path":"/etc/hosts"},"blobs":[)";
    for (int i = 0; i < 4; ++i)
        json.append(i ? ",\"" : "\"").append(10'000'000, static_cast<char>('a' + i)).append(1, '"');
    json += R"(],"numbers":[)";
    for (int i = 0; i < 500'000; ++i)
        json.append(i ? "," : "").append(std::to_string(10'000'000 + std::int64_t{i} * 7919));
    json += "]}}}";
    event.raw = SharedBytes(json);
    return event;
}

// range(0): 0 the 10 MB strings, 1 the 50 MB event.
void BM_BigValueGUIGap(benchmark::State& state)
{
    auto events = numberedEvents(3);
    for (ESEvent& small : *events) {
        small.type = "open";
        small.detail = "/etc/hosts";
        small.raw = SharedBytes(
            std::string(R"({"event_type":10,"event":{"open":{"file":{"path":"/etc/hosts"}}}})"));
    }
    (*events)[1] = state.range(0) == 0 ? tenMegabyteStrings() : fiftyMegabytes();
    (*events)[1].id = EventID{2};
    for (std::size_t i = 0; i < events->size(); ++i)
        (*events)[i].globalSeqNum = i;
    const ESEvent& big = (*events)[1];
    state.SetLabel(state.range(0) == 0 ? "10 MB strings" : "50 MB event");

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    EventTableModel model(EventTableModel::standardColumns());
    auto* table = new EventTableView;
    table->setEventModel(&model);
    model.setList(listOf(events));
    auto* inspector = new EventInspector(services().store(), services().processSelection());
    inspector->setShowRaw(true);
    layout->addWidget(table, 1);
    layout->addWidget(inspector);
    QObject::connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, inspector,
        [&](const QModelIndex& current) {
            if (const ESEvent* e = model.event(current.row()))
                inspector->setEvent(
                    std::shared_ptr<const ESEvent>(model.list(), e)); // as the events screen does
        });
    window.resize(1600, 1000);
    window.show();
    QCoreApplication::processEvents();
    auto* rawText = inspector->findChild<CodeBox*>(QStringLiteral("inspector.rawText"));
    double longest = 0;
    for (auto _ : state) {
        table->selectRow(0);
        runUntil([&] {
            return inspector->event() && inspector->event()->id == EventID{1} && inspector->tree()->hasRoot();
        });
        window.repaint();
        GapMeter meter;
        table->selectRow(1);
        const bool shown = runUntil([&] {
            return inspector->event() && inspector->event()->id == big.id && inspector->tree()->hasRoot()
                && rawText && !rawText->text().isEmpty();
        });
        if (!shown)
            state.SkipWithError("the big event was not shown in time");
        window.repaint();
        QScrollBar* bar = inspector->verticalScrollBar();
        for (int step = 0; step <= 20; ++step) {
            bar->setValue(bar->maximum() * step / 20);
            window.repaint();
            QCoreApplication::processEvents();
        }
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(meter.seconds());
        longest = std::max(longest, meter.longestMs());
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["bytes"] = static_cast<double>(big.raw.size());
}
BENCHMARK(BM_BigValueGUIGap)->DenseRange(0, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One eslogger exec whose new image is /tmp/ and `length` bytes of "A", run
// with that path and `length` bytes of "B" as its two arguments, after
// `padding` extra bytes of JSON in an ignored member.
std::string bigExecLine(std::size_t length, std::size_t padding = 0)
{
    const std::string path = "/tmp/" + std::string(length, 'A');
    return R"({"schema_version":1,"version":7,"event_type":9,"time":"2026-09-27T16:44:10.933964729Z",)"
           R"("seq_num":1,"global_seq_num":1,"process":{"audit_token":{"pid":100,"pidversion":1,)"
           R"("euid":501,"ruid":501,"auid":501},"executable":{"path":"/bin/zsh"},"ppid":1,)"
           R"("original_ppid":1,"is_platform_binary":true,"signing_id":"com.apple.zsh"},)"
           R"("event":{"exec":{"target":{"audit_token":{"pid":101,"pidversion":2,"euid":501,"ruid":501,)"
           R"("auid":501},"executable":{"path":")"
        + path + R"("},"ppid":100,"codesigning_flags":0},"args":[")" + path + R"(",")"
        + std::string(length, 'B') + R"("],"padding":")" + std::string(padding, 'p') + "\"}}}\n";
}

// Opens `json` as a capture file in the shared store (dropping what it held)
// and waits until its events and processes are in.
bool openCapture(const std::string& json)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(json.data(), static_cast<qint64>(json.size())) != static_cast<qint64>(json.size()))
        return false;
    file.close();
    EventStore& store = services().store();
    store.closeAll();
    store.open({path});
    return runUntil([&] { return !store.isBusy() && !store.isFiltering(); }) && store.events()
        && !store.events()->events.empty();
}

// The process screen on one exec with two 10 MB arguments: the new
// process's row selected (its detail pane built), the tree painted, the row
// hovered (its tool tip asked for) and painted again.
void BM_ProcessRowGUIGap(benchmark::State& state)
{
    if (!openCapture(bigExecLine(10'000'000))) {
        state.SkipWithError("the capture did not load");
        return;
    }
    ProcessesView view(services());
    view.resize(1440, 900);
    view.show();
    auto* tree = view.findChild<QTreeView*>(QStringLiteral("processes.tree"));
    if (!tree || !runUntil([&] { return !view.isUpdating() && view.treeModel().rowCount() > 0; })) {
        state.SkipWithError("the process tree did not fill");
        return;
    }
    tree->expandAll();
    QCoreApplication::processEvents();
    QModelIndex big;
    for (QModelIndex at = view.treeModel().index(0, 0); at.isValid(); at = tree->indexBelow(at)) {
        const ProcessNode* node = view.treeModel().node(at);
        if (node && node->key.pid == 101)
            big = at;
    }
    if (!big.isValid()) {
        state.SkipWithError("no row for the big process");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        tree->setCurrentIndex(QModelIndex());
        tree->clearSelection();
        QCoreApplication::processEvents();
        GapMeter meter;
        tree->setCurrentIndex(big);
        QCoreApplication::processEvents();
        tree->viewport()->repaint();
        const QRect row = tree->visualRect(big);
        for (int i = 0; i < 3; ++i) {
            QHelpEvent hover(QEvent::ToolTip, row.center(), tree->viewport()->mapToGlobal(row.center()));
            QCoreApplication::sendEvent(tree->viewport(), &hover);
            tree->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        view.repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(meter.seconds());
        longest = std::max(longest, meter.longestMs());
    }
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_ProcessRowGUIGap)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The context menu of a 200 MB event: opened (open_ms: until it shows), then
// "Copy as JSON" chosen and the copy waited for (longest_gap_ms: the whole;
// handing 400 MB of text to the clipboard is part of it).
void BM_EventMenuGUIGap(benchmark::State& state)
{
    if (!openCapture(bigExecLine(1000, 200'000'000))) {
        state.SkipWithError("the capture did not load");
        return;
    }
    EventStore& store = services().store();
    const EventID id = store.events()->events.front()->id;
    QWidget window;
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    double longest = 0;
    double opening = 0;
    for (auto _ : state) {
        QGuiApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        GapMeter meter;
        QElapsedTimer open;
        open.start();
        EventContextMenu::exec(
            id, store, services().processSelection(), window.mapToGlobal(QPoint(20, 20)), &window);
        QCoreApplication::processEvents();
        opening = std::max(opening, static_cast<double>(open.nsecsElapsed()) / 1e6);
        auto* menu = window.findChild<QMenu*>(QStringLiteral("eventContextMenu"));
        const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
        const auto json = std::find_if(actions.begin(), actions.end(),
            [](const QAction* action) { return action->text().contains(QStringLiteral("JSON")); });
        if (json == actions.end()) {
            state.SkipWithError("no menu with a JSON copy");
            return;
        }
        (*json)->trigger();
        menu->close();
        const bool copied = runUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); });
        state.SetIterationTime(meter.seconds());
        longest = std::max(longest, meter.longestMs());
        if (!copied)
            state.SkipWithError("nothing was copied");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["open_ms"] = opening;
}
BENCHMARK(BM_EventMenuGUIGap)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    // No desktop bus: the alert center finds no notification server.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    return runBenchmarksIn<QApplication>(argc, argv, [] { g_services.reset(); });
}
