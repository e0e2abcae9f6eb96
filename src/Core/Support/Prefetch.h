#pragma once

#include <cstddef>
#include <span>

struct ESEvent;

// A pass over events is bound by memory, not by work: an event record spans
// some twenty cache lines and a pass reads five to eight of them, plus the
// text they point to. Asking for the lines of an event a few positions ahead
// hides most of those misses (1M events on one core: statistics 165 → 120 ms,
// process tree 200 → 145 ms).
namespace Prefetch {

inline constexpr std::size_t kAhead = 8;

inline void line(const void* address)
{
    __builtin_prefetch(address);
}

// The first and last line of an object: an optional's flag is at its end.
template <class T> inline void object(const T& value)
{
    const auto* bytes = reinterpret_cast<const char*>(&value);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + sizeof(T) - 1);
}

// Calls `touch(event)` for the event kAhead positions after `position`, when
// there is one.
template <class Touch>
inline void ahead(std::span<const ESEvent* const> events, std::size_t position, Touch touch)
{
    if (position + kAhead < events.size())
        touch(*events[position + kAhead]);
}

} // namespace Prefetch
