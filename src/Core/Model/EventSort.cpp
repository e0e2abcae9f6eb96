/*
 * Turns the sort columns of an event table into a permutation: for each table row, the position of
 * its event in the store-ordered list. An order led by time needs no sorting, as the list already
 * has it. Otherwise each column is reduced to one integer key per event, with texts and user
 * labels replaced by their ranks, and orderByKeys sorts the rows by those keys. The events
 * themselves are never moved. Cancelling is checked between the steps and gives nullopt.
 * LocalizedOrder supplies the language-aware comparison used to rank user labels.
 */
#include "Model/EventSort.h"

#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Model/RowOrder.h"
#include "Support/ParallelSort.h"
#include "Support/Prefetch.h"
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

// 64 Ki events a chunk: big enough that a chunk's work outweighs handing it
// to a thread, small enough that a cancel is seen within a few milliseconds.
constexpr std::size_t kSortChunk = 65536;

bool sortCancelled(const std::atomic<bool>* cancelled)
{
    return ParallelSort::isCancelled(cancelled);
}

// body(begin, end) for each chunk of [0, count) on up to `workers` threads.
template <class Body> void forSortChunks(std::size_t count, unsigned workers, const Body& body)
{
    // Rounded up, with the last chunk cut to `count`: 100000 events give [0, 65536) and [65536,
    // 100000). The cancel flag is not passed on, so callers check it between passes.
    const std::size_t chunks = (count + kSortChunk - 1) / kSortChunk;
    WorkerPool::shared().parallelFor(chunks, workers,
        [&](std::size_t chunk) { body(chunk * kSortChunk, std::min(count, (chunk + 1) * kSortChunk)); });
}

std::uint64_t userPair(const ESEvent& event)
{
    // The audit id fills the upper half and the effective id the lower: 501 and 0 give
    // 0x1F500000000. The cast must come before the shift, since shifting a 32-bit value by 32 is
    // undefined. userRanks() takes the pair apart again.
    return (static_cast<std::uint64_t>(event.process->auid) << 32) | event.process->euid;
}

// Ranks of the distinct (audit, effective) user labels under the localized
// order; equal labels share a rank. Few distinct pairs, so this part is serial.
std::unordered_map<std::uint64_t, std::int64_t> userRanks(
    std::span<const ESEvent* const> events, const UserResolver& users, unsigned workers)
{
    const std::size_t chunks = (events.size() + kSortChunk - 1) / kSortChunk;
    // Each chunk collects into its own set, so the threads share nothing. The sets are united
    // afterwards on the calling thread.
    std::vector<std::unordered_set<std::uint64_t>> seen(chunks);
    WorkerPool::shared().parallelFor(chunks, workers, [&](std::size_t chunk) {
        const std::size_t end = std::min(events.size(), (chunk + 1) * kSortChunk);
        for (std::size_t i = chunk * kSortChunk; i < end; ++i)
            seen[chunk].insert(userPair(*events[i]));
    });
    std::unordered_set<std::uint64_t> pairs;
    for (const auto& part : seen)
        pairs.insert(part.begin(), part.end());

    std::vector<std::pair<std::string, std::uint64_t>> labels;
    labels.reserve(pairs.size());
    for (const std::uint64_t pair : pairs) {
        // An otherwise empty event carries the two ids, so that the rank is taken from exactly the
        // label the table shows. This relies on userLabel() reading nothing but these two ids.
        ESEvent probe;
        probe.process.edit().auid = static_cast<std::uint32_t>(pair >> 32);
        probe.process.edit().euid = static_cast<std::uint32_t>(pair);
        labels.emplace_back(probe.userLabel(users), pair);
    }
    const LocalizedOrder collator;
    std::sort(labels.begin(), labels.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        // Labels that the collator holds equal are ordered by their bytes, which makes the sorted
        // sequence of labels independent of the set's iteration order.
        return order != 0 ? order < 0 : a.first < b.first;
    });
    std::unordered_map<std::uint64_t, std::int64_t> ranks;
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The rank grows only where the collator sees a difference. With case ignored, "Ana",
        // "ana", "root" get 0, 0, 1, so the first two tie and the next sort column decides between
        // them.
        if (i > 0 && collator.compare(labels[i - 1].first, labels[i].first) != 0)
            ++rank;
        ranks.emplace(labels[i].second, rank);
    }
    return ranks;
}

// Where the key of `key` lies in an event, to ask for it ahead.
const void* fieldOf(const ESEvent& event, Key key)
{
    // Each case should name the memory that keysOf() reads for the same key. The address is used
    // only for prefetching, so a mismatch would cost time but not change the order.
    switch (key) {
    case Key::time:
        return &event.time;
    case Key::type:
        return &event.type;
    case Key::user:
        return &event.process->auid;
    case Key::process:
        return &event.process->path;
    case Key::pid:
        return &event.process->pid;
    case Key::result:
        return &event.success;
    case Key::detail:
        return &event.detail;
    case Key::actor:
        return event.instigator ? static_cast<const void*>(&*event.instigator) : &event.process->path;
    }
    return &event;
}

// One column's key per position, ascending as integers (a descending
// column complemented); text columns become the ranks of their texts.
std::optional<KeyColumn> keysOf(std::span<const ESEvent* const> events, Column column,
    const UserResolver& users, const std::atomic<bool>* cancelled, unsigned workers)
{
    KeyColumn keys(events.size()); // written below, on the workers
    // Must name exactly the keys whose cases below write to `texts`. For the other keys `texts` is
    // null and the case fills `keys` itself.
    const bool isText = column.key == Key::type || column.key == Key::process || column.key == Key::detail
        || column.key == Key::actor;
    // Written on the workers first (see ParallelSort).
    const auto texts = isText ? std::make_unique_for_overwrite<std::string_view[]>(events.size()) : nullptr;
    std::unordered_map<std::uint64_t, std::int64_t> ranks;
    // Ranks must be complete before the workers start, because they then only read the map.
    if (column.key == Key::user)
        ranks = userRanks(events, users, workers);

    forSortChunks(events.size(), workers, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Prefetch::ahead(
                events, i, [&](const ESEvent& later) { Prefetch::line(fieldOf(later, column.key)); });
            const ESEvent& event = *events[i];
            switch (column.key) {
            case Key::time:
                keys[i] = orderedBits(event.time.time_since_epoch().count());
                break;
            case Key::type:
                texts[i] = event.type;
                break;
            case Key::user:
                keys[i] = orderedBits(ranks.at(userPair(event)));
                // at() always finds the pair, as userRanks() went through the same events.
                break;
            case Key::process:
                texts[i] = event.processName();
                break;
            case Key::pid:
                keys[i] = orderedBits(event.pidValue());
                break;
            case Key::result:
                keys[i] = orderedBits(event.resultRank());
                break;
            case Key::detail:
                texts[i] = event.detail;
                break;
            case Key::actor:
                // Here the actor is the instigator when there is one, otherwise the acting
                // process. This differs from ESEvent::actorName(), which gives an exec's new
                // image.
                texts[i] = event.instigator ? event.instigator->name() : event.processName();
                break;
            }
        }
    });
    if (isText) {
        // Checked before ranking the texts, so that a cancelled sort does not start that step.
        if (sortCancelled(cancelled))
            return std::nullopt;
        if (!textRanks(
                std::span<const std::string_view>(texts.get(), events.size()), keys, workers, cancelled))
            return std::nullopt;
    }
    // Complementing reverses the order of the keys but keeps equal keys equal. Ties therefore
    // still fall to the next column and then to list order, which reversing the finished rows
    // would not preserve.
    if (column.descending) {
        forSortChunks(events.size(), workers, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                keys[i] = ~keys[i];
        });
    }
    return keys;
}

} // namespace

// Relies on the events being in store order, that is, by time first. Columns after a leading time
// column are ignored: events with equal times stay in store order, or in its reverse when
// descending.
Plan plan(std::span<const Column> order)
{
    if (order.empty())
        return Plan::ascending;
    if (order.front().key == Key::time)
        return order.front().descending ? Plan::descending : Plan::ascending;
    return Plan::permutation;
}

// Puts a newly chosen column first and keeps the others as tie-breakers. An earlier entry with the
// same key is dropped whatever its direction: [type, pid descending] with pid ascending gives [pid
// ascending, type].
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
    // Resolved once here, so that each step below gets an actual thread count.
    if (workers == 0)
        workers = WorkerPool::cores();
    const std::size_t count = events.size();
    const Plan kind = plan(order);
    if (kind != Plan::permutation) {
        std::vector<std::uint32_t> rows(count);
        // Three events in descending order give 2, 1, 0. Positions are stored in 32 bits, so a
        // list may hold at most 2^32 events.
        for (std::size_t i = 0; i < count; ++i)
            rows[i] = static_cast<std::uint32_t>(kind == Plan::descending ? count - 1 - i : i);
        return sortCancelled(cancelled) ? std::nullopt : std::optional(std::move(rows));
    }

    std::vector<KeyColumn> columns;
    // Keys are made for one column at a time, in order of precedence, with a cancel check before
    // each.
    for (const Column& column : order) {
        if (sortCancelled(cancelled))
            return std::nullopt;
        std::optional<KeyColumn> keys = keysOf(events, column, users, cancelled, workers);
        if (!keys)
            return std::nullopt;
        columns.push_back(std::move(*keys));
    }
    // Equal keys keep the list order: the sort is stable.
    return orderByKeys(std::move(columns), count, workers, cancelled);
}

// Turns "which event is in this row" into "which row holds this event": [2, 0, 1] becomes [1, 2,
// 0]. The input must hold each of 0 to size - 1 exactly once, because its values are used as
// indexes without a check.
std::vector<std::uint32_t> inverse(std::span<const std::uint32_t> permutation)
{
    std::vector<std::uint32_t> result(permutation.size());
    for (std::size_t row = 0; row < permutation.size(); ++row)
        result[permutation[row]] = static_cast<std::uint32_t>(row);
    return result;
}

// Binary search, so `events` must be in store order and not in the order of a sorted table.
std::optional<std::size_t> positionIn(std::span<const ESEvent* const> events, const ESEvent& event)
{
    const auto found = std::lower_bound(events.begin(), events.end(), &event,
        [](const ESEvent* a, const ESEvent* b) { return EventOrder::before(*a, *b); });
    // The search gives the first event not before the wanted one, which may be a different event
    // if the wanted one was filtered out. Addresses are compared, so a copy of a listed event is
    // not found.
    if (found == events.end() || *found != &event)
        return std::nullopt;
    return static_cast<std::size_t>(found - events.begin());
}

struct LocalizedOrder::Impl {
    // Null when ICU could create no collator at all; compare() then goes by bytes.
    std::unique_ptr<icu::Collator> collator;
};

LocalizedOrder::LocalizedOrder()
    : m_impl(new Impl)
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !m_impl->collator) {
        // ICU functions do nothing when handed a failed status, so it is cleared before the root
        // locale is tried.
        status = U_ZERO_ERROR;
        m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (m_impl->collator) {
        // Secondary strength: accents count, case does not.
        m_impl->collator->setStrength(icu::Collator::SECONDARY);
        status = U_ZERO_ERROR;
        // Runs of digits compare by value, so "item 2" comes before "item 10". A failure here is
        // not checked and leaves the collator usable.
        m_impl->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
}

LocalizedOrder::~LocalizedOrder()
{
    delete m_impl;
}

// Only the sign of the result has meaning, since the byte comparison may return values other than
// -1 and 1. Zero means equal in this order, not identical: "Ana" and "ana" compare equal with the
// collator.
int LocalizedOrder::compare(std::string_view a, std::string_view b) const
{
    if (!m_impl->collator)
        return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes lengths as signed 32-bit numbers, so each text must be shorter than 2 GiB.
    const UCollationResult result
        = m_impl->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace EventSort
