#pragma once

#include "Model/ESEvent.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class UserResolver;

// Row orders of the event tables, computed from typed keys of the events,
// never from display strings. Runs on a worker: it reads only the events it
// is given and the user resolver (which is thread-safe).
namespace EventSort {

// `actor` is the name of the instigating process when the event has one,
// else the acting process's name.
enum class Key : std::uint8_t { time, type, user, process, pid, result, detail, actor };

struct Column {
    Key key = Key::time;
    bool descending = false;
    bool operator==(const Column&) const = default;
};

// What a sort order asks for: time first is the list itself or its exact
// reverse (the list is in store order already); anything else a permutation.
enum class Plan : std::uint8_t { ascending, descending, permutation };
Plan plan(std::span<const Column> order);

// The order with `column` as its first key and the earlier keys kept behind
// it as tie-breakers (an earlier entry of the same key is dropped).
std::vector<Column> leading(std::span<const Column> order, Column column);

// Positions into `events`: row r shows events[result[r]]. Stable (events equal
// under every key keep their list order) and the same for any `workers` (0:
// one per core). Time first gives the identity or its exact reverse, the later
// keys ignored. Nothing when `cancelled` was set (checked between phases and
// chunks).
std::optional<std::vector<std::uint32_t>> permutation(std::span<const ESEvent* const> events,
    std::span<const Column> order, const UserResolver& users, const std::atomic<bool>* cancelled = nullptr,
    unsigned workers = 0);

// The inverse of a permutation: inverse[position] = row.
std::vector<std::uint32_t> inverse(std::span<const std::uint32_t> permutation);

// Where `event` is in a list in store order (binary search), or nothing.
std::optional<std::size_t> positionIn(std::span<const ESEvent* const> events, const ESEvent& event);

// Localized standard string order: locale-aware, case-insensitive, digit runs
// compared by value ("user9" before "user10"). The locale is ICU's default.
// One per thread: the collator it wraps is not shared.
class LocalizedOrder {
public:
    LocalizedOrder();
    ~LocalizedOrder();
    LocalizedOrder(const LocalizedOrder&) = delete;
    LocalizedOrder& operator=(const LocalizedOrder&) = delete;
    // <0, 0, >0 as a is before, equal to, after b.
    int compare(std::string_view a, std::string_view b) const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace EventSort
