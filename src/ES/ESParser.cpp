#include "ES/ESParser.h"

#include "ES/WorkerPool.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ESParser {

namespace {

constexpr std::string_view kUnbalancedBrace = "Unbalanced closing brace";
constexpr std::string_view kUnexpectedText = "Unexpected text outside a JSON object";
constexpr std::string_view kTruncated = "Truncated JSON object at end of file";
constexpr std::string_view kInvalidJSON = "Invalid JSON: ";
constexpr std::string_view kNotAnObject = "JSON value is not an object";
constexpr std::string_view kNotAMessage = "Object is not an Endpoint Security message (no event/time)";

// The framing scan spends nearly all its time skipping the bytes between the
// few that matter (quotes, backslashes, braces), 16 at a time where SSE2 is
// there. Returns `size` when none of the bytes is found.
inline std::size_t findAny(const char* data, std::size_t at, std::size_t size, char a, char b, char c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (at + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                                          _mm_cmpeq_epi8(block, vc));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    for (; at < size; ++at) {
        const char byte = data[at];
        if (byte == a || byte == b || byte == c)
            return at;
    }
    return size;
}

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

struct ObjectIssue {
    std::size_t index;
    ParseIssue issue;
};

} // namespace

Framing frame(std::string_view data, bool isStream)
{
    Framing result;
    const char* bytes = data.data();
    const std::size_t size = data.size();
    std::size_t at = 0;
    std::size_t depth = 0;
    bool inString = false;
    std::size_t objectStart = 0;
    std::size_t lastEnd = 0;

    while (at < size) {
        if (inString) {
            at = findAny(bytes, at, size, '"', '\\', '"');
            if (at >= size)
                break;
            if (bytes[at] == '\\') {
                at += 2; // the escaped byte, whatever it is
                continue;
            }
            inString = false;
            ++at;
            continue;
        }
        if (depth > 0) {
            at = findAny(bytes, at, size, '"', '{', '}');
            if (at >= size)
                break;
            const char byte = bytes[at];
            if (byte == '"') {
                inString = true;
            } else if (byte == '{') {
                ++depth;
            } else if (--depth == 0) {
                result.ranges.emplace_back(objectStart, at + 1);
                lastEnd = at + 1;
            }
            ++at;
            continue;
        }
        switch (bytes[at]) {
        case '"':
            inString = true; // a string outside any object is skipped, braces in it included
            ++at;
            break;
        case '{':
            objectStart = at;
            depth = 1;
            ++at;
            break;
        case '}':
            result.issues.push_back({static_cast<std::int64_t>(at), std::string(kUnbalancedBrace)});
            ++at;
            break;
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case ',':
        case '[':
        case ']':
            ++at;
            break;
        default: {
            result.issues.push_back({static_cast<std::int64_t>(at), std::string(kUnexpectedText)});
            const void* lineFeed = std::memchr(bytes + at, '\n', size - at);
            if (lineFeed == nullptr) {
                at = size;
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes);
            lastEnd = at;
            ++at;
            break;
        }
        }
    }

    const bool objectOpen = depth > 0;
    result.consumed = static_cast<std::int64_t>(objectOpen || inString ? lastEnd : size);
    if (!isStream && objectOpen) {
        result.issues.push_back({static_cast<std::int64_t>(objectStart), std::string(kTruncated)});
        result.consumed = static_cast<std::int64_t>(size);
    }
    return result;
}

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
    std::vector<ESEvent> slots(count);
    std::vector<std::uint8_t> decoded(count, 0);
    std::vector<std::vector<ObjectIssue>> chunkIssues(chunkCount);
    const auto& ranges = framing.ranges;

    WorkerPool::shared().parallelFor(chunkCount, parallelism, [&](std::size_t chunk) {
        auto& parser = threadParser();
        auto& issues = chunkIssues[chunk];
        const std::size_t end = std::min(count, (chunk + 1) * chunkSize);
        for (std::size_t k = chunk * chunkSize; k < end; ++k) {
            const auto [begin, stop] = ranges[k];
            const auto offset = static_cast<std::int64_t>(begin);
            simdjson::dom::element root;
            const auto error = parser.parse(data.data() + begin, stop - begin, true).get(root);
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
                           firstID + static_cast<std::int64_t>(k), source))
                decoded[k] = 1;
            else
                issues.push_back({k, {offset, std::string(kNotAMessage)}});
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
        result.schemaVersions.insert(slots[kept].schemaVersion);
        result.messageVersions.insert(slots[kept].version);
        ++kept;
    }
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(kept), slots.end());
    result.events = std::move(slots);

    for (auto& issues : chunkIssues) {
        for (auto& issue : issues) {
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
