/*
 * Sums, regroups and ranks counts held in hash maps keyed by string views. Merging and regrouping
 * pass the views on, so the texts behind them must outlive the maps; top makes strings of the keys
 * it keeps.
 */
#include "Analysis/TopCounts.h"

#include "ES/ESCatalog.h"

#include <algorithm>

namespace TopCounts {

void merge(KeyCounts& into, const KeyCounts& from)
{
    for (const auto& [key, count] : from)
        into[key] += count;
}

KeyCounts byTypeTitle(const KeyCounts& typeCounts)
{
    // Types that share a title add up in one entry, so the result can have fewer keys than the
    // input.
    KeyCounts titles;
    for (const auto& [type, count] : typeCounts) {
        const ESEventType* known = ESCatalog::shared().find(type);
        // The catalogue's titles live as long as the program; an unknown
        // type's title is its name, a view into the events counted.
        titles[known ? std::string_view(known->title()) : type] += count;
    }
    return titles;
}

std::vector<CountItem> top(const KeyCounts& counts, std::size_t rows)
{
    std::vector<std::pair<std::string_view, std::int64_t>> pairs(counts.begin(), counts.end());
    const auto before = [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    // Fewer keys than `rows` give a shorter list, and partial_sort orders just the kept front. For
    // a:3, b:5, c:3 and two rows the result is b, a.
    const std::size_t kept = std::min(rows, pairs.size());
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end(), before);
    std::vector<CountItem> items;
    items.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        items.push_back({std::string(pairs[i].first), std::string(pairs[i].first), pairs[i].second});
    return items;
}

} // namespace TopCounts
