/*
 * Filters the reference tables by a search text and supplies tab titles, signer descriptions and
 * flag values as text. Each row function hands its table and a test of the searchable fields to
 * one shared filter, which returns the matching positions in table order. The two rule tables then
 * pair each position with a pointer to its row, so those results are usable only while the
 * caller's table stays in place.
 */
#include "Analysis/ReferenceQuery.h"

#include "Analysis/CaptureStats.h"
#include "Model/TextMatch.h"

#include <fmt/format.h>

namespace ReferenceQuery {

namespace {

// Indexed by the numeric value of a tab, so the titles must stay in the order of the Tab
// enumerators.
constexpr std::array<std::string_view, 4> kTabTitles
    = {"Event Types", "Detection Rules", "Command Rules", "Code Signing"};

// The positions of `table` whose fields (as `fields` lists them) hold the
// query; every position when the search is empty.
template <class Row, class Fields>
std::vector<std::uint32_t> keptPositions(std::span<const Row> table, std::string_view search, Fields fields)
{
    std::vector<std::uint32_t> kept;
    kept.reserve(table.size());
    const TextQuery query(search);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The empty search is decided here, so keeping the whole table does not depend on how the
        // query treats an empty text.
        if (search.empty() || fields(table[i], query))
            kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}

template <class Row>
std::vector<IndexedRow<Row>> indexed(std::span<const Row> table, const std::vector<std::uint32_t>& positions)
{
    std::vector<IndexedRow<Row>> rows;
    rows.reserve(positions.size());
    // The number is the row's place in the full table, not in the result: when rows 0 and 3 match,
    // the second entry holds 3.
    for (std::uint32_t position : positions)
        rows.push_back({static_cast<int>(position), &table[position]});
    return rows;
}

} // namespace

std::string_view rawValue(Tab tab)
{
    // A tab value without a title makes at() throw instead of reading past the array.
    return kTabTitles.at(static_cast<std::size_t>(tab));
}

std::optional<Tab> tabFromRaw(std::string_view raw)
{
    for (Tab tab : kAllTabs) {
        // The match is exact, including case, so "event types" yields no tab.
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> eventTypeRows(std::span<const ESEventType> types, std::string_view search)
{
    return keptPositions(types, search, [](const ESEventType& type, const TextQuery& query) {
        return query.foundIn(type.name) || query.foundIn(type.summary)
            || query.foundIn(displayName(type.category));
    });
}

std::vector<IndexedRow<Detections::EventRule>> eventRuleRows(
    std::span<const Detections::EventRule> rules, std::string_view search)
{
    const auto positions
        = keptPositions(rules, search, [](const Detections::EventRule& rule, const TextQuery& query) {
              return query.foundIn(rule.title) || query.foundIn(rule.category) || query.foundIn(rule.source)
                  || query.foundIn(rule.why);
          });
    return indexed(rules, positions);
}

std::vector<IndexedRow<Detections::CommandRule>> commandRuleRows(
    std::span<const Detections::CommandRule> rules, std::string_view search)
{
    const auto positions
        = keptPositions(rules, search, [](const Detections::CommandRule& rule, const TextQuery& query) {
              // The fields differ from those of the event rules: no source is searched here.
              return query.foundIn(rule.title) || query.foundIn(rule.category) || query.foundIn(rule.why);
          });
    return indexed(rules, positions);
}

std::vector<std::uint32_t> flagRows(std::span<const CSFlags::Flag> flags, std::string_view search)
{
    return keptPositions(flags, search,
        [](const CSFlags::Flag& flag, const TextQuery& query) { return query.foundIn(flag.name); });
}

std::string_view signerDescription(SignerKind kind)
{
    switch (kind) {
    case SignerKind::platform:
        return "Part of macOS (is_platform_binary). Signed by Apple and protected by SIP.";
    case SignerKind::apple:
        return "Apple-signed but not a platform binary.";
    case SignerKind::developer:
        return "Signed with a Developer ID or App Store certificate; the team ID identifies the developer.";
    case SignerKind::adhoc:
        return "Ad-hoc or linker signature: satisfies Apple silicon's signing requirement but names no "
               "developer. Normal for Homebrew and your own builds.";
    case SignerKind::unsigned_:
        return "No valid signature. Can't run on Apple silicon without being ad-hoc signed first, so rare "
               "and notable.";
    }
    // Reached only by a value that no case names; the result is then an empty view.
    return {};
}

std::string flagValue(std::uint32_t bit)
{
    // Zero-padded to eight hex digits, the full width of 32 bits: 0x200 becomes "0x00000200".
    return fmt::format("0x{:08x}", bit);
}

} // namespace ReferenceQuery
