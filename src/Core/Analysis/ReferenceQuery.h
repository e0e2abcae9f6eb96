#pragma once

#include "Analysis/Detections.h"
#include "ES/ESCatalog.h"
#include "ES/Formatters.h"
#include "Model/ESEvent.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the reference screen lists: its sections, and which rows of the fixed
// catalogues a search keeps. Pure functions over static tables; each search
// is a case-insensitive containment test over the fields named below only,
// and the rows kept stay in their table's order.
namespace ReferenceQuery {

// The sections, in the order of the tab bar.
enum class Tab { events, rules, commands, signing };

inline constexpr std::array<Tab, 4> kAllTabs = {Tab::events, Tab::rules, Tab::commands, Tab::signing};

// "Event Types", "Detection Rules", "Command Rules", "Code Signing": the
// raw value is also the tab's title.
std::string_view rawValue(Tab tab);
// The tab whose raw value equals `raw` exactly (case-sensitive); none otherwise.
std::optional<Tab> tabFromRaw(std::string_view raw);

// A row of a table whose rows have no identity of their own: `id` is its
// position in the whole table, given before any search, so a row keeps its
// id whatever the search keeps.
template <class Row> struct IndexedRow {
    int id = 0;
    const Row* element = nullptr;

    bool operator==(const IndexedRow&) const = default;
};

// Positions in `types` of the types whose name, summary or category title
// ("File system", …) contains `search`; all of them for an empty search.
std::vector<std::uint32_t> eventTypeRows(std::span<const ESEventType> types, std::string_view search);

// The rules whose title, tactic, event types or explanation contains
// `search`. The technique is not searched.
std::vector<IndexedRow<Detections::EventRule>> eventRuleRows(
    std::span<const Detections::EventRule> rules, std::string_view search);

// The command rules whose title, tactic or explanation contains `search`.
// The technique is not searched.
std::vector<IndexedRow<Detections::CommandRule>> commandRuleRows(
    std::span<const Detections::CommandRule> rules, std::string_view search);

// Positions in `flags` of the flags whose name contains `search`. The signer
// classes beside them are never filtered.
std::vector<std::uint32_t> flagRows(std::span<const CSFlags::Flag> flags, std::string_view search);

// What a signer class means, one or two sentences.
std::string_view signerDescription(SignerKind kind);

// A flag's bit value as "0x%08x": lower-case, eight digits, zero-padded.
std::string flagValue(std::uint32_t bit);

} // namespace ReferenceQuery
