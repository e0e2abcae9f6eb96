#pragma once

#include <cstdint>

// Ids of different tables must not be mixed up, so each is its own type.
// They come from counters that never go back during a run.
enum class EventID : std::int64_t {};
enum class SourceID : std::int64_t {};

constexpr std::int64_t raw(EventID id)
{
    return static_cast<std::int64_t>(id);
}
constexpr std::int64_t raw(SourceID id)
{
    return static_cast<std::int64_t>(id);
}
constexpr EventID operator+(EventID id, std::int64_t offset)
{
    return EventID{raw(id) + offset};
}
