#include "ES/ESParser.h"

#include "Support/HugePages.h"
#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

namespace ESParser {

namespace {

constexpr std::string_view kInvalidJSON = "Invalid JSON: ";
constexpr std::string_view kNotAnObject = "JSON value is not an object";
constexpr std::string_view kNotAMessage = "Object is not an Endpoint Security message (no event/time)";

// One JSON parser per thread (pool threads and callers), reused for every
// object it parses: its buffers grow to the largest object seen and are
// dropped again after an unusually large one.
simdjson::dom::parser& threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

constexpr std::size_t kParserKeepCapacity = std::size_t{8} << 20;

void trimThreadParser()
{
    auto& parser = threadParser();
    if (parser.capacity() > kParserKeepCapacity)
        parser = simdjson::dom::parser();
}

// A private copy of a run of consecutive objects of a mapped file, parsed
// from there: a program writing to the file meanwhile cannot change bytes
// under the parser, and the parse maps no page of the file (the events' raw
// views read them only when asked). One per thread, reused; room for one
// object larger than kWindowBytes is dropped again after it.
class Window {
public:
    static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

    // Copies the objects from `first` on, as many as fit in kWindowBytes
    // (at least one), and returns the index after the last one copied.
    std::size_t fill(const SharedBytes& data, const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
        std::size_t first, std::size_t end)
    {
        m_begin = ranges[first].first;
        std::size_t last = first + 1;
        while (last < end && ranges[last].second - m_begin <= kWindowBytes)
            ++last;
        const std::size_t length = ranges[last - 1].second - m_begin;
        const std::size_t wanted = length + simdjson::SIMDJSON_PADDING;
        if (wanted > m_capacity || (m_capacity > 2 * kWindowBytes && wanted <= kWindowBytes)) {
            m_capacity = std::max(wanted, kWindowBytes + simdjson::SIMDJSON_PADDING);
            m_bytes = std::make_unique_for_overwrite<char[]>(m_capacity);
        }
        MappedFile::copy(data.data() + m_begin, length, m_bytes.get());
        std::memset(m_bytes.get() + length, 0, simdjson::SIMDJSON_PADDING);
        return last;
    }
    // Where the byte at `offset` of the buffer is held.
    const char* at(std::size_t offset) const { return m_bytes.get() + (offset - m_begin); }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
};

Window& threadWindow()
{
    thread_local Window window;
    return window;
}

unsigned resolveWorkers(unsigned workers)
{
    if (workers != 0)
        return workers;
    return WorkerPool::cores();
}

// What one chunk decoded. The versions are collected while
// each event is still in the worker's cache: reading them back in the join
// would touch every event again on the calling thread.
struct ChunkOutcome {
    std::vector<ESEvent> events; // when the chunk decodes into a list of its own
    std::vector<std::size_t> holes; // objects that gave no event, when decoding in place
    std::vector<ParseIssue> issues; // at most kMaxIssues
    std::int64_t issuesLeftOut = 0; // met past the cap, not kept
    std::set<std::int64_t> schemaVersions;
    std::set<std::int64_t> messageVersions;
};

// Versions repeat from one message to the next, so most inserts are skipped.
void addVersion(std::set<std::int64_t>& versions, std::int64_t version)
{
    if (versions.empty() || *versions.rbegin() != version)
        versions.insert(version);
}

// Object [begin, stop) of `data` into `event`, which must be default-
// constructed. When it gives no event the reason joins the chunk's issues.
// `json` holds the object's bytes, followed by at least `padding` readable
// bytes: the buffer itself, or a private copy of a part of it.
bool decodeObject(simdjson::dom::parser& parser, const char* json, std::size_t padding,
    const SharedBytes& data, std::size_t begin, std::size_t stop, EventID id, SourceID source,
    const UserResolver& users, ESEvent& event, ChunkOutcome& outcome)
{
    const auto offset = static_cast<std::int64_t>(begin);
    // Issues past the cap would be dropped in the join anyway; they are only counted.
    const bool keepIssue = outcome.issues.size() < kMaxIssues;
    simdjson::dom::element root;
    // simdjson reads up to SIMDJSON_PADDING bytes past the end (their values
    // do not matter); only objects that close near the end of the buffer
    // need the copy into the parser's padded buffer.
    const bool needsCopy = padding < simdjson::SIMDJSON_PADDING;
    const auto error = parser.parse(json, stop - begin, needsCopy).get(root);
    if (error != simdjson::SUCCESS) {
        if (keepIssue) {
            std::string message(kInvalidJSON);
            message += simdjson::error_message(error);
            outcome.issues.push_back({offset, std::move(message)});
        } else {
            ++outcome.issuesLeftOut;
        }
        return false;
    }
    simdjson::dom::object object;
    if (root.get(object) != simdjson::SUCCESS) {
        if (keepIssue)
            outcome.issues.push_back({offset, std::string(kNotAnObject)});
        else
            ++outcome.issuesLeftOut;
        return false;
    }
    if (!decodeInto(event, JSONObject(object), data.slice(begin, stop - begin), id, source, users)) {
        if (keepIssue)
            outcome.issues.push_back({offset, std::string(kNotAMessage)});
        else
            ++outcome.issuesLeftOut;
        return false;
    }
    addVersion(outcome.schemaVersions, event.schemaVersion);
    addVersion(outcome.messageVersions, event.version);
    return true;
}

// The distinct process records of one parse: an event's process, target
// and instigator become handles on one record of each, shared by every
// event of the capture that names the process the same way, instead of
// records of their own (a process is named alike in every message it
// sends, and forks, execs and exits name it as a target too).
//
// Two levels keep the parallel decode from meeting in one lock: each chunk
// looks a record up in a table of its own first, and only a record new to
// the chunk goes on to the table of the whole parse, split into shards
// under a mutex each. The record that wins a shard is the same value
// whichever chunk gets there first, so the result does not depend on the
// workers.
struct InternedRecord {
    std::size_t hash = 0;
    // Not part of the key: a chunk's entry takes the parse's record once made.
    mutable SharedRecord<ESProcessInfo, true> record;

    // Read through const handles: a write access would copy a shared record.
    bool operator==(const InternedRecord& other) const
    {
        return hash == other.hash && *std::as_const(record) == *std::as_const(other.record);
    }
};

struct InternedHash {
    std::size_t operator()(const InternedRecord& entry) const { return entry.hash; }
};

using InternedSet = std::unordered_set<InternedRecord, InternedHash>;

class CaptureProcesses {
public:
    // Room for about one record in four objects, so the shards seldom grow
    // while the workers wait on them.
    explicit CaptureProcesses(std::size_t objects)
    {
        for (Shard& shard : m_shards)
            shard.records.reserve(objects / (4 * kShards));
    }

    // The parse's record equal to `entry`'s, which becomes it when new.
    SharedRecord<ESProcessInfo, true> shared(const InternedRecord& entry)
    {
        // The low bits pick the set's buckets; the shard takes higher ones.
        Shard& shard = m_shards[(entry.hash >> 48) % kShards];
        const std::lock_guard lock(shard.mutex);
        return shard.records.insert(entry).first->record;
    }

private:
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        InternedSet records;
    };
    std::array<Shard, kShards> m_shards;
};

class ProcessTable {
public:
    explicit ProcessTable(CaptureProcesses& capture)
        : m_capture(capture)
    { }

    template <bool kOptional> void intern(SharedRecord<ESProcessInfo, kOptional>& handle)
    {
        if (!handle.get() || (!kOptional && handle.sharesWith({})))
            return;
        const auto [entry, added] = m_records.insert(InternedRecord{
            std::hash<ESProcessInfo>{}(*std::as_const(handle)), SharedRecord<ESProcessInfo, true>(handle)});
        if (added)
            entry->record = m_capture.shared(*entry);
        if (entry->record.get() != handle.get())
            handle = SharedRecord<ESProcessInfo, kOptional>(entry->record);
    }

private:
    CaptureProcesses& m_capture;
    InternedSet m_records;
};

// Reserves room for `count` events, faulted in by the workers: on the one
// thread that then constructs the events, the faults would otherwise take
// most of its time (0.3 s for 420k events on a virtual machine).
void reserveEvents(std::vector<ESEvent>& events, std::size_t count, unsigned parallelism)
{
    events.reserve(count);
    HugePages::adviseCapacity(events);
    const std::size_t bytes = count * sizeof(ESEvent);
    if (bytes >= HugePages::kMinimum) {
        constexpr std::size_t kPiece = std::size_t{16} << 20;
        char* storage = reinterpret_cast<char*>(events.data());
        WorkerPool::shared().parallelFor((bytes + kPiece - 1) / kPiece, parallelism, [&](std::size_t piece) {
            const std::size_t from = piece * kPiece;
            HugePages::populate(storage + from, std::min(kPiece, bytes - from));
        });
    }
}

// Closes the holes (ascending) left by objects that gave no event.
void closeHoles(std::vector<ESEvent>& events, const std::vector<std::size_t>& holes)
{
    if (holes.empty())
        return;
    auto out = events.begin() + static_cast<std::ptrdiff_t>(holes.front());
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const std::size_t from = holes[i] + 1;
        const std::size_t to = i + 1 < holes.size() ? holes[i + 1] : events.size();
        out = std::move(events.begin() + static_cast<std::ptrdiff_t>(from),
            events.begin() + static_cast<std::ptrdiff_t>(to), out);
    }
    events.erase(out, events.end());
}

} // namespace

Result parse(const SharedBytes& data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers)
{
    const unsigned parallelism = resolveWorkers(workers);
    Framing framing = frame(data.view(), isStream, parallelism);
    Result result;
    result.issues = std::move(framing.issues);
    result.issuesLeftOut = framing.issuesLeftOut;
    result.bytesConsumed = framing.consumed;
    const std::size_t count = framing.ranges.size();
    result.objectCount = static_cast<std::int64_t>(count);
    if (count == 0)
        return result;

    // At least 256 objects per task keeps the per-task overhead small; about
    // sixteen tasks per worker keep the wait for the last one short. One
    // worker takes every object as one chunk, which needs no join.
    const std::size_t chunkSize
        = parallelism == 1 ? count : std::max<std::size_t>(256, count / (16 * std::size_t{parallelism}));
    const std::size_t chunkCount = (count + chunkSize - 1) / chunkSize;

    // Objects of at least an event's size (real ones take about 2 KB) are
    // decoded straight into the result, sized once for every object: room
    // left by objects that fail costs less than the input itself, and the
    // holes are closed afterwards. Smaller objects decode into a list per
    // chunk, joined afterwards, so that only objects that give an event take
    // event memory (a buffer of "{}" must not cost 800 bytes an object). Each
    // chunk writes only its own outcome and events: no lock.
    const bool inPlace = count * sizeof(ESEvent) <= data.size();
    std::vector<ChunkOutcome> outcomes(chunkCount);
    const auto& ranges = framing.ranges;
    const bool mapped = MappedFile::contains(data.data());

    // In place, the first task constructs the result's events chunk by chunk
    // while the other tasks decode the chunks already constructed: the
    // construction (5 ms for 100k events) runs beside the decode instead of
    // before it. Tasks are taken in order, so it is always under way before
    // any chunk waits for it. The vector never reallocates (its room is
    // reserved), and a decoding task reaches its events through `slots`
    // only, never through the vector that is growing.
    ESEvent* slots = nullptr;
    std::atomic<std::size_t> constructed{0};
    if (inPlace) {
        reserveEvents(result.events, count, parallelism);
        slots = result.events.data();
    }
    const std::size_t firstChunkTask = inPlace ? 1 : 0;
    CaptureProcesses captureProcesses(count);

    WorkerPool::shared().parallelFor(chunkCount + firstChunkTask, parallelism, [&](std::size_t task) {
        if (task < firstChunkTask) {
            for (std::size_t size = 0; size < count;) {
                size = std::min(count, size + chunkSize);
                result.events.resize(size);
                constructed.store(size, std::memory_order_release);
            }
            return;
        }
        const std::size_t chunk = task - firstChunkTask;
        const SharedBytes bytes = data.withOwnOwner();
        auto& parser = threadParser();
        auto& outcome = outcomes[chunk];
        const std::size_t first = chunk * chunkSize;
        const std::size_t end = std::min(count, first + chunkSize);
        if (inPlace) {
            while (constructed.load(std::memory_order_acquire) < end)
                std::this_thread::yield();
        } else {
            outcome.events.reserve(end - first);
            HugePages::adviseCapacity(outcome.events);
        }
        Window& window = threadWindow();
        ProcessTable processes(captureProcesses);
        std::size_t windowEnd = first;
        for (std::size_t k = first; k < end; ++k) {
            const EventID id = firstID + static_cast<std::int64_t>(k);
            ESEvent& event = inPlace ? slots[k] : outcome.events.emplace_back();
            const auto [begin, stop] = ranges[k];
            const char* json = bytes.data() + begin;
            std::size_t padding = bytes.size() - stop;
            if (mapped) {
                if (k == windowEnd)
                    windowEnd = window.fill(bytes, ranges, k, end);
                json = window.at(begin);
                padding = simdjson::SIMDJSON_PADDING;
            }
            if (decodeObject(parser, json, padding, bytes, begin, stop, id, source, users, event, outcome)) {
                processes.intern(event.process);
                processes.intern(event.target);
                processes.intern(event.instigator);
                continue;
            }
            if (inPlace)
                outcome.holes.push_back(k);
            else
                outcome.events.pop_back();
        }
        trimThreadParser();
    });

    if (inPlace) {
        std::vector<std::size_t> holes;
        for (const auto& outcome : outcomes)
            holes.insert(holes.end(), outcome.holes.begin(), outcome.holes.end());
        closeHoles(result.events, holes);
    } else if (chunkCount == 1) {
        result.events = std::move(outcomes.front().events);
    } else {
        // Each chunk's list is moved into its own stretch of the result by
        // the workers, after the calling thread has sized the result once.
        std::vector<std::size_t> offsets(chunkCount + 1, 0);
        for (std::size_t chunk = 0; chunk < chunkCount; ++chunk)
            offsets[chunk + 1] = offsets[chunk] + outcomes[chunk].events.size();
        reserveEvents(result.events, offsets.back(), parallelism);
        result.events.resize(offsets.back());
        WorkerPool::shared().parallelFor(chunkCount, parallelism, [&](std::size_t chunk) {
            auto& events = outcomes[chunk].events;
            std::move(events.begin(), events.end(),
                result.events.begin() + static_cast<std::ptrdiff_t>(offsets[chunk]));
            std::vector<ESEvent>().swap(events);
        });
    }

    for (const auto& outcome : outcomes) {
        result.schemaVersions.insert(outcome.schemaVersions.begin(), outcome.schemaVersions.end());
        result.messageVersions.insert(outcome.messageVersions.begin(), outcome.messageVersions.end());
    }
    for (auto& outcome : outcomes) {
        result.issuesLeftOut += outcome.issuesLeftOut;
        for (auto& issue : outcome.issues) {
            if (result.issues.size() >= kMaxIssues)
                ++result.issuesLeftOut;
            else
                result.issues.push_back(std::move(issue));
        }
    }
    return result;
}

Result parse(std::string_view data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers)
{
    return parse(SharedBytes(std::string(data)), source, firstID, isStream, users, workers);
}

} // namespace ESParser
