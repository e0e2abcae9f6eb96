#pragma once

#include "Analysis/Finding.h"
#include "Model/EventFilter.h"
#include "Model/RowOrder.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the findings table lists: which findings pass the minimum severity and
// the search, in which order, and the category chips above it. Pure functions
// over the store's findings; the screen runs them on a worker.
namespace FindingsQuery {

// What the table sorts by, one key per column; the technique sorts nothing
// (sortRows leaves it out).
enum Column : int { severity, time, rule, tactic, technique, user, process, summary };

// The table's first order: time, ascending.
SortOrder defaultOrder();

// Indices of the findings at or above `minimum` whose rule, summary, tactic or
// technique contains `search` ignoring case (an empty search keeps them all),
// in stored order.
std::vector<std::uint32_t> rows(std::span<const Finding> findings, Severity minimum, std::string_view search);

// Sorts `rows` by `order`. Texts compare by bytes, except the user, which
// takes the localized standard order of `locale` (empty: ICU's default).
// Findings equal under every key keep their relative order.
void sortRows(std::span<const Finding> findings, std::vector<std::uint32_t>& rows, const SortOrder& order,
    const char* locale = "");

struct CategoryCount {
    std::string category;
    std::int64_t count = 0;

    bool operator==(const CategoryCount&) const = default;
};

// The findings at or above `minimum` counted per tactic, most first; equal
// counts in byte order of the tactic, the same on every launch. The search
// is not applied: the chips keep their counts while the user types.
std::vector<CategoryCount> categorySummary(std::span<const Finding> findings, Severity minimum);

// The event a "±5 minutes" drill-down centres on: the last evidence id, or
// none when the finding has no ids. Whether it still resolves is the store's
// to say.
std::optional<EventID> anchorID(const Finding& finding);

// The anchor when `resolves` finds its event: the condition of the row menu's
// "±5 minutes" item. Only the last id is tried, whatever the earlier ones do.
template <class Resolves>
std::optional<EventID> resolvedAnchor(const Finding& finding, const Resolves& resolves)
{
    const std::optional<EventID> anchor = anchorID(finding);
    if (anchor && resolves(*anchor))
        return anchor;
    return std::nullopt;
}

// A fresh filter of the five minutes either side of `anchorTime`, both ends
// included, labelled "±5 min of " and the rule.
EventFilter aroundFilter(const Finding& finding, TimePoint anchorTime);

// The public page of an ATT&CK technique: the base address, the id with each
// "." turned into "/", then "/". None for an empty id or one holding anything
// but ASCII letters, digits and ".", which an edited alerts file could hold.
std::optional<std::string> techniqueAddress(std::string_view technique);

} // namespace FindingsQuery
