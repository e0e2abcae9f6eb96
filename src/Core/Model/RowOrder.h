#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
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
// store order stays in store order among ties. Runs on any thread.
template <class Compare>
void stableSortRows(std::vector<std::uint32_t>& rows, const SortOrder& order, const Compare& compare)
{
    if (order.empty() || rows.size() < 2)
        return;
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (const SortKey& key : order) {
            const int c = compare(a, b, key.column);
            if (c != 0)
                return key.ascending ? c < 0 : c > 0;
        }
        return false;
    });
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
