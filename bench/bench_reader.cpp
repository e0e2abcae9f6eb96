// Throughput of the capture reader on a generated capture of realistic
// eslogger JSON lines (exec, open, close, fork and exit with full process
// objects, 1–2 KB a line) and on the sample incident repeated, with 1, 2, 4 …
// workers up to every core, and the memory the decoded events take; then
// the same capture mapped from a file, and what checking its events' bytes
// costs.

#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "EventBytes.h"
#include "Model/RawJSON.h"
#include "Sample/SampleIncident.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"
#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr int kLines = 100'000;

struct Rng {
    std::uint64_t state;
    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

constexpr std::string_view kExecutables[] = {
    "/usr/bin/login",
    "/bin/zsh",
    "/usr/bin/git",
    "/usr/libexec/xpcproxy",
    "/Applications/Safari.app/Contents/MacOS/Safari",
    "/opt/homebrew/Cellar/fish/3.6.0/bin/fish",
    "/System/Library/PrivateFrameworks/SkyLight.framework/Versions/A/Resources/WindowServer",
};

std::string stat(Rng& rng)
{
    return fmt::format(
        R"({{"st_blocks":48,"st_blksize":4096,"st_rdev":0,"st_dev":16777233,"st_uid":0,"st_gid":0,)"
        R"("st_ino":{},"st_birthtimespec":"2022-12-08T05:07:41.000000000Z","st_flags":524320,"st_nlink":1,)"
        R"("st_mtimespec":"2022-12-08T05:07:41.000000000Z","st_ctimespec":"2022-12-08T05:07:41.000000000Z",)"
        R"("st_size":{},"st_gen":0,"st_mode":33261,"st_atimespec":"2022-12-08T05:07:41.000000000Z"}})",
        1152921500312400000ull + rng.next() % 100000, rng.next() % 2000000);
}

std::string token(int pid, int version, int uid)
{
    return fmt::format(
        R"({{"asid":100019,"pidversion":{},"ruid":{},"euid":{},"rgid":20,"auid":{},"egid":20,"pid":{}}})",
        version, uid, uid, uid, pid);
}

std::string process(Rng& rng, int pid)
{
    const auto path = kExecutables[rng.next() % std::size(kExecutables)];
    const int uid = rng.next() % 4 == 0 ? 0 : 501;
    return fmt::format(
        R"({{"signing_id":"com.apple.{}","parent_audit_token":{},"codesigning_flags":570522385,)"
        R"("executable":{{"path":"{}","stat":{},"path_truncated":false}},"ppid":{},"tty":null,)"
        R"("start_time":"2023-05-07T14:25:44.366137Z","is_platform_binary":true,"group_id":{},)"
        R"("audit_token":{},"is_es_client":false,"responsible_audit_token":{},"session_id":{},)"
        R"("original_ppid":1,"cdhash":"CDEE283B0ED634A5E7443F343CC5B2EFCB3FFA6C","team_id":null}})",
        pid % 97, token(1, 524, 0), path, stat(rng), 1, pid, token(pid, pid * 3, uid),
        token(pid, pid * 3, uid), pid);
}

std::string line(Rng& rng, int index)
{
    const int pid = 300 + static_cast<int>(rng.next() % 20000);
    std::string body;
    std::string_view type;
    int typeNumber = 0;
    switch (rng.next() % 10) {
    case 0:
        type = "exec", typeNumber = 9;
        body = fmt::format(
            R"({{"target":{},"args":["git","status","--short"],"cwd":{{"path":"/Users/alice/src"}},)"
            R"("env":["PATH=/usr/bin:/bin","HOME=/Users/alice"],"script":null,"last_fd":2}})",
            process(rng, pid + 1));
        break;
    case 1:
        type = "fork", typeNumber = 11;
        body = fmt::format(R"({{"child":{}}})", process(rng, pid + 1));
        break;
    case 2:
        type = "exit", typeNumber = 14;
        body = R"({"stat":256})";
        break;
    case 3:
    case 4:
        type = "close", typeNumber = 12;
        body = fmt::format(
            R"({{"modified":false,"target":{{"path":"/Users/alice/Library/Caches/f{}","stat":{}}}}})",
            index % 997, stat(rng));
        break;
    default:
        type = "open", typeNumber = 10;
        body = fmt::format(
            R"({{"fflag":1,"file":{{"path":"/Users/alice/Library/Preferences/p{}.plist","stat":{}}}}})",
            index % 991, stat(rng));
        break;
    }
    return fmt::format(
        R"({{"schema_version":1,"mach_time":{},"event_type":{},"thread":{{"thread_id":{}}},"version":7,"seq_num":{},)"
        R"("event":{{"{}":{}}},"time":"2024-05-01T10:{:02}:{:02}.{:09}Z","action":{{"result":{{"result":{{"auth":0}},)"
        R"("result_type":0}}}},"process":{},"action_type":1,"global_seq_num":{}}})"
        "\n",
        443546149643 + index, typeNumber, 280000 + pid, index, type, body, index / 60 % 60, index % 60,
        rng.next() % 1000000000, process(rng, pid), index);
}

const SharedBytes& capture()
{
    static const SharedBytes bytes = [] {
        Rng rng{42};
        std::string text;
        text.reserve(std::size_t{kLines} * 1800);
        for (int i = 0; i < kLines; ++i)
            text += line(rng, i);
        return SharedBytes(std::move(text));
    }();
    return bytes;
}

const SharedBytes& sampleCapture()
{
    // The sample incident (about 5 MB of varied event types) repeated to a
    // capture of a size comparable to the generated one.
    static const SharedBytes bytes = [] {
        const std::string once = SampleIncident::generate();
        std::string text;
        constexpr int kRepeats = 30;
        text.reserve(once.size() * kRepeats);
        for (int i = 0; i < kRepeats; ++i)
            text += once;
        return SharedBytes(std::move(text));
    }();
    return bytes;
}

// What the events of a result hold beyond the input buffer their `raw`
// slices share, shared records and texts once.
std::size_t heldBytes(const ESParser::Result& result)
{
    EventBytes held;
    for (const auto& event : result.events)
        held.add(event);
    return held.total() + (result.events.capacity() - result.events.size()) * sizeof(ESEvent);
}

void parseBenchmark(benchmark::State& state, const SharedBytes& bytes)
{
    const auto workers = static_cast<unsigned>(state.range(0));
    std::size_t events = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        auto result = ESParser::parse(bytes, SourceID{1}, EventID{1}, false, UserResolver::shared(), workers);
        // Freeing the events is the caller's cost (the store does it on a
        // worker), so it stays outside the timing.
        state.PauseTiming();
        events = result.events.size();
        held = heldBytes(result);
        benchmark::DoNotOptimize(result);
        result = {};
        state.ResumeTiming();
    }
    state.counters["bytes/event"] = static_cast<double>(bytes.size()) / static_cast<double>(events);
    // Memory the decoded events take against the input size, without and
    // with the input buffer their raw slices keep alive.
    state.counters["held/input"] = static_cast<double>(held) / static_cast<double>(bytes.size());
    state.counters["held+raw/input"]
        = static_cast<double>(held + bytes.size()) / static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
}

void BM_ParseCapture(benchmark::State& state)
{
    parseBenchmark(state, capture());
}

void BM_ParseSampleIncident(benchmark::State& state)
{
    parseBenchmark(state, sampleCapture());
}

void workerCounts(benchmark::internal::Benchmark* benchmark)
{
    const auto cores = static_cast<int>(WorkerPool::cores());
    for (int workers = 1; workers <= cores; workers *= 2)
        benchmark->Arg(workers);
    if ((cores & (cores - 1)) != 0)
        benchmark->Arg(cores);
    benchmark->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ParseCapture)->Apply(workerCounts);
BENCHMARK(BM_ParseSampleIncident)->Apply(workerCounts);

// The framing scan alone, on one core and in chunks on several.
void BM_FrameCapture(benchmark::State& state)
{
    const SharedBytes& bytes = capture();
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto framing = ESParser::frame(bytes.view(), false, workers);
        benchmark::DoNotOptimize(framing);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}
BENCHMARK(BM_FrameCapture)->Apply(workerCounts);

// The generated capture as a file, read as the store reads one (a file this
// large is mapped), and removed again at exit.
class MappedCapture {
public:
    MappedCapture()
    {
        char folder[] = "/tmp/quessabrin-bench-raw-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        m_folder = folder;
        const std::string path = m_folder + "/capture.ndjson";
        if (AtomicFile::write(path, std::string(capture().view())))
            return;
        if (auto read = readFileBytes(path))
            bytes = std::move(*read);
        ::unlink(path.c_str());
    }
    ~MappedCapture()
    {
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }
    SharedBytes bytes;

private:
    std::string m_folder;
};

const SharedBytes& mappedCapture()
{
    static const MappedCapture mapped;
    return mapped.bytes;
}

// The parse of a mapped capture, which also takes each event's checksum.
void BM_ParseMappedCapture(benchmark::State& state)
{
    if (!MappedFile::contains(mappedCapture().data())) {
        state.SkipWithError("the capture was not mapped");
        return;
    }
    parseBenchmark(state, mappedCapture());
}
BENCHMARK(BM_ParseMappedCapture)->Apply(workerCounts);

// What taking the checksums adds to a parse, on one core: every event's bytes.
void BM_RawChecksum(benchmark::State& state)
{
    const SharedBytes& bytes = capture();
    const auto framing = ESParser::frame(bytes.view(), false, 1);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& [begin, end] : framing.ranges)
            sum += RawJSON::checksum(bytes.view().substr(begin, end - begin));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * framing.ranges.size()));
}
BENCHMARK(BM_RawChecksum)->Unit(benchmark::kMillisecond);

// The eslogger lines of every event of a mapped capture, as the export
// gathers them: straight from the mapping (reads:0, what it did before
// events' bytes were checked) or through RawJSON::appendTo (reads:1).
void BM_GatherMappedRaw(benchmark::State& state)
{
    const auto result
        = ESParser::parse(mappedCapture(), SourceID{1}, EventID{1}, false, UserResolver::shared(), 0);
    const bool checked = state.range(0) == 1;
    for (auto _ : state) {
        std::string text;
        text.reserve(mappedCapture().size());
        for (const ESEvent& event : result.events) {
            if (checked)
                RawJSON::appendTo(text, event);
            else
                text += event.raw.view();
            text += '\n';
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mappedCapture().size()));
}
BENCHMARK(BM_GatherMappedRaw)->ArgName("reads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
