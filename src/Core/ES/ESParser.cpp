#include "ES/ESParser.h"

#include "ES/JSONValue.h"
#include "ES/LongStrings.h"
#include "ES/NumberTokens.h"
#include "Model/RawJSON.h"
#include "Support/HugePages.h"
#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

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
// object larger than kWindowBytes is dropped again after it. A quarter of a
// megabyte keeps a pread's cost small beside the copy, and every thread's
// window is fresh memory, which a run after a pause pays most for.
class Window {
public:
    static constexpr std::size_t kWindowBytes = std::size_t{256} << 10;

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
            release();
            allocate(std::max(wanted, kWindowBytes + simdjson::SIMDJSON_PADDING));
        }
        MappedFile::copy(data.data() + m_begin, length, m_bytes);
        std::memset(m_bytes + length, 0, simdjson::SIMDJSON_PADDING);
        return last;
    }
    // Lets the room for an object larger than kWindowBytes go.
    void trim()
    {
        if (m_capacity > 2 * kWindowBytes)
            release();
    }
    // Where the byte at `offset` of the buffer is held.
    const char* at(std::size_t offset) const { return m_bytes + (offset - m_begin); }

    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() { release(); }

private:
    // Room for a large object is mapped on its own and unmapped after it:
    // the allocator would keep its pages for a while once freed, beside the
    // event's copies of the object's strings that come next.
    void allocate(std::size_t capacity)
    {
        if (capacity > 2 * kWindowBytes) {
            void* address
                = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (address == MAP_FAILED)
                throw std::bad_alloc();
            m_bytes = static_cast<char*>(address);
        } else {
            m_bytes = new char[capacity];
        }
        m_capacity = capacity;
    }
    void release()
    {
        if (m_bytes == nullptr)
            return;
        if (m_capacity > 2 * kWindowBytes)
            ::munmap(m_bytes, m_capacity);
        else
            delete[] m_bytes;
        m_bytes = nullptr;
        m_capacity = 0;
    }

    char* m_bytes = nullptr;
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
    std::int64_t outOfMemory = 0; // objects not read for want of memory
    std::vector<std::pair<std::size_t, std::size_t>> lostToMemory;
    std::set<std::int64_t> schemaVersions;
    std::set<std::int64_t> messageVersions;
};

// Versions repeat from one message to the next, so most inserts are skipped.
void addVersion(std::set<std::int64_t>& versions, std::int64_t version)
{
    if (versions.empty() || *versions.rbegin() != version)
        versions.insert(version);
}

JSON::LongStrings& threadLongStrings()
{
    thread_local JSON::LongStrings strings;
    return strings;
}

// Lets a skeleton's strings go once its object is decoded, however that ends.
struct LongStringsRelease {
    JSON::LongStrings& strings;
    ~LongStringsRelease() { strings.clear(); }
};

// The issue of an object that could not be read for want of memory.
void addOutOfMemory(ChunkOutcome& outcome, std::int64_t offset, std::size_t length)
{
    ++outcome.outOfMemory;
    try {
        const auto begin = static_cast<std::size_t>(offset);
        outcome.lostToMemory.emplace_back(begin, begin + length);
    } catch (const std::bad_alloc&) {
        // Where it stood goes unsaid; that it was lost is counted.
    }
    if (outcome.issues.size() >= kMaxIssues) {
        ++outcome.issuesLeftOut;
        return;
    }
    try {
        outcome.issues.push_back({offset, outOfMemoryMessage(offset)});
    } catch (const std::bad_alloc&) {
        ++outcome.issuesLeftOut;
    }
}

// Parses the object json[0, length) into `root`: as its skeleton in
// `longStrings` when it is large and has long strings (they stay there for
// the decode), else as it is. `copy` is where an object with numbers too
// large for the parser is parsed from. Throws std::bad_alloc where memory
// for the parse runs out, as simdjson's MEMALLOC does.
simdjson::error_code parseRoot(simdjson::dom::parser& parser, const char* json, std::size_t padding,
    std::size_t length, JSON::LongStrings& longStrings, std::string& copy, simdjson::dom::element& root)
{
    // simdjson reads up to SIMDJSON_PADDING bytes past the end (their values
    // do not matter); only objects that close near the end of the buffer
    // need the copy into the parser's padded buffer.
    bool needsCopy = padding < simdjson::SIMDJSON_PADDING;
    const char* parsed = json;
    std::size_t parsedLength = length;
    simdjson::error_code error = simdjson::SUCCESS;
    if (length >= JSON::LongStrings::kSkeletonFrom) {
        error = longStrings.build(parser, json, length);
        if (error == simdjson::SUCCESS && longStrings.count() > 0) {
            parsed = longStrings.skeleton().data();
            parsedLength = longStrings.skeleton().size();
            needsCopy = false;
        }
    }
    if (error == simdjson::SUCCESS)
        error = parser.parse(parsed, parsedLength, needsCopy).get(root);
    // A number too large for the parser costs that field, not the event: it
    // is read from a copy in which such numbers lie beyond every integer's
    // range. Rare, so the copy is made only here; the raw text keeps them.
    if (error == simdjson::NUMBER_ERROR) {
        copy.assign(parsed, parsedLength);
        if (JSON::clampUnreadableNumbers(std::span(copy.data(), parsedLength)) > 0) {
            const auto retried = parser.parse(copy.data(), parsedLength, true).get(root);
            if (retried == simdjson::SUCCESS || retried == simdjson::MEMALLOC)
                error = retried;
        }
    }
    if (error == simdjson::MEMALLOC)
        throw std::bad_alloc();
    return error;
}

// Object [begin, stop) of `data` into `event`, which must be default-
// constructed. When it gives no event the reason joins the chunk's issues.
// `json` holds the object's bytes, followed by at least `padding` readable
// bytes: the buffer itself, or a private copy of a part of it. Memory that
// runs out while the object is parsed costs this object, with an issue that
// says so, and the objects after it are still read; the decode's own
// allocations throw as everywhere else.
bool decodeObject(simdjson::dom::parser& parser, const char* json, std::size_t padding,
    const SharedBytes& data, std::size_t begin, std::size_t stop, EventID id, SourceID source,
    const UserResolver& users, ESEvent& event, ChunkOutcome& outcome)
{
    const auto offset = static_cast<std::int64_t>(begin);
    // Issues past the cap would be dropped in the join anyway; they are only counted.
    const bool keepIssue = outcome.issues.size() < kMaxIssues;
    const std::size_t length = stop - begin;
    JSON::LongStrings& longStrings = threadLongStrings();
    const LongStringsRelease release{longStrings};
    std::string withoutUnreadableNumbers;
    simdjson::dom::element root;
    simdjson::error_code error = simdjson::SUCCESS;
    try {
        error = parseRoot(parser, json, padding, length, longStrings, withoutUnreadableNumbers, root);
    } catch (const std::bad_alloc&) {
        // A parser whose buffers could not all be allocated is left with
        // some missing (simdjson then writes through a null stack on its
        // next parse): the next object gets a fresh one.
        parser = simdjson::dom::parser();
        longStrings.clear();
        addOutOfMemory(outcome, offset, length);
        return false;
    }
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
    // The placeholders of a skeleton read as their long strings, which the
    // skeleton holds in copies of their own: the room the object was copied
    // into for the parse is given back before the decode copies anything.
    std::optional<JSON::LongStringScope> resolving;
    if (longStrings.count() > 0) {
        resolving.emplace(longStrings);
        threadWindow().trim();
    }
    std::string_view kept;
    if (!decodeInto(event, JSONObject(object), data.slice(begin, length), id, source, users, &kept)) {
        if (keepIssue)
            outcome.issues.push_back({offset, std::string(kNotAMessage)});
        else
            ++outcome.issuesLeftOut;
        return false;
    }
    if (!kept.empty()) {
        if (keepIssue)
            outcome.issues.push_back({offset, std::string(kept)});
        else
            ++outcome.issuesLeftOut;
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
// Each chunk interns into a table of its own while it decodes, without a
// lock. Once every chunk is done, the chunks' records are merged into one
// per distinct value, shard by shard in parallel, the earliest chunk's
// record winning; a chunk whose records lost then re-points its events.
// Equal records are equal values, so the result does not depend on the
// workers.
struct ChunkRecord {
    std::size_t hash = 0;
    // The record the chunk's events hold.
    const ESProcessInfo* own = nullptr;
    // The capture's record equal to it: `own`'s until the merge finds an
    // earlier chunk's.
    SharedRecord<ESProcessInfo, true> record;
};

// Open addressing over records kept elsewhere, by index: no node per entry,
// and a probe reads the stored hash before it compares any record.
class RecordIndex {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // The index filed under a record equal to `value` with this hash, or
    // kNone after filing `index` under it. `at(i)` gives record i's
    // (hash, value).
    template <class At>
    std::uint32_t findOrAdd(std::size_t hash, const ESProcessInfo& value, std::uint32_t index, const At& at)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow(at);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = mix(hash) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t filed = m_slots[slot];
            if (filed == kNone) {
                m_slots[slot] = index;
                ++m_count;
                return kNone;
            }
            const auto [filedHash, filedValue] = at(filed);
            if (filedHash == hash && (filedValue == &value || *filedValue == value))
                return filed;
        }
    }

private:
    // The hash's own low bits are weak (pids hash to themselves).
    static std::size_t mix(std::size_t hash) { return (hash * 0x9e3779b97f4a7c15ull) >> 20; }

    template <class At> void grow(const At& at)
    {
        std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * m_slots.size()), kNone);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const std::uint32_t index : old) {
            if (index == kNone)
                continue;
            std::size_t slot = mix(at(index).first) & mask;
            while (m_slots[slot] != kNone)
                slot = (slot + 1) & mask;
            m_slots[slot] = index;
        }
    }

    std::vector<std::uint32_t> m_slots;
    std::size_t m_count = 0;
};

// The merge's shards, chosen by bits of the hash that the tables' slots do
// not use first.
constexpr std::size_t kRecordShards = 64;
std::size_t recordShard(std::size_t hash)
{
    return (hash * 0xc2b2ae3d27d4eb4full) >> 58;
}

// The records one chunk met, in the order it met them.
class ProcessTable {
public:
    template <bool kOptional> void intern(SharedRecord<ESProcessInfo, kOptional>& handle)
    {
        const ESProcessInfo* value = handle.get();
        if (!value || (!kOptional && handle.sharesWith({})))
            return;
        const std::size_t hash = std::hash<ESProcessInfo>{}(*value);
        const auto next = static_cast<std::uint32_t>(m_records.size());
        const std::uint32_t filed = m_index.findOrAdd(hash, *value, next, [this](std::uint32_t index) {
            const ChunkRecord& record = m_records[index];
            return std::pair{record.hash, record.own};
        });
        if (filed == RecordIndex::kNone)
            m_records.push_back({hash, value, SharedRecord<ESProcessInfo, true>(handle)});
        else if (m_records[filed].own != value)
            handle = SharedRecord<ESProcessInfo, kOptional>(m_records[filed].record);
    }

    // Sorts the records into the merge's shards; the index is no longer needed.
    void finish()
    {
        m_index = RecordIndex();
        m_shardStart.assign(kRecordShards + 1, 0);
        for (const ChunkRecord& record : m_records)
            ++m_shardStart[recordShard(record.hash) + 1];
        for (std::size_t shard = 0; shard < kRecordShards; ++shard)
            m_shardStart[shard + 1] += m_shardStart[shard];
        m_byShard.resize(m_records.size());
        std::vector<std::uint32_t> next(m_shardStart.begin(), m_shardStart.end() - 1);
        for (std::uint32_t index = 0; index < m_records.size(); ++index)
            m_byShard[next[recordShard(m_records[index].hash)]++] = index;
    }

    std::span<const std::uint32_t> shard(std::size_t shard) const
    {
        return std::span(m_byShard).subspan(
            m_shardStart[shard], m_shardStart[shard + 1] - m_shardStart[shard]);
    }
    ChunkRecord& record(std::uint32_t index) { return m_records[index]; }

    // Points `events`' handles at the capture's records where the merge
    // found an earlier chunk's, then lets the chunk's records go.
    void repoint(std::span<ESEvent> events)
    {
        std::vector<std::pair<const ESProcessInfo*, SharedRecord<ESProcessInfo, true>>> moved;
        for (ChunkRecord& record : m_records) {
            if (record.record.get() != record.own)
                moved.emplace_back(record.own, std::move(record.record));
        }
        release();
        if (moved.empty())
            return;
        std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto find = [&](const ESProcessInfo* own) -> const SharedRecord<ESProcessInfo, true>* {
            const auto at = std::lower_bound(moved.begin(), moved.end(), own,
                [](const auto& entry, const ESProcessInfo* key) { return entry.first < key; });
            return at != moved.end() && at->first == own ? &at->second : nullptr;
        };
        const auto move = [&]<bool kOptional>(SharedRecord<ESProcessInfo, kOptional>& handle) {
            if (const ESProcessInfo* own = handle.get()) {
                if (const auto* shared = find(own))
                    handle = SharedRecord<ESProcessInfo, kOptional>(*shared);
            }
        };
        for (ESEvent& event : events) {
            move(event.process);
            move(event.target);
            move(event.instigator);
        }
    }

    void release()
    {
        std::vector<ChunkRecord>().swap(m_records);
        std::vector<std::uint32_t>().swap(m_byShard);
    }

private:
    std::vector<ChunkRecord> m_records;
    RecordIndex m_index;
    std::vector<std::uint32_t> m_shardStart;
    std::vector<std::uint32_t> m_byShard;
};

// One shard of the merge: the first chunk's record of each value becomes
// every later chunk's.
void mergeShard(std::vector<ProcessTable>& tables, std::size_t shard)
{
    std::vector<ChunkRecord*> kept;
    RecordIndex index;
    for (ProcessTable& table : tables) {
        for (const std::uint32_t at : table.shard(shard)) {
            ChunkRecord& record = table.record(at);
            const auto filed = index.findOrAdd(
                record.hash, *record.own, static_cast<std::uint32_t>(kept.size()), [&](std::uint32_t i) {
                    return std::pair{kept[i]->hash, kept[i]->own};
                });
            if (filed == RecordIndex::kNone)
                kept.push_back(&record);
            else
                record.record = kept[filed]->record;
        }
    }
}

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

// How much larger than the input the events decoded in place may be.
constexpr std::size_t kInPlaceRatio = 4;

// Closes the holes (ascending) left by objects that gave no event. When most
// objects gave none, the room they took is handed back.
void closeHoles(std::vector<ESEvent>& events, const std::vector<std::size_t>& holes)
{
    if (holes.empty())
        return;
    const bool mostlyHoles = holes.size() > events.size() / 2;
    auto out = events.begin() + static_cast<std::ptrdiff_t>(holes.front());
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const std::size_t from = holes[i] + 1;
        const std::size_t to = i + 1 < holes.size() ? holes[i + 1] : events.size();
        out = std::move(events.begin() + static_cast<std::ptrdiff_t>(from),
            events.begin() + static_cast<std::ptrdiff_t>(to), out);
    }
    events.erase(out, events.end());
    if (mostlyHoles)
        events.shrink_to_fit();
}

} // namespace

Result parse(const SharedBytes& data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers, TextInterner* sharedTexts)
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

    // Objects of at least a quarter of an event's size (real ones take about
    // 2 KB, the smallest eslogger writes about 160 bytes) are decoded
    // straight into the result, sized once for every object: room left by
    // objects that fail costs less than four times the input, and the holes
    // are closed afterwards. Decoding into lists per chunk and joining them
    // would hold every event twice at the join (600 bytes an event beside
    // 165 of input). Smaller objects do decode into a list per chunk, so that
    // only objects that give an event take event memory (a buffer of "{}"
    // must not cost 300 bytes an object). Each chunk writes only its own
    // outcome and events: no lock.
    const bool inPlace = count * sizeof(ESEvent) <= kInPlaceRatio * data.size();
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
    std::vector<ProcessTable> processTables(chunkCount);
    // One copy of each text the capture repeats, shared by its events.
    std::optional<TextInterner> ownTexts;
    TextInterner& texts = sharedTexts ? *sharedTexts : ownTexts.emplace();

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
        const TextInterner::Scope interning(texts);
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
        ProcessTable& processes = processTables[chunk];
        std::size_t windowEnd = first;
        for (std::size_t k = first; k < end; ++k) {
            const EventID id = firstID + static_cast<std::int64_t>(k);
            ESEvent& event = inPlace ? slots[k] : outcome.events.emplace_back();
            const auto [begin, stop] = ranges[k];
            const char* json = bytes.data() + begin;
            std::size_t padding = bytes.size() - stop;
            bool copied = true;
            if (mapped) {
                try {
                    if (k == windowEnd)
                        windowEnd = window.fill(bytes, ranges, k, end);
                    json = window.at(begin);
                    padding = simdjson::SIMDJSON_PADDING;
                } catch (const std::bad_alloc&) {
                    // No room to copy the object: it is lost to memory alone.
                    windowEnd = k + 1;
                    copied = false;
                    addOutOfMemory(outcome, static_cast<std::int64_t>(begin), stop - begin);
                }
            }
            // What is parsed is what the event's bytes must read as later;
            // taken first, as the decode may give the copy back.
            const auto checksum
                = mapped && copied ? RawJSON::checksum(std::string_view(json, stop - begin)) : 0;
            const bool decoded = copied
                && decodeObject(parser, json, padding, bytes, begin, stop, id, source, users, event, outcome);
            if (decoded && mapped)
                event.rawChecksum = checksum;
            // The room grown for one large object is given back at once.
            if (stop - begin > kParserKeepCapacity) {
                trimThreadParser();
                window.trim();
                if (mapped)
                    windowEnd = k + 1;
            }
            if (decoded) {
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
        if (chunkCount > 1)
            processes.finish();
        else
            processes.release();
        trimThreadParser();
        window.trim();
    });

    if (chunkCount > 1) {
        WorkerPool::shared().parallelFor(
            kRecordShards, parallelism, [&](std::size_t shard) { mergeShard(processTables, shard); });
        WorkerPool::shared().parallelFor(chunkCount, parallelism, [&](std::size_t chunk) {
            const std::size_t first = chunk * chunkSize;
            const std::size_t end = std::min(count, first + chunkSize);
            processTables[chunk].repoint(
                inPlace ? std::span(slots + first, end - first) : std::span(outcomes[chunk].events));
        });
    }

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
        result.outOfMemory += outcome.outOfMemory;
        result.lostToMemory.insert(
            result.lostToMemory.end(), outcome.lostToMemory.begin(), outcome.lostToMemory.end());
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

std::string outOfMemoryMessage(std::int64_t offset)
{
    return "not enough memory to read the event at byte " + std::to_string(offset);
}

Result parse(std::string_view data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers, TextInterner* texts)
{
    return parse(SharedBytes(std::string(data)), source, firstID, isStream, users, workers, texts);
}

} // namespace ESParser
