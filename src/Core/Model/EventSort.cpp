#include "Model/EventSort.h"

#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Support/WorkerPool.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace EventSort {

namespace {

// 64 Ki events a chunk: big enough that a chunk's sort outweighs handing it
// to a thread, small enough that a cancel is seen within a few milliseconds.
constexpr std::size_t kChunk = 65536;

bool isCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

std::uint64_t userPair(const ESEvent& event)
{
    return (static_cast<std::uint64_t>(event.process.auid) << 32) | event.process.euid;
}

// One column's key per position: an integer, or a view into the event (the
// events outlive the sort, which holds their list).
struct ColumnKeys {
    bool isText = false;
    bool descending = false;
    std::vector<std::int64_t> numbers;
    std::vector<std::string_view> texts;
};

// Ranks of the distinct (audit, effective) user labels under the localized
// order; equal labels share a rank. Few distinct pairs, so this part is serial.
std::unordered_map<std::uint64_t, std::int64_t> userRanks(
    std::span<const ESEvent* const> events, const UserResolver& users, unsigned workers)
{
    const std::size_t chunks = (events.size() + kChunk - 1) / kChunk;
    std::vector<std::unordered_set<std::uint64_t>> seen(chunks);
    WorkerPool::shared().parallelFor(chunks, workers, [&](std::size_t chunk) {
        const std::size_t end = std::min(events.size(), (chunk + 1) * kChunk);
        for (std::size_t i = chunk * kChunk; i < end; ++i)
            seen[chunk].insert(userPair(*events[i]));
    });
    std::unordered_set<std::uint64_t> pairs;
    for (const auto& part : seen)
        pairs.insert(part.begin(), part.end());

    std::vector<std::pair<std::string, std::uint64_t>> labels;
    labels.reserve(pairs.size());
    for (const std::uint64_t pair : pairs) {
        ESEvent probe;
        probe.process.auid = static_cast<std::uint32_t>(pair >> 32);
        probe.process.euid = static_cast<std::uint32_t>(pair);
        labels.emplace_back(probe.userLabel(users), pair);
    }
    const LocalizedOrder collator;
    std::sort(labels.begin(), labels.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.first < b.first;
    });
    std::unordered_map<std::uint64_t, std::int64_t> ranks;
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0 && collator.compare(labels[i - 1].first, labels[i].first) != 0)
            ++rank;
        ranks.emplace(labels[i].second, rank);
    }
    return ranks;
}

ColumnKeys keysOf(
    std::span<const ESEvent* const> events, Column column, const UserResolver& users, unsigned workers)
{
    ColumnKeys keys;
    keys.descending = column.descending;
    keys.isText = column.key == Key::type || column.key == Key::process || column.key == Key::detail
        || column.key == Key::actor;
    if (keys.isText)
        keys.texts.resize(events.size());
    else
        keys.numbers.resize(events.size());
    std::unordered_map<std::uint64_t, std::int64_t> ranks;
    if (column.key == Key::user)
        ranks = userRanks(events, users, workers);

    const std::size_t chunks = (events.size() + kChunk - 1) / kChunk;
    WorkerPool::shared().parallelFor(chunks, workers, [&](std::size_t chunk) {
        const std::size_t end = std::min(events.size(), (chunk + 1) * kChunk);
        for (std::size_t i = chunk * kChunk; i < end; ++i) {
            const ESEvent& event = *events[i];
            switch (column.key) {
            case Key::time:
                keys.numbers[i] = event.time.time_since_epoch().count();
                break;
            case Key::type:
                keys.texts[i] = event.type;
                break;
            case Key::user:
                keys.numbers[i] = ranks.at(userPair(event));
                break;
            case Key::process:
                keys.texts[i] = event.processName();
                break;
            case Key::pid:
                keys.numbers[i] = event.pidValue();
                break;
            case Key::result:
                keys.numbers[i] = event.resultRank();
                break;
            case Key::detail:
                keys.texts[i] = event.detail;
                break;
            case Key::actor:
                keys.texts[i] = event.instigator ? event.instigator->name() : event.processName();
                break;
            }
        }
    });
    return keys;
}

// A strict total order: the keys in turn, then the list position, which
// makes the sort stable and its result independent of how it was split.
struct RowLess {
    const std::vector<ColumnKeys>* columns;

    bool operator()(std::uint32_t a, std::uint32_t b) const
    {
        for (const ColumnKeys& keys : *columns) {
            int order = 0;
            if (keys.isText) {
                const int c = keys.texts[a].compare(keys.texts[b]);
                order = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else if (keys.numbers[a] != keys.numbers[b]) {
                order = keys.numbers[a] < keys.numbers[b] ? -1 : 1;
            }
            if (order != 0)
                return keys.descending ? order > 0 : order < 0;
        }
        return a < b;
    }
};

// Rounds of pairwise merges of the sorted runs of kChunk rows. False when cancelled.
bool mergeRuns(std::vector<std::uint32_t>& rows, const RowLess& less, const std::atomic<bool>* cancelled,
    unsigned workers)
{
    const std::size_t count = rows.size();
    std::vector<std::uint32_t> spare(count);
    for (std::size_t width = kChunk; width < count; width *= 2) {
        if (isCancelled(cancelled))
            return false;
        // Every pair of runs is cut into pieces of about kChunk output rows
        // at their co-ranks, so the last rounds (one or two long merges)
        // still use every worker.
        struct Piece {
            std::size_t begin, middle, end; // the pair's two runs
            std::size_t from, to; // output rows of the piece, relative to begin
        };
        std::vector<Piece> pieces;
        for (std::size_t begin = 0; begin < count; begin += 2 * width) {
            const std::size_t middle = std::min(count, begin + width);
            const std::size_t end = std::min(count, begin + 2 * width);
            for (std::size_t from = 0; from < end - begin; from += kChunk)
                pieces.push_back({begin, middle, end, from, std::min(end - begin, from + kChunk)});
        }
        WorkerPool::shared().parallelFor(pieces.size(), workers, [&](std::size_t index) {
            const Piece& piece = pieces[index];
            const std::uint32_t* a = rows.data() + piece.begin;
            const std::uint32_t* b = rows.data() + piece.middle;
            const std::size_t m = piece.middle - piece.begin;
            const std::size_t n = piece.end - piece.middle;
            // How many of the first k merged rows come from the first run.
            auto coRank = [&](std::size_t k) {
                std::size_t lo = k > n ? k - n : 0;
                std::size_t hi = std::min(k, m);
                while (lo < hi) {
                    const std::size_t i = (lo + hi) / 2;
                    if (less(a[i], b[k - i - 1]))
                        lo = i + 1;
                    else
                        hi = i;
                }
                return lo;
            };
            const std::size_t i0 = coRank(piece.from);
            const std::size_t i1 = coRank(piece.to);
            std::merge(a + i0, a + i1, b + (piece.from - i0), b + (piece.to - i1),
                spare.data() + piece.begin + piece.from, less);
        });
        rows.swap(spare);
    }
    return true;
}

} // namespace

Plan plan(std::span<const Column> order)
{
    if (order.empty())
        return Plan::ascending;
    if (order.front().key == Key::time)
        return order.front().descending ? Plan::descending : Plan::ascending;
    return Plan::permutation;
}

std::vector<Column> leading(std::span<const Column> order, Column column)
{
    std::vector<Column> result{column};
    for (const Column& earlier : order)
        if (earlier.key != column.key)
            result.push_back(earlier);
    return result;
}

std::optional<std::vector<std::uint32_t>> permutation(std::span<const ESEvent* const> events,
    std::span<const Column> order, const UserResolver& users, const std::atomic<bool>* cancelled,
    unsigned workers)
{
    if (workers == 0)
        workers = WorkerPool::cores();
    const std::size_t count = events.size();
    std::vector<std::uint32_t> rows(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i] = static_cast<std::uint32_t>(i);
    const Plan kind = plan(order);
    if (kind == Plan::descending)
        std::reverse(rows.begin(), rows.end());
    if (kind != Plan::permutation)
        return isCancelled(cancelled) ? std::nullopt : std::optional(std::move(rows));

    std::vector<ColumnKeys> columns;
    for (const Column& column : order) {
        if (isCancelled(cancelled))
            return std::nullopt;
        columns.push_back(keysOf(events, column, users, workers));
    }
    const RowLess less{&columns};

    // Sorted runs of kChunk rows, then rounds of pairwise merges.
    const std::size_t runs = (count + kChunk - 1) / kChunk;
    WorkerPool::shared().parallelFor(runs, workers, [&](std::size_t run) {
        if (isCancelled(cancelled))
            return;
        const auto begin = rows.begin() + static_cast<std::ptrdiff_t>(run * kChunk);
        const auto end = rows.begin() + static_cast<std::ptrdiff_t>(std::min(count, (run + 1) * kChunk));
        std::sort(begin, end, less);
    });
    if (!mergeRuns(rows, less, cancelled, workers))
        return std::nullopt;
    if (isCancelled(cancelled))
        return std::nullopt;
    return rows;
}

std::vector<std::uint32_t> inverse(std::span<const std::uint32_t> permutation)
{
    std::vector<std::uint32_t> result(permutation.size());
    for (std::size_t row = 0; row < permutation.size(); ++row)
        result[permutation[row]] = static_cast<std::uint32_t>(row);
    return result;
}

std::optional<std::size_t> positionIn(std::span<const ESEvent* const> events, const ESEvent& event)
{
    const auto found = std::lower_bound(events.begin(), events.end(), &event,
        [](const ESEvent* a, const ESEvent* b) { return EventOrder::before(*a, *b); });
    if (found == events.end() || *found != &event)
        return std::nullopt;
    return static_cast<std::size_t>(found - events.begin());
}

struct LocalizedOrder::Impl {
    std::unique_ptr<icu::Collator> collator;
};

LocalizedOrder::LocalizedOrder()
    : m_impl(new Impl)
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !m_impl->collator) {
        status = U_ZERO_ERROR;
        m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (m_impl->collator) {
        // Secondary strength: accents count, case does not.
        m_impl->collator->setStrength(icu::Collator::SECONDARY);
        status = U_ZERO_ERROR;
        m_impl->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
}

LocalizedOrder::~LocalizedOrder()
{
    delete m_impl;
}

int LocalizedOrder::compare(std::string_view a, std::string_view b) const
{
    if (!m_impl->collator)
        return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result
        = m_impl->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace EventSort
