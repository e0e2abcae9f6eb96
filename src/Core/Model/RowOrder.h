#pragma once

#include "Support/ParallelSort.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The sort order of a table: columns in priority order, each once. A click
// on a column makes it the first key and keeps the earlier keys behind it as
// tie-breakers, so sorting by user, then by time, lists each user's rows in
// time order.
struct SortKey {
    int column = 0;
    bool ascending = true;

    bool operator==(const SortKey&) const = default;
};

using SortOrder = std::vector<SortKey>;

// `order` with `column` first in direction `ascending`, its earlier place removed.
SortOrder promoteSortKey(SortOrder order, int column, bool ascending);

// Sorts `rows` (indices into some list) by `order`; `compare(a, b, column)`
// returns <0, 0 or >0 for the two indices under one column, ascending. Rows
// that compare equal under every key keep their relative order, so a list in
// store order stays in store order among ties. Runs on any thread; a long
// list is sorted on up to `workers` threads of the core pool (0: one per
// core), so `compare` must be safe to call from several threads at once.
template <class Compare>
void stableSortRows(
    std::vector<std::uint32_t>& rows, const SortOrder& order, const Compare& compare, unsigned workers = 0)
{
    if (order.empty() || rows.size() < 2)
        return;
    ParallelSort::stableSort(
        rows,
        [&](std::uint32_t a, std::uint32_t b) {
            for (const SortKey& key : order) {
                const int c = compare(a, b, key.column);
                if (c != 0)
                    return key.ascending ? c < 0 : c > 0;
            }
            return false;
        },
        workers);
}

// Three-way comparison of two values as the comparators above return it.
template <class T> constexpr int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The localized standard order of texts (the order a file browser uses:
// case-insensitive, runs of digits by value), through an ICU collator for
// the locale named by `locale` (a BCP 47 or ICU name; empty: ICU's default).
// Returns, for each text, its rank among the distinct texts: equal ranks for
// texts the collator holds equal. Collation keys are built once per distinct
// text, so ranking many rows over few distinct values stays cheap.
std::vector<std::uint32_t> localizedRanks(std::span<const std::string_view> texts, const char* locale = "");

// Leaves trivial values unwritten when a vector grows: the keys of a million
// rows are first written on the workers, which then share the kernel's
// zeroing of their fresh pages (on a VM with huge pages that zeroing costs
// as much as a pass over the events).
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept { }
    template <class U> void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args> void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// One sort key per row as an unsigned integer compared ascending. A signed
// key goes through orderedBits; a descending key is stored complemented. A
// column made with a size holds unwritten keys until they are written.
using KeyColumn = std::vector<std::uint64_t, UninitializedAllocator<std::uint64_t>>;

constexpr std::uint64_t orderedBits(std::int64_t value)
{
    return static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63);
}

// Writes to `ranks` (as long as `texts`) the dense ranks of `texts` in byte
// order (unsigned bytes, a text before its longer continuations): equal
// texts share a rank, and the ranks run from 0 to the number of distinct
// texts less one. The texts are told apart by hash in parallel parts and
// only the distinct ones are compared, so a sort of rows by rank reads no
// text. The same for any `workers` (0: one per core). False when `cancelled`
// was set (checked between phases); `ranks` is then undefined.
bool textRanks(std::span<const std::string_view> texts, std::span<std::uint64_t> ranks, unsigned workers = 0,
    const std::atomic<bool>* cancelled = nullptr);

// The positions 0 … count-1 ordered by `columns` in turn, equal rows in
// position order. Every column holds `count` keys. The leading columns are
// packed into one 64-bit word per row where their ranges fit (a column that
// never decreases or never increases along the positions, such as the time
// of a list in store order, is renumbered densely when that makes it fit),
// so most comparisons read one word beside the row. The same for any
// `workers` (0: one per core). Nothing when `cancelled` was set.
std::optional<std::vector<std::uint32_t>> orderByKeys(std::vector<KeyColumn> columns, std::size_t count,
    unsigned workers = 0, const std::atomic<bool>* cancelled = nullptr);
