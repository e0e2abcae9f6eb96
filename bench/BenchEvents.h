#pragma once

#include "Model/EventList.h"

#include <memory>
#include <vector>

// A list over one capture of source 1 holding `events`, in their order.
inline EventListPtr listOf(const std::shared_ptr<std::vector<ESEvent>>& events)
{
    auto list = std::make_shared<EventList>();
    for (const ESEvent& e : *events)
        list->events.push_back(&e);
    list->snapshots.emplace_back(SourceID{1}, events);
    return list;
}
