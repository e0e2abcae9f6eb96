// The framing scan: finds the byte range of every top-level object without
// parsing JSON. One pass, no allocation per byte; large buffers are scanned in
// parallel chunks that are checked against the scan state of the chunk before.

#include "ES/ESParser.h"

#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

// QUESSABRIN_NO_SIMD builds the portable paths on x86 too, to check them.
#if defined(__SSE2__) && !defined(QUESSABRIN_NO_SIMD)
#define QUESSABRIN_FRAMING_SSE2 1
#include <emmintrin.h>
#endif

namespace ESParser {

namespace {

constexpr std::string_view kUnbalancedBrace = "Unbalanced closing brace";
constexpr std::string_view kUnexpectedText = "Unexpected text outside a JSON object";
constexpr std::string_view kTruncated = "Truncated JSON object at end of file";
// UTF-8 byte-order mark: editors put one before the first object, and files
// joined with cat carry one before each file's first object.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Outside the block scan (strings between objects, the last bytes of the
// buffer, blocks left to the byte rules) the bytes between the few that
// matter are skipped 16 at a time where SSE2 is there. Returns `size` when
// none of the bytes is found.
inline std::size_t findAny(const char* data, std::size_t at, std::size_t size, char a, char b, char c)
{
#if defined(QUESSABRIN_FRAMING_SSE2)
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
#if defined(QUESSABRIN_FRAMING_SSE2)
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

// Issues beyond the cap are only counted, so a buffer of stray braces cannot
// grow the issue list with its size.
inline void addIssue(Framing& out, std::size_t offset, std::string_view message)
{
    if (out.issues.size() < kMaxIssues)
        out.issues.push_back({static_cast<std::int64_t>(offset), std::string(message)});
    else
        ++out.issuesLeftOut;
}

// Where the scan stands between two bytes. A scan of [a, c) equals a scan of
// [a, b) followed by a scan of [b, c) from the state it left.
struct ScanState {
    std::size_t depth = 0;
    bool inString = false;
    bool escapePending = false; // inside a string, the next byte is escaped
    bool inTextLine = false; // skipping unexpected text up to its line feed
    std::size_t objectStart = 0;
    // A byte-order mark cut by the end of the range: where it began and how
    // many of its bytes were there.
    std::size_t markStart = 0;
    std::size_t markMatched = 0;
    // One past the last byte of the last object or text line ended, when any.
    std::optional<std::size_t> lastEnd;

    // Between objects, as at the start of a buffer.
    bool atTopLevel() const { return depth == 0 && !inString && !inTextLine && markMatched == 0; }
};

// Scans [at, to) of `bytes` from `state`, adding the objects that close and
// the framing issues met. Stops exactly at `to`, so the state carries over.
void scan(const char* bytes, std::size_t at, std::size_t to, ScanState& state, Framing& out)
{
    std::size_t depth = state.depth;
    bool inString = state.inString;
    bool escapePending = state.escapePending;
    std::size_t objectStart = state.objectStart;
    std::optional<std::size_t> lastEnd = state.lastEnd;
    std::size_t scalarUntil = 0; // a block with a backslash outside strings is scanned byte-wise

    if (state.markMatched > 0) {
        std::size_t matched = state.markMatched;
        for (; matched < kByteOrderMark.size() && at < to && bytes[at] == kByteOrderMark[matched]; ++at)
            ++matched;
        if (matched == kByteOrderMark.size()) {
            state.markMatched = 0;
        } else if (at == to) {
            state.markMatched = matched;
            return;
        } else {
            // Not a mark after all: its first byte began a line of text.
            addIssue(out, state.markStart, kUnexpectedText);
            state.markMatched = 0;
            state.inTextLine = true;
        }
    }

    if (state.inTextLine) {
        const void* lineFeed = std::memchr(bytes + at, '\n', to - at);
        if (lineFeed == nullptr) {
            at = to;
        } else {
            at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes);
            lastEnd = at;
            ++at;
            state.inTextLine = false;
        }
    }

    while (at < to) {
        if (depth > 0 && at >= scalarUntil && to - at >= kBlock) {
            const BlockScan block = scanBlock(bytes + at, inString, escapePending);
            if (!block.exact) {
                scalarUntil = at + kBlock;
                continue;
            }
            std::uint64_t structural = block.braces;
            bool closed = false;
            while (structural != 0) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctzll(structural));
                if ((block.openBraces >> bit) & 1) {
                    ++depth;
                } else if (--depth == 0) {
                    at += bit + 1;
                    out.ranges.emplace_back(objectStart, at);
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
                inString = block.endsInString;
                escapePending = block.endsEscaped;
            }
            continue;
        }
        if (inString) {
            if (escapePending) {
                escapePending = false;
                ++at;
                continue;
            }
            at = findAny(bytes, at, to, '"', '\\', '"');
            if (at >= to)
                break;
            if (bytes[at] == '\\')
                escapePending = true; // the next byte, whatever it is
            else
                inString = false;
            ++at;
            continue;
        }
        if (depth > 0) {
            // Near the end of the range, or in a block scanned byte-wise.
            const std::size_t stop = std::min(to, std::max(scalarUntil, at + 1));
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
                out.ranges.emplace_back(objectStart, at + 1);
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
            addIssue(out, at, kUnbalancedBrace);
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
            // A byte-order mark is skipped wherever an object may begin.
            std::size_t matched = 0;
            while (matched < kByteOrderMark.size() && at + matched < to
                && bytes[at + matched] == kByteOrderMark[matched])
                ++matched;
            if (matched == kByteOrderMark.size()) {
                at += matched;
                break;
            }
            if (matched > 0 && at + matched == to) {
                state.markStart = at;
                state.markMatched = matched;
                at = to;
                break;
            }
            addIssue(out, at, kUnexpectedText);
            const void* lineFeed = std::memchr(bytes + at, '\n', to - at);
            if (lineFeed == nullptr) {
                state.inTextLine = true;
                at = to;
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes);
            lastEnd = at;
            ++at;
            break;
        }
        }
    }

    state.depth = depth;
    state.inString = inString;
    state.escapePending = escapePending;
    state.objectStart = objectStart;
    state.lastEnd = lastEnd;
}

// chunkStart for a mapped file, looking through copies of a little at a
// time: touching the mapping would map a whole folio of the file (up to
// 2 MB) for every chunk, 80 MB of a 160 MB capture cut into 4 MB chunks.
std::optional<std::size_t> mappedChunkStart(const char* bytes, std::size_t from, std::size_t to)
{
    constexpr std::size_t kPeek = std::size_t{16} << 10;
    std::array<char, kPeek> copy;
    while (from + 1 < to) {
        // Consecutive copies overlap by one byte, so a "\n{" across two is seen.
        const std::size_t length = std::min(kPeek, to - from);
        MappedFile::copy(bytes + from, length, copy.data());
        for (std::size_t i = 0; i + 1 < length; ++i) {
            if (copy[i] == '\n' && copy[i + 1] == '{')
                return from + i + 1;
        }
        from += length - 1;
    }
    return std::nullopt;
}

// Where a chunk other than the first starts: at the "{" of the first "\n{" in
// [from, to). eslogger writes one object per line, and pretty-printed JSON
// indents everything but top-level objects, so the scan is almost always
// between objects there. Where it is not, the chunk is scanned again.
std::optional<std::size_t> chunkStart(std::string_view data, std::size_t from, std::size_t to)
{
    if (MappedFile::contains(data.data()))
        return mappedChunkStart(data.data(), from, to);
    while (from < to) {
        const void* found = std::memchr(data.data() + from, '\n', to - from);
        if (found == nullptr)
            return std::nullopt;
        const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
        if (lineFeed + 1 >= to)
            return std::nullopt;
        if (data[lineFeed + 1] == '{')
            return lineFeed + 1;
        from = lineFeed + 1;
    }
    return std::nullopt;
}

// Scans [at, to) of a mapped file as scan() does, from private copies of a
// window at a time (see MappedFile::copy): mapping the file's pages costs more
// than copying them, and the copy cannot change under the scan. The state
// and the results are moved into window offsets and back; the offsets are
// unsigned, so an object that began before the window comes back whole.
void scanCopied(const char* bytes, std::size_t at, std::size_t to, ScanState& state, Framing& out)
{
    constexpr std::size_t kWindow = std::size_t{256} << 10;
    thread_local const std::unique_ptr<char[]> window = std::make_unique_for_overwrite<char[]>(kWindow);
    while (at < to) {
        const std::size_t length = std::min(kWindow, to - at);
        MappedFile::copy(bytes + at, length, window.get());
        const std::size_t firstRange = out.ranges.size();
        const std::size_t firstIssue = out.issues.size();
        state.objectStart -= at;
        state.markStart -= at;
        if (state.lastEnd)
            *state.lastEnd -= at;
        scan(window.get(), 0, length, state, out);
        state.objectStart += at;
        state.markStart += at;
        if (state.lastEnd)
            *state.lastEnd += at;
        for (std::size_t i = firstRange; i < out.ranges.size(); ++i) {
            out.ranges[i].first += at;
            out.ranges[i].second += at;
        }
        for (std::size_t i = firstIssue; i < out.issues.size(); ++i)
            out.issues[i].offset += static_cast<std::int64_t>(at);
        at += length;
    }
}

struct ChunkScan {
    Framing framing;
    ScanState state; // where the chunk's scan ended
};

void finishFraming(Framing& result, const ScanState& state, std::size_t size, bool isStream)
{
    const bool objectOpen = state.depth > 0;
    const std::size_t lastEnd = state.lastEnd.value_or(0);
    result.consumed = static_cast<std::int64_t>(objectOpen || state.inString ? lastEnd : size);
    if (state.markMatched > 0) {
        // A stream keeps the start of a mark for the next read; a file ends in
        // text that is no mark.
        if (isStream)
            result.consumed = static_cast<std::int64_t>(state.markStart);
        else
            addIssue(result, state.markStart, kUnexpectedText);
    }
    if (!isStream && objectOpen) {
        // The cut-off end of a file is kept even past the cap, after the
        // issues kept: it says the capture is incomplete, which no stray
        // brace before it does.
        result.issues.push_back({static_cast<std::int64_t>(state.objectStart), std::string(kTruncated)});
        result.consumed = static_cast<std::int64_t>(size);
    }
}

} // namespace

Framing frame(std::string_view data, bool isStream, unsigned workers, std::size_t chunkBytes)
{
    Framing result;
    ScanState state;
    const std::size_t size = data.size();
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    if (workers <= 1 || size <= chunkBytes) {
        scan(data.data(), 0, size, state, result);
        finishFraming(result, state, size, isStream);
        return result;
    }

    // Every chunk but the first is scanned as if it began between objects;
    // the chunks are then joined in order, and a chunk whose predecessor did
    // not end between objects is scanned again from the true state. Either
    // way the result is the one a single scan gives.
    std::vector<std::size_t> starts{0};
    for (std::size_t nominal = chunkBytes; nominal < size; nominal += chunkBytes) {
        const std::size_t from = std::max(nominal, starts.back() + 1);
        if (const auto start = chunkStart(data, from, std::min(size, nominal + chunkBytes)))
            starts.push_back(*start);
    }
    starts.push_back(size);
    const std::size_t chunkCount = starts.size() - 1;

    std::vector<ChunkScan> chunks(chunkCount);
    const bool mapped = MappedFile::contains(data.data());
    WorkerPool::shared().parallelFor(chunkCount, workers, [&](std::size_t chunk) {
        auto& outcome = chunks[chunk];
        if (mapped)
            scanCopied(data.data(), starts[chunk], starts[chunk + 1], outcome.state, outcome.framing);
        else
            scan(data.data(), starts[chunk], starts[chunk + 1], outcome.state, outcome.framing);
    });

    std::size_t rangeCount = 0;
    for (const auto& chunk : chunks)
        rangeCount += chunk.framing.ranges.size();
    result.ranges.reserve(rangeCount);
    for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
        auto& outcome = chunks[chunk];
        if (!state.atTopLevel()) {
            scan(data.data(), starts[chunk], starts[chunk + 1], state, result);
            continue;
        }
        result.ranges.insert(
            result.ranges.end(), outcome.framing.ranges.begin(), outcome.framing.ranges.end());
        for (auto& issue : outcome.framing.issues)
            addIssue(result, static_cast<std::size_t>(issue.offset), issue.message);
        result.issuesLeftOut += outcome.framing.issuesLeftOut;
        const auto lastEnd = outcome.state.lastEnd ? outcome.state.lastEnd : state.lastEnd;
        state = outcome.state;
        state.lastEnd = lastEnd;
    }
    finishFraming(result, state, size, isStream);
    return result;
}

} // namespace ESParser
