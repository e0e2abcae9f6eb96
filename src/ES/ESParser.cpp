#include "ES/ESParser.h"

#include "ES/WorkerPool.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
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
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)), _mm_cmpeq_epi8(block, vc));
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

// Inside objects the scan classifies 64 bytes at a time: bit masks of the
// quotes, backslashes and braces, then the escaped bytes and the string
// interiors by carry-propagating bit arithmetic, so only braces outside strings
// are visited one by one (about one per 60 bytes of eslogger output). A
// backslash outside a string (invalid JSON) is where this escape model and the
// byte rules part ways, so such a block is left to the byte-wise path.
constexpr std::size_t kBlock = 64;

struct BlockScan {
    std::uint64_t braces = 0; // braces outside strings
    std::uint64_t openBraces = 0; // the "{" among them
    bool endsInString = false;
    bool endsEscaped = false;
    bool exact = true;
};

struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t open = 0;
    std::uint64_t close = 0;
};

inline BlockMasks classifyBlock(const char* data)
{
    BlockMasks masks;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
        const auto bits = [&](__m128i byte) {
            return static_cast<std::uint64_t>(
                       static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, byte))))
                << (16 * part);
        };
        masks.quote |= bits(quote);
        masks.backslash |= bits(backslash);
        masks.open |= bits(open);
        masks.close |= bits(close);
    }
#else
    for (unsigned i = 0; i < kBlock; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (data[i]) {
        case '"':
            masks.quote |= bit;
            break;
        case '\\':
            masks.backslash |= bit;
            break;
        case '{':
            masks.open |= bit;
            break;
        case '}':
            masks.close |= bit;
            break;
        default:
            break;
        }
    }
#endif
    return masks;
}

// Bit i of the result is the XOR of bits 0..i: set inside quote pairs.
inline std::uint64_t prefixXor(std::uint64_t bits)
{
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

inline BlockScan scanBlock(const char* data, bool inString, bool escapePending)
{
    const BlockMasks masks = classifyBlock(data);
    constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
    const std::uint64_t carried = escapePending ? 1 : 0;
    // A run of backslashes escapes the byte after it when its length is odd.
    const std::uint64_t backslash = masks.backslash & ~carried;
    const std::uint64_t followsEscape = (backslash << 1) | carried;
    const std::uint64_t oddStarts = backslash & ~kEvenBits & ~followsEscape;
    std::uint64_t evenStartSequences = 0;
    const bool overflow = __builtin_add_overflow(oddStarts, backslash, &evenStartSequences);
    const std::uint64_t escaped = (kEvenBits ^ (evenStartSequences << 1)) & followsEscape;

    const std::uint64_t quotes = masks.quote & ~escaped;
    const std::uint64_t interior = prefixXor(quotes) ^ (inString ? ~std::uint64_t{0} : 0);

    BlockScan scan;
    // Quote bits count as interior at an opening quote only, so a backslash
    // outside every string has a clear interior bit.
    if ((masks.backslash & ~interior & ~escaped) != 0) {
        scan.exact = false;
        return scan;
    }
    scan.braces = (masks.open | masks.close) & ~interior & ~escaped;
    scan.openBraces = masks.open & scan.braces;
    scan.endsInString = (interior >> 63) & 1;
    scan.endsEscaped = overflow;
    return scan;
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
    bool escapePending = false; // inside a string, the byte at `at` is escaped
    std::size_t objectStart = 0;
    std::size_t lastEnd = 0;
    std::size_t scalarUntil = 0; // a block with a backslash outside strings is scanned byte-wise

    while (at < size) {
        if (depth > 0 && at >= scalarUntil && size - at >= kBlock) {
            const BlockScan scan = scanBlock(bytes + at, inString, escapePending);
            if (!scan.exact) {
                scalarUntil = at + kBlock;
                continue;
            }
            std::uint64_t structural = scan.braces;
            bool closed = false;
            while (structural != 0) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctzll(structural));
                if ((scan.openBraces >> bit) & 1) {
                    ++depth;
                } else if (--depth == 0) {
                    at += bit + 1;
                    result.ranges.emplace_back(objectStart, at);
                    lastEnd = at;
                    inString = false;
                    escapePending = false;
                    closed = true;
                    break;
                }
                structural &= structural - 1;
            }
            if (!closed) {
                at += kBlock;
                inString = scan.endsInString;
                escapePending = scan.endsEscaped;
            }
            continue;
        }
        if (inString) {
            if (escapePending) {
                escapePending = false;
                ++at;
                continue;
            }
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
            // Near the end of the buffer, or in a block scanned byte-wise.
            const std::size_t stop = std::min(size, std::max(scalarUntil, at + 1));
            const std::size_t found = findAny(bytes, at, stop, '"', '{', '}');
            if (found >= stop) {
                at = stop;
                continue;
            }
            at = found;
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
    std::vector<ESEvent> slots;
    slots.reserve(count);
    adviseHugePages(slots.data(), count * sizeof(ESEvent));
    slots.resize(count);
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
