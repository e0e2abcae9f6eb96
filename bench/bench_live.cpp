#include "BenchMain.h"

#include "ES/UserResolver.h"
#include "Live/LiveMonitor.h"
#include "Live/LiveReader.h"
#include "Live/LiveRows.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// eslogger-like exec lines, deterministic, about 600 bytes each.
std::string makeStream(std::size_t count)
{
    std::string data;
    for (std::size_t i = 0; i < count; ++i) {
        const auto pid = std::to_string(1000 + i % 4000);
        const auto seq = std::to_string(i + 1);
        data
            += R"({"schema_version":1,"version":7,"event_type":9,"time":"2026-12-12T10:00:00.123456789Z","seq_num":)"
            + seq + R"(,"global_seq_num":)" + seq + R"(,"process":{"audit_token":{"pid":)" + pid
            + R"(,"pidversion":3,"euid":501,"ruid":501,"auid":501,"egid":20,"rgid":20,"asid":100001},)"
            + R"("executable":{"path":"/bin/zsh"},"ppid":1,"original_ppid":1,"group_id":1,"session_id":1,)"
            + R"("codesigning_flags":570522385,"is_platform_binary":true,"is_es_client":false,)"
            + R"("signing_id":"com.apple.zsh","team_id":null},"event":{"exec":{"target":{"audit_token":{"pid":)"
            + pid
            + R"(,"pidversion":4,"euid":501,"ruid":501,"auid":501},"executable":{"path":"/usr/bin/curl"},)"
            + R"("ppid":1,"codesigning_flags":570522385,"is_platform_binary":true,"signing_id":"com.apple.curl"},)"
            + R"("args":["curl","-fsSL","https://example.com/x"],"cwd":{"path":"/tmp"}}}})" + "\n";
    }
    return data;
}

// The reader's path from FIFO bytes to numbered events: 512 KiB reads, stream
// parse of the pending buffer, own-activity filter.
void BM_LiveReaderFeed(benchmark::State& state)
{
    const std::string data = makeStream(20000);
    std::size_t events = 0;
    for (auto _ : state) {
        LiveReader reader({EventID{10000000}, 1, true}, UserResolver::shared(),
            [&](std::vector<ESEvent> batch, std::int64_t, EventID) { events += batch.size(); });
        for (std::size_t at = 0; at < data.size(); at += LiveReader::kReadSize)
            reader.feed(data.data() + at, std::min(LiveReader::kReadSize, data.size() - at));
        benchmark::DoNotOptimize(reader.nextID());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
    state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) * state.iterations());
}
BENCHMARK(BM_LiveReaderFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes a live stream may carry that complete nothing for a long while, in
// reads of a pipe's 64 KiB: random bytes (a stream that is not JSON), and
// one 48 MiB object whose strings hold "}" (a huge but valid line). Arg 0
// parses every read that holds a "}", as the reader did before; arg 1 says
// that more is waiting, as the reader's loop does while the writer floods,
// so a large pending buffer is parsed again only once it has doubled.
std::string makeNoise(std::size_t size)
{
    std::string noise(size, '\0');
    std::uint64_t state = 7;
    for (char& byte : noise) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<char>(state >> 56);
    }
    return noise;
}

std::string makeHugeObject(std::size_t size)
{
    std::string object = R"({"event":{"exit":{"stat":0}},"padding":")";
    while (object.size() + 3 < size)
        object += "}{ padding ";
    object += "\"}\n";
    return object;
}

void feedInPipeReads(benchmark::State& state, const std::string& data)
{
    const bool moreWaiting = state.range(0) != 0;
    for (auto _ : state) {
        LiveReader reader({EventID{10000000}, 1, false}, UserResolver::shared(),
            [](std::vector<ESEvent>, std::int64_t, EventID) {});
        constexpr std::size_t kPipeRead = 65536;
        for (std::size_t at = 0; at < data.size(); at += kPipeRead)
            reader.feed(data.data() + at, std::min(kPipeRead, data.size() - at), moreWaiting);
        reader.flush();
        benchmark::DoNotOptimize(reader.unreadable());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) * state.iterations());
}

void BM_LiveReaderNoise(benchmark::State& state)
{
    static const std::string noise = makeNoise(std::size_t{32} << 20);
    feedInPipeReads(state, noise);
}
BENCHMARK(BM_LiveReaderNoise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveReaderHugeObject(benchmark::State& state)
{
    static const std::string object = makeHugeObject(std::size_t{48} << 20);
    feedInPipeReads(state, object);
}
BENCHMARK(BM_LiveReaderHugeObject)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Ingest into a full 20,000-event buffer: the snapshot rebuild per batch.
void BM_LiveIngest(benchmark::State& state)
{
    const auto batchSize = static_cast<std::size_t>(state.range(0));
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    auto environment = LiveMonitor::defaultEnvironment();
    environment.analysisDelay = std::chrono::hours(1); // keep the analysis out of the measurement
    LiveMonitor monitor(settings, environment);
    std::int64_t next = LiveMonitor::kFirstLiveID;
    const auto makeBatches = [&] {
        std::vector<std::vector<ESEvent>> batches(64, std::vector<ESEvent>(batchSize));
        return batches;
    };
    auto batches = makeBatches();
    std::size_t used = 0;
    for (auto _ : state) {
        if (used == batches.size()) {
            state.PauseTiming();
            batches = makeBatches();
            used = 0;
            state.ResumeTiming();
        }
        next += static_cast<std::int64_t>(batchSize);
        monitor.ingest(std::move(batches[used++]), 1, EventID{next});
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(batchSize) * state.iterations());
}
BENCHMARK(BM_LiveIngest)->Arg(10)->Arg(1000)->UseRealTime();

// 20,000 parsed events of the stream above, as a full live buffer holds them.
const std::vector<ESEvent>& liveBuffer()
{
    static const std::vector<ESEvent> events = [] {
        std::vector<ESEvent> out;
        const std::string data = makeStream(20000);
        LiveReader reader({EventID{10000000}, 1, false}, UserResolver::shared(),
            [&](std::vector<ESEvent> batch, std::int64_t, EventID) {
                for (ESEvent& e : batch)
                    out.push_back(std::move(e));
            });
        reader.feed(data.data(), data.size());
        return out;
    }();
    return events;
}

// The live table's rows from a full buffer with a search that matches
// nothing: the toggle off (every event searched) or on (the stream's
// platform targets all hidden before the search).
void BM_LiveRowsFullBuffer(benchmark::State& state)
{
    const std::vector<ESEvent>& events = liveBuffer();
    std::vector<const ESEvent*> buffer;
    for (const ESEvent& e : events)
        buffer.push_back(&e);
    const LiveRows::Filter filter("no-such-text-anywhere", state.range(0) != 0, UserResolver::shared());
    for (auto _ : state) {
        LiveRows::Rows rows = LiveRows::rows(buffer, filter);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(buffer.size()) * state.iterations());
    state.SetLabel(state.range(0) ? "toggle on" : "toggle off");
}
BENCHMARK(BM_LiveRowsFullBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One refresh of a full buffer's 5,000 rows after a batch of the argument's
// size arrived and as many old events were trimmed; no search.
void BM_LiveRowsUpdate(benchmark::State& state)
{
    const std::vector<ESEvent>& events = liveBuffer();
    const auto batch = static_cast<std::size_t>(state.range(0));
    const std::size_t size = events.size() - batch;
    std::vector<const ESEvent*> before;
    std::vector<const ESEvent*> after;
    for (std::size_t i = 0; i < size; ++i)
        before.push_back(&events[i]);
    for (std::size_t i = batch; i < events.size(); ++i)
        after.push_back(&events[i]);
    const LiveRows::Filter filter("", false, UserResolver::shared());
    const LiveRows::Rows rows = LiveRows::rows(before, filter);
    for (auto _ : state) {
        const LiveRows::Update update = LiveRows::update(rows, before.back()->id, after, filter);
        LiveRows::Rows next = LiveRows::applied(rows, update);
        benchmark::DoNotOptimize(next.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(batch) * state.iterations());
}
BENCHMARK(BM_LiveRowsUpdate)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksIn<QCoreApplication>(argc, argv);
}
