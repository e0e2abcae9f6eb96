// The event inspector, offscreen, from a new event to a laid-out column:
//   - the sample incident's largest event (target: under 20 ms);
//   - a generated event of about 1 MB of JSON, wide arrays and long strings,
//     with the tree collapsed below "$.event" (target: under 200 ms);
//   - the JSON tree alone for the same bytes.
#include "BenchMain.h"
#include "BenchServices.h"

#include "Components/EventInspector.h"
#include "ES/ESParser.h"
#include "ES/JSONNode.h"
#include "ES/UserResolver.h"
#include "Sample/SampleIncident.h"
#include "Shell/AppServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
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
    EventInspector inspector(services());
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    // No desktop bus: the alert center finds no notification server.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    return runBenchmarksIn<QApplication>(argc, argv, [] { g_services.reset(); });
}
