/*
 * Selects, orders and summarises findings for a table without copying them. rows yields indices
 * into the findings span and sortRows reorders such indices, so both calls need the same span in
 * the same order. categorySummary counts independently of the search, while anchorID and
 * aroundFilter lead from one finding to a time window around an event. Nothing is kept between
 * calls.
 */
#include "Analysis/FindingsQuery.h"

#include "Model/TextMatch.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace FindingsQuery {

SortOrder defaultOrder()
{
    return {SortKey{time, true}};
}

std::vector<std::uint32_t> rows(std::span<const Finding> findings, Severity minimum, std::string_view search)
{
    std::vector<std::uint32_t> kept;
    const TextQuery query(search);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& finding = findings[i];
        if (finding.severity < minimum)
            continue;
        // An empty search bypasses the text tests, so the result does not hinge on how TextQuery
        // treats empty text.
        if (!search.empty()) {
            const bool found = query.foundIn(finding.rule) || query.foundIn(finding.summary)
                || query.foundIn(finding.category)
                || (finding.technique && query.foundIn(*finding.technique));
            if (!found)
                continue;
        }
        kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}

void sortRows(std::span<const Finding> findings, std::vector<std::uint32_t>& rows, const SortOrder& order,
    const char* locale)
{
    // The locale-aware order is worked out once as a rank per finding, so sorting by user compares
    // integers. Ranks cover the whole span, not just the listed rows, because the comparator looks
    // them up by finding index.
    std::vector<std::uint32_t> userRank;
    const bool byUser
        = std::any_of(order.begin(), order.end(), [](const SortKey& key) { return key.column == user; });
    if (byUser) {
        std::vector<std::string_view> users;
        users.reserve(findings.size());
        for (const Finding& finding : findings)
            users.emplace_back(finding.user);
        userRank = localizedRanks(users, locale);
    }
    stableSortRows(rows, order, [&](std::uint32_t a, std::uint32_t b, int column) {
        const Finding& x = findings[a];
        const Finding& y = findings[b];
        switch (column) {
        case severity:
            return compareValues(x.severityRank(), y.severityRank());
        case time:
            return compareValues(x.time, y.time);
        case rule:
            return compareValues(x.rule, y.rule);
        case tactic:
            return compareValues(x.category, y.category);
        case user:
            return compareValues(userRank[a], userRank[b]);
        case process:
            return compareValues(x.process, y.process);
        case summary:
            return compareValues(x.summary, y.summary);
        default:
            return 0; // the technique does not sort
        }
    });
}

std::vector<CategoryCount> categorySummary(std::span<const Finding> findings, Severity minimum)
{
    std::map<std::string, std::int64_t, std::less<>> counts; // byte order: the tie-break
    for (const Finding& finding : findings) {
        if (finding.severity >= minimum)
            ++counts[finding.category];
    }
    std::vector<CategoryCount> summary;
    summary.reserve(counts.size());
    for (auto& [category, count] : counts)
        summary.push_back({category, count});
    // Stable, so equal counts keep the map's order: Discovery 2, Execution 5, Impact 2 becomes
    // Execution, Discovery, Impact.
    std::stable_sort(summary.begin(), summary.end(),
        [](const CategoryCount& a, const CategoryCount& b) { return a.count > b.count; });
    return summary;
}

std::optional<EventID> anchorID(const Finding& finding)
{
    if (finding.eventIDs.empty())
        return std::nullopt;
    return finding.eventIDs.back();
}

EventFilter aroundFilter(const Finding& finding, TimePoint anchorTime)
{
    constexpr auto kSpan = std::chrono::seconds(300);
    EventFilter filter;
    // An anchor at 12:00:00 gives 11:55:00 to 12:05:00.
    filter.start = anchorTime - kSpan;
    filter.end = anchorTime + kSpan;
    filter.label = "\u00b15 min of " + finding.rule;
    return filter;
}

std::optional<std::string> techniqueAddress(std::string_view technique)
{
    if (technique.empty())
        return std::nullopt;
    std::string address = "https://attack.mitre.org/techniques/";
    // T1543.004 ends as techniques/T1543/004/. A character outside the plain ASCII ranges rejects
    // the whole id instead of being dropped, since a shortened id could point to another
    // technique.
    for (char c : technique) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (c == '.')
            address += '/';
        else if (letter || digit)
            address += c;
        else
            return std::nullopt;
    }
    address += '/';
    return address;
}

} // namespace FindingsQuery
