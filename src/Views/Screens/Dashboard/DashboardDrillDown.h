#pragma once

#include "Analysis/CaptureStats.h"
#include "Model/EventFilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Overview's drill-downs. Each returns a fresh filter with only the
// criteria it names and its label; none keeps anything of the filter in force.
namespace DashboardDrillDown {

// Tile "Events": every event, no label.
EventFilter allEvents();
// Tile "Untrusted code".
EventFilter untrustedExecs();
// Tile "Failures".
EventFilter failures();

// Rows of the top lists, from the row's key and label.
EventFilter eventType(const CountItem& row);
EventFilter process(const CountItem& row);
// A signer row whose key names no signer kind: every exec under the row's
// label (untrusted-only when the key names an untrusted kind). Rows of a
// known kind list their events by id instead (execIDsBySigner).
EventFilter signerExecs(const CountItem& row);
// A team row lists the execs of that team by id (execIDsByTeam), since the
// event search does not look at a new image's team; this is its label.
std::string teamLabel(const CountItem& row);
EventFilter writeDirectory(const CountItem& row);
EventFilter user(const CountItem& row);
EventFilter remoteAddress(const CountItem& row);
// A category row of the category card (its key a category's raw name; any
// other key stands for the system category).
EventFilter category(const CountItem& row);
// A timeline bucket: [start, start + bucket size], both ends included.
EventFilter bucket(TimePoint start, double bucketSize);

// The signer kind a row's key names, if any.
std::optional<SignerKind> signerOfKey(std::string_view key);
// The whole text as a decimal integer with an optional sign, inside [min, max].
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max);

} // namespace DashboardDrillDown
