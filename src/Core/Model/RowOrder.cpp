#include "Model/RowOrder.h"

#include "Support/Prefetch.h"
#include "Support/WorkerPool.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

SortOrder promoteSortKey(SortOrder order, int column, bool ascending)
{
    std::erase_if(order, [column](const SortKey& key) { return key.column == column; });
    order.insert(order.begin(), SortKey{column, ascending});
    return order;
}

std::vector<std::uint32_t> localizedRanks(std::span<const std::string_view> texts, const char* locale)
{
    std::vector<std::uint32_t> ranks(texts.size(), 0);
    if (texts.empty())
        return ranks;

    // Distinct texts first: a column of 10,000 rows often holds a dozen users.
    std::unordered_map<std::string_view, std::uint32_t> slotOf;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> slots(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto [it, added] = slotOf.try_emplace(texts[i], static_cast<std::uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(texts[i]);
        slots[i] = it->second;
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where
        = (locale && *locale) ? icu::Locale::createCanonical(locale) : icu::Locale::getDefault();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    std::vector<std::string> keys(distinct.size());
    if (U_SUCCESS(status) && collator) {
        // Secondary strength ignores case; numeric collation orders "file9" before "file10".
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
                icu::StringPiece(distinct[i].data(), static_cast<std::int32_t>(distinct[i].size())));
            std::string& key = keys[i];
            key.resize(64);
            std::int32_t length = collator->getSortKey(
                text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
            if (length > static_cast<std::int32_t>(key.size())) {
                key.resize(static_cast<std::size_t>(length));
                length = collator->getSortKey(
                    text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
            }
            key.resize(static_cast<std::size_t>(std::max(length, 0)));
        }
    } else {
        // Without a collator, byte order is the best that can be given.
        for (std::size_t i = 0; i < distinct.size(); ++i)
            keys[i] = std::string(distinct[i]);
    }

    std::vector<std::uint32_t> byKey(distinct.size());
    for (std::uint32_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    std::sort(
        byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rankOfSlot(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i]] != keys[byKey[i - 1]])
            ++rank;
        rankOfSlot[byKey[i]] = rank;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        ranks[i] = rankOfSlot[slots[i]];
    return ranks;
}

namespace {

// 64 Ki rows a chunk of the parallel passes: a chunk's work outweighs handing
// it to a thread, and a cancel is seen between passes within milliseconds.
constexpr std::size_t kRankChunk = 65536;
// The texts are split into parts by the top byte of their hash; each part is
// told apart on its own thread.
constexpr std::size_t kParts = 256;
constexpr std::uint32_t kNoRank = UINT32_MAX;

bool rankingCancelled(const std::atomic<bool>* cancelled)
{
    return ParallelSort::isCancelled(cancelled);
}

std::size_t rankChunkCount(std::size_t count)
{
    return (count + kRankChunk - 1) / kRankChunk;
}

// body(chunk, begin, end) for each chunk of [0, count) on up to `workers` threads.
template <class Body> void forRankChunks(std::size_t count, unsigned workers, const Body& body)
{
    WorkerPool::shared().parallelFor(rankChunkCount(count), workers, [&](std::size_t chunk) {
        body(chunk, chunk * kRankChunk, std::min(count, (chunk + 1) * kRankChunk));
    });
}

// The distinct texts of one part: open addressing on the full hash, kept at
// most half full; a slot names the first position of its text.
class DistinctTexts {
public:
    DistinctTexts(std::span<const std::string_view> texts, std::vector<std::uint32_t>& firsts)
        : m_texts(texts)
        , m_firsts(firsts)
    {
        resize(64);
    }

    // The index in `firsts` of the text at `position`, added when new.
    std::uint32_t idOf(std::uint32_t position, std::uint64_t hash)
    {
        if (2 * (m_firsts.size() + 1) > m_slots.size())
            resize(2 * m_slots.size());
        for (std::size_t i = slotOf(hash);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id == kNoRank) {
                slot = {hash, static_cast<std::uint32_t>(m_firsts.size())};
                m_firsts.push_back(position);
                return slot.id;
            }
            if (slot.hash == hash && m_texts[m_firsts[slot.id]] == m_texts[position])
                return slot.id;
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = kNoRank;
    };

    // Every part shares its top byte: the slot comes from the other bits.
    std::size_t slotOf(std::uint64_t hash) const
    {
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask;
    }

    void resize(std::size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_shift = 64 - std::countr_zero(capacity);
        for (const Slot& slot : old) {
            if (slot.id == kNoRank)
                continue;
            std::size_t i = slotOf(slot.hash);
            while (m_slots[i].id != kNoRank)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::span<const std::string_view> m_texts;
    std::vector<std::uint32_t>& m_firsts;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    int m_shift = 64;
};

} // namespace

bool textRanks(std::span<const std::string_view> texts, std::span<std::uint64_t> ranks, unsigned workers,
    const std::atomic<bool>* cancelled)
{
    if (workers == 0)
        workers = WorkerPool::cores();
    const std::size_t count = texts.size();
    const std::size_t chunks = rankChunkCount(count);
    WorkerPool& pool = WorkerPool::shared();

    // Hashes, and how many texts of each chunk fall in each part. The large
    // buffers are first written on the workers (see ParallelSort).
    const auto hashes = std::make_unique_for_overwrite<std::uint64_t[]>(count);
    std::vector<std::array<std::uint32_t, kParts>> counts(chunks);
    forRankChunks(count, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        auto& tally = counts[chunk];
        tally.fill(0);
        for (std::size_t i = begin; i < end; ++i) {
            if (i + Prefetch::kAhead < end)
                Prefetch::line(texts[i + Prefetch::kAhead].data());
            const std::uint64_t hash = std::hash<std::string_view>{}(texts[i]);
            hashes[i] = hash;
            ++tally[hash >> 56];
        }
    });
    if (rankingCancelled(cancelled))
        return false;

    // The positions grouped by part, in position order within a part.
    std::array<std::size_t, kParts + 1> partBegin{};
    std::vector<std::array<std::uint32_t, kParts>> next(chunks);
    std::size_t total = 0;
    for (std::size_t part = 0; part < kParts; ++part) {
        partBegin[part] = total;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            next[chunk][part] = static_cast<std::uint32_t>(total);
            total += counts[chunk][part];
        }
    }
    partBegin[kParts] = total;
    const auto byPart = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    forRankChunks(count, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        auto& at = next[chunk];
        for (std::size_t i = begin; i < end; ++i)
            byPart[at[hashes[i] >> 56]++] = static_cast<std::uint32_t>(i);
    });
    if (rankingCancelled(cancelled))
        return false;

    // Each part's distinct texts, by the first position that holds each; a
    // position's id within its part goes to `ranks` until its rank replaces it.
    std::vector<std::vector<std::uint32_t>> firsts(kParts);
    pool.parallelFor(kParts, workers, [&](std::size_t part) {
        if (rankingCancelled(cancelled) || partBegin[part] == partBegin[part + 1])
            return;
        DistinctTexts distinct(texts, firsts[part]);
        const std::size_t end = partBegin[part + 1];
        for (std::size_t k = partBegin[part]; k < end; ++k) {
            // The positions of a part are scattered over the texts: each
            // text is a miss unless asked for ahead (its view, then its bytes).
            if (k + 2 * Prefetch::kAhead < end)
                Prefetch::line(&texts[byPart[k + 2 * Prefetch::kAhead]]);
            if (k + Prefetch::kAhead < end)
                Prefetch::line(texts[byPart[k + Prefetch::kAhead]].data());
            const std::uint32_t i = byPart[k];
            ranks[i] = distinct.idOf(i, hashes[i]);
        }
    });
    if (rankingCancelled(cancelled))
        return false;

    // Only the distinct texts are sorted; all differ, so their ranks are their places.
    std::array<std::uint32_t, kParts + 1> firstBegin{};
    struct Distinct {
        std::string_view text;
        std::uint32_t id;
    };
    std::vector<Distinct> distinct;
    for (std::size_t part = 0; part < kParts; ++part) {
        firstBegin[part] = static_cast<std::uint32_t>(distinct.size());
        for (const std::uint32_t first : firsts[part])
            distinct.push_back({texts[first], static_cast<std::uint32_t>(distinct.size())});
    }
    firstBegin[kParts] = static_cast<std::uint32_t>(distinct.size());
    if (!ParallelSort::stableSort(
            distinct, [](const Distinct& a, const Distinct& b) { return a.text < b.text; }, workers,
            cancelled))
        return false;
    std::vector<std::uint32_t> rankOf(distinct.size());
    for (std::size_t rank = 0; rank < distinct.size(); ++rank)
        rankOf[distinct[rank].id] = static_cast<std::uint32_t>(rank);

    forRankChunks(count, workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            ranks[i] = rankOf[firstBegin[hashes[i] >> 56] + ranks[i]];
    });
    return !rankingCancelled(cancelled);
}

namespace {

struct KeyRange {
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
};

// The range of each column, in one pass over the rows.
std::vector<KeyRange> rangesOf(const std::vector<KeyColumn>& columns, std::size_t count, unsigned workers)
{
    std::vector<std::vector<KeyRange>> parts(rankChunkCount(count), std::vector<KeyRange>(columns.size()));
    forRankChunks(count, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            KeyRange range;
            for (std::size_t i = begin; i < end; ++i) {
                range.low = std::min(range.low, columns[c][i]);
                range.high = std::max(range.high, columns[c][i]);
            }
            parts[chunk][c] = range;
        }
    });
    std::vector<KeyRange> ranges(columns.size());
    for (const auto& part : parts) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ranges[c].low = std::min(ranges[c].low, part[c].low);
            ranges[c].high = std::max(ranges[c].high, part[c].high);
        }
    }
    return ranges;
}

// Renumbers a column that never decreases (or never increases) along the
// positions as 0, 1, … over its distinct values, in the same order, and
// gives its new range. Nothing, the column untouched, when it goes both ways.
std::optional<KeyRange> renumberMonotone(KeyColumn& keys)
{
    const bool rising = std::is_sorted(keys.begin(), keys.end());
    if (!rising && !std::is_sorted(keys.begin(), keys.end(), std::greater<>()))
        return std::nullopt;
    std::uint64_t rank = 0;
    std::uint64_t previous = keys.empty() ? 0 : keys.front();
    for (std::uint64_t& key : keys) {
        rank += key != previous ? 1 : 0;
        previous = key;
        key = rank;
    }
    if (!rising) {
        for (std::uint64_t& key : keys)
            key = rank - key;
    }
    return KeyRange{0, rank};
}

// A row and its packed leading keys.
struct Packed {
    std::uint64_t key;
    std::uint32_t row;
};

} // namespace

std::optional<std::vector<std::uint32_t>> orderByKeys(
    std::vector<KeyColumn> columns, std::size_t count, unsigned workers, const std::atomic<bool>* cancelled)
{
    if (workers == 0)
        workers = WorkerPool::cores();
    std::vector<KeyRange> ranges = rangesOf(columns, count, workers);
    std::vector<int> widths;
    int total = 0;
    for (const KeyRange& range : ranges) {
        widths.push_back(count == 0 ? 0 : std::bit_width(range.high - range.low));
        total += widths.back();
    }
    for (std::size_t c = 0; c < columns.size() && total > 64; ++c) {
        if (widths[c] == 0)
            continue;
        const std::optional<KeyRange> renumbered = renumberMonotone(columns[c]);
        if (!renumbered)
            continue;
        ranges[c] = *renumbered;
        total -= widths[c];
        widths[c] = std::bit_width(ranges[c].high - ranges[c].low);
        total += widths[c];
    }
    if (rankingCancelled(cancelled))
        return std::nullopt;

    // The leading columns that fit share one word, the first in the top bits;
    // the rest are compared column by column on ties.
    std::size_t packed = 0;
    int width = 0;
    while (packed < columns.size() && width + widths[packed] <= 64)
        width += widths[packed++];
    std::vector<int> shifts(packed);
    for (std::size_t c = 0, used = 0; c < packed; ++c) {
        used += static_cast<std::size_t>(widths[c]);
        shifts[c] = width - static_cast<int>(used);
    }
    const auto rows = std::make_unique_for_overwrite<Packed[]>(count);
    forRankChunks(count, workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            std::uint64_t key = 0;
            for (std::size_t c = 0; c < packed; ++c) {
                if (widths[c] > 0)
                    key |= (columns[c][i] - ranges[c].low) << shifts[c];
            }
            rows[i] = {key, static_cast<std::uint32_t>(i)};
        }
    });
    const std::span<const KeyColumn> loose = std::span<const KeyColumn>(columns).subspan(packed);
    const bool sorted = ParallelSort::stableSort(
        std::span<Packed>(rows.get(), count),
        [loose](const Packed& a, const Packed& b) {
            if (a.key != b.key)
                return a.key < b.key;
            for (const KeyColumn& keys : loose) {
                if (keys[a.row] != keys[b.row])
                    return keys[a.row] < keys[b.row];
            }
            return false;
        },
        workers, cancelled);
    if (!sorted)
        return std::nullopt;
    std::vector<std::uint32_t> order(count);
    forRankChunks(count, workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            order[i] = rows[i].row;
    });
    return order;
}
