#include "ES/ESParser.h"

#include "ES/WorkerPool.h"
#include "Model/HugePages.h"

#include <simdjson.h>

#include <algorithm>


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
    return WorkerPool::cores();
}

// What one chunk decoded. The versions are collected while
// each event is still in the worker's cache: reading them back in the join
// would touch every event again on the calling thread.
struct ChunkOutcome {
    std::vector<ESEvent> events;
    std::vector<ParseIssue> issues; // at most kMaxIssues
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
    const unsigned parallelism = resolveWorkers(workers);
    Framing framing = frame(data.view(), isStream, parallelism);
    Result result;
    result.issues = std::move(framing.issues);
    result.bytesConsumed = framing.consumed;
    const std::size_t count = framing.ranges.size();
    result.objectCount = static_cast<std::int64_t>(count);
    if (count == 0)
        return result;

    // At least 256 objects per task keeps the per-task overhead small; about
    // four tasks per worker balances large inputs. One worker decodes
    // everything as one chunk, which needs no join.
    const std::size_t chunkSize = parallelism == 1
        ? count
        : std::max<std::size_t>(256, count / (4 * std::size_t{parallelism}));
    const std::size_t chunkCount = (count + chunkSize - 1) / chunkSize;

    // Each chunk decodes into its own list, so only objects that give an
    // event take event memory (a buffer of "{}" must not cost 1.4 KB an
    // object) and that memory is first touched by the workers. Each chunk
    // writes only its own outcome, read after the loop has returned: no lock.
    std::vector<ChunkOutcome> outcomes(chunkCount);
    const auto& ranges = framing.ranges;

    WorkerPool::shared().parallelFor(chunkCount, parallelism, [&](std::size_t chunk) {
        auto& parser = threadParser();
        auto& outcome = outcomes[chunk];
        auto& events = outcome.events;
        auto& issues = outcome.issues;
        const std::size_t first = chunk * chunkSize;
        const std::size_t end = std::min(count, first + chunkSize);
        events.reserve(end - first);
        HugePages::adviseCapacity(events);
        for (std::size_t k = first; k < end; ++k) {
            const auto [begin, stop] = ranges[k];
            const auto offset = static_cast<std::int64_t>(begin);
            simdjson::dom::element root;
            // simdjson reads up to SIMDJSON_PADDING bytes past the end (their
            // values do not matter); only objects that close near the end of
            // the buffer need the copy into the parser's padded buffer.
            const bool needsCopy = data.size() - stop < simdjson::SIMDJSON_PADDING;
            const auto error = parser.parse(data.data() + begin, stop - begin, needsCopy).get(root);
            // Issues past the cap would be dropped in the join anyway.
            const bool keepIssue = issues.size() < kMaxIssues;
            if (error != simdjson::SUCCESS) {
                if (keepIssue) {
                    std::string message(kInvalidJSON);
                    message += simdjson::error_message(error);
                    issues.push_back({offset, std::move(message)});
                }
                continue;
            }
            simdjson::dom::object object;
            if (root.get(object) != simdjson::SUCCESS) {
                if (keepIssue)
                    issues.push_back({offset, std::string(kNotAnObject)});
                continue;
            }
            ESEvent& event = events.emplace_back();
            if (decodeInto(event, JSONObject(object), data.slice(begin, stop - begin),
                    firstID + static_cast<std::int64_t>(k), source)) {
                addVersion(outcome.schemaVersions, event.schemaVersion);
                addVersion(outcome.messageVersions, event.version);
            } else {
                events.pop_back();
                if (keepIssue)
                    issues.push_back({offset, std::string(kNotAMessage)});
            }
        }
        trimThreadParser();
    });

    // Join in chunk order. One chunk hands its list over as it is; several
    // are moved into the result by the workers, each chunk into its own
    // stretch, after the calling thread has sized the result once. The
    // result's memory is faulted in by the workers first: sizing it on one
    // thread otherwise spends most of its time in page faults (0.3 s for
    // 420k events on a virtual machine).
    if (chunkCount == 1) {
        result.events = std::move(outcomes.front().events);
    } else {
        std::vector<std::size_t> offsets(chunkCount + 1, 0);
        for (std::size_t chunk = 0; chunk < chunkCount; ++chunk)
            offsets[chunk + 1] = offsets[chunk] + outcomes[chunk].events.size();
        result.events.reserve(offsets.back());
        HugePages::adviseCapacity(result.events);
        const std::size_t bytes = offsets.back() * sizeof(ESEvent);
        if (bytes >= HugePages::kMinimum) {
            constexpr std::size_t kPiece = std::size_t{16} << 20;
            char* storage = reinterpret_cast<char*>(result.events.data());
            WorkerPool::shared().parallelFor((bytes + kPiece - 1) / kPiece, parallelism, [&](std::size_t piece) {
                const std::size_t from = piece * kPiece;
                HugePages::populate(storage + from, std::min(kPiece, bytes - from));
            });
        }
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
        for (auto& issue : outcome.issues) {
            if (result.issues.size() >= kMaxIssues)
                return result;
            result.issues.push_back(std::move(issue));
        }
    }
    return result;
}

Result parse(std::string_view data, SourceID source, EventID firstID, bool isStream, unsigned workers)
{
    return parse(SharedBytes(std::string(data)), source, firstID, isStream, workers);
}

} // namespace ESParser
