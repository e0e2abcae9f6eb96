#pragma once

#include "Model/EventList.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// `count` events of source 1 numbered from 1, in capture order, 7 ms apart;
// every other field is left for the caller to fill.
inline std::shared_ptr<std::vector<ESEvent>> numberedEvents(std::size_t count)
{
    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    auto events = std::make_shared<std::vector<ESEvent>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        ESEvent& e = (*events)[i];
        e.id = EventID{static_cast<std::int64_t>(i + 1)};
        e.source = SourceID{1};
        e.time = TimePoint{std::chrono::milliseconds{static_cast<std::int64_t>(i) * 7}};
        e.globalSeqNum = i;
    }
    return events;
}

// A list over one capture of source 1 holding `events`, in their order.
inline EventListPtr listOf(const std::shared_ptr<std::vector<ESEvent>>& events)
{
    auto list = std::make_shared<EventList>();
    for (const ESEvent& e : *events)
        list->events.push_back(&e);
    list->snapshots.emplace_back(SourceID{1}, events);
    return list;
}
