#pragma once

#include <cstdint>

// Ids of different tables must not be mixed up, so each is its own type.
// Event and source ids come from counters that never go back during a run.
// They become integers (`raw`) only where they leave the program: a file, a
// text, a cell of the screens.
enum class EventID : std::int64_t {};
enum class SourceID : std::int64_t {};
// Position of a process-tree node in one build's full working list (merged
// nodes included), so ids in a result may have gaps. Never mixed up with an
// event id or a position in the list of nodes.
enum class ProcessNodeID : std::int64_t {};

constexpr std::int64_t raw(EventID id)
{
    return static_cast<std::int64_t>(id);
}
constexpr std::int64_t raw(SourceID id)
{
    return static_cast<std::int64_t>(id);
}
constexpr std::int64_t raw(ProcessNodeID id)
{
    return static_cast<std::int64_t>(id);
}
constexpr EventID operator+(EventID id, std::int64_t offset)
{
    return EventID{raw(id) + offset};
}
