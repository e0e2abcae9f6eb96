#include "ES/ESParser.h"

#include "ES/WorkerPool.h"

#include <simdjson.h>

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

unsigned resolveWorkers(unsigned workers)
{
    if (workers != 0)
        return workers;
    return std::max(1u, std::thread::hardware_concurrency());
}

// The event array of a large capture is its biggest block of fresh memory
// (about 1.4 KB an event, filled on the calling thread). Asking for huge pages
// turns 512 page faults into one, which matters where faults are slow.
void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

struct ObjectIssue {
    std::size_t index;
    ParseIssue issue;
};

// What one chunk found besides its events. The versions are collected while
// each event is still in the worker's cache: reading them back in the join
// would touch every event again on the calling thread.
struct ChunkOutcome {
    std::vector<ObjectIssue> issues;
    std::set<std::int64_t> schemaVersions;
    std::set<std::int64_t> messageVersions;
};

// Versions repeat from one message to the next, so most inserts are skipped.
void addVersion(std::set<std::int64_t>& versions, std::int64_t version)
{
    if (versions.empty() || *versions.rbegin() != version)
        versions.insert(version);
}

} // namespace

Result parse(const SharedBytes& data, SourceID source, EventID firstID, bool isStream, unsigned workers)
{
    Framing framing = frame(data.view(), isStream);
    Result result;
    result.issues = std::move(framing.issues);
    result.bytesConsumed = framing.consumed;
    const std::size_t count = framing.ranges.size();
    result.objectCount = static_cast<std::int64_t>(count);
    if (count == 0)
        return result;

    // At least 256 objects per task keeps the per-task overhead small; about
    // four tasks per worker balances large inputs.
    const unsigned parallelism = resolveWorkers(workers);
    const std::size_t chunkSize = std::max<std::size_t>(256, count / (4 * std::size_t{parallelism}));
    const std::size_t chunkCount = (count + chunkSize - 1) / chunkSize;

    // Object k decodes into slot k; each chunk writes only its own slots and
    // its own issue list, read after the loop has returned, so no lock.
    std::vector<ESEvent> slots;
    slots.reserve(count);
    adviseHugePages(slots.data(), count * sizeof(ESEvent));
    slots.resize(count);
    std::vector<std::uint8_t> decoded(count, 0);
    std::vector<ChunkOutcome> outcomes(chunkCount);
    const auto& ranges = framing.ranges;

    WorkerPool::shared().parallelFor(chunkCount, parallelism, [&](std::size_t chunk) {
        auto& parser = threadParser();
        auto& outcome = outcomes[chunk];
        auto& issues = outcome.issues;
        const std::size_t end = std::min(count, (chunk + 1) * chunkSize);
        for (std::size_t k = chunk * chunkSize; k < end; ++k) {
            const auto [begin, stop] = ranges[k];
            const auto offset = static_cast<std::int64_t>(begin);
            simdjson::dom::element root;
            // simdjson reads up to SIMDJSON_PADDING bytes past the end (their
            // values do not matter); only objects that close near the end of
            // the buffer need the copy into the parser's padded buffer.
            const bool needsCopy = data.size() - stop < simdjson::SIMDJSON_PADDING;
            const auto error = parser.parse(data.data() + begin, stop - begin, needsCopy).get(root);
            if (error != simdjson::SUCCESS) {
                std::string message(kInvalidJSON);
                message += simdjson::error_message(error);
                issues.push_back({k, {offset, std::move(message)}});
                continue;
            }
            simdjson::dom::object object;
            if (root.get(object) != simdjson::SUCCESS) {
                issues.push_back({k, {offset, std::string(kNotAnObject)}});
                continue;
            }
            if (decodeInto(slots[k], JSONObject(object), data.slice(begin, stop - begin),
                    firstID + static_cast<std::int64_t>(k), source)) {
                decoded[k] = 1;
                addVersion(outcome.schemaVersions, slots[k].schemaVersion);
                addVersion(outcome.messageVersions, slots[k].version);
            } else {
                issues.push_back({k, {offset, std::string(kNotAMessage)}});
            }
        }
        trimThreadParser();
    });

    // Join in object order: compact the decoded slots to the front.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (!decoded[k])
            continue;
        if (kept != k)
            slots[kept] = std::move(slots[k]);
        ++kept;
    }
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(kept), slots.end());
    result.events = std::move(slots);

    for (const auto& outcome : outcomes) {
        result.schemaVersions.insert(outcome.schemaVersions.begin(), outcome.schemaVersions.end());
        result.messageVersions.insert(outcome.messageVersions.begin(), outcome.messageVersions.end());
    }
    for (auto& outcome : outcomes) {
        for (auto& issue : outcome.issues) {
            if (result.issues.size() >= kMaxIssues)
                return result;
            result.issues.push_back(std::move(issue.issue));
        }
    }
    return result;
}

Result parse(std::string_view data, SourceID source, EventID firstID, bool isStream, unsigned workers)
{
    return parse(SharedBytes(std::string(data)), source, firstID, isStream, workers);
}

} // namespace ESParser
