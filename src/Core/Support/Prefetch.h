#pragma once

#include <cstddef>
#include <span>

struct ESEvent;

// A pass over events is bound by memory, not by work: an event record spans
// thirteen cache lines (800 bytes) and a pass reads five or six of them, plus
// the text they point to. Asking for the lines of an event a few positions ahead
// hides most of those misses (1M events on one core: statistics 165 → 120 ms,
// process tree 200 → 145 ms). An event's target and instigator are heap
// pointers (`HeapOptional`): asking for the pointer's line is enough to learn
// whether there is one; the record behind it, which most events lack, is not
// asked for.
namespace Prefetch {

inline constexpr std::size_t kAhead = 8;

inline void line(const void* address)
{
    __builtin_prefetch(address);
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
