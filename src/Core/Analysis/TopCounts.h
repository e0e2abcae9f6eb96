#pragma once

#include "Analysis/CaptureStats.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

// Occurrences per key for the top lists of the activity screens. Keys are
// views into the events counted (or static texts), so counting allocates
// nothing per event; the events outlive the counts.
using KeyCounts = std::unordered_map<std::string_view, std::int64_t>;

namespace TopCounts {

inline constexpr std::size_t kRows = 6;

// Adds every count of `from` into `into`.
void merge(KeyCounts& into, const KeyCounts& from);

// Counts per event type turned into counts per type title (the catalogue's
// title, else the raw name), so a pass hashes the short type name and looks
// each distinct type up in the catalogue once.
KeyCounts byTypeTitle(const KeyCounts& typeCounts);

// The six most frequent keys, highest count first; equal counts in byte order
// of their keys, so the list is the same on every run whatever the hash
// table's order. Each item's label is its key.
std::vector<CountItem> top(const KeyCounts& counts, std::size_t rows = kRows);

} // namespace TopCounts
