/*
 * Both functions make one linear pass over the events and collect the ids of the exec events whose
 * target matches, so the result keeps the order of the input and is empty when nothing matches.
 */
#include "Analysis/SignerExecs.h"

std::vector<EventID> execIDsBySigner(std::span<const ESEvent* const> events, SignerKind kind)
{
    std::vector<EventID> ids;
    for (const ESEvent* event : events) {
        // The target is tested first because signer() is reached through it; an exec event without
        // a target is skipped.
        if (event->target && event->type == "exec" && event->target->signer() == kind)
            ids.push_back(event->id);
    }
    return ids;
}

std::vector<EventID> execIDsByTeam(std::span<const ESEvent* const> events, std::string_view teamID)
{
    std::vector<EventID> ids;
    for (const ESEvent* event : events) {
        if (event->target && event->type == "exec" && event->target->teamID == teamID)
            ids.push_back(event->id);
    }
    return ids;
}
