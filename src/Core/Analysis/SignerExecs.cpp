#include "Analysis/SignerExecs.h"

std::vector<EventID> execIDsBySigner(std::span<const ESEvent* const> events, SignerKind kind)
{
    std::vector<EventID> ids;
    for (const ESEvent* event : events) {
        if (event->target && event->type == "exec" && event->target->signer() == kind)
            ids.push_back(event->id);
    }
    return ids;
}
