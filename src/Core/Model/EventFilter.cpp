/*
 * Decides whether one event passes the criteria of the events screen. The criteria are joined by
 * "and": each one that is set can reject the event, and one left unset is skipped. matches()
 * leaves at the first rejection, which keeps the signer check and the text search for events that
 * passed the rest.
 */
#include "Model/EventFilter.h"

#include "Model/TextMatch.h"

std::string_view rawValue(ResultFilter filter)
{
    switch (filter) {
    case ResultFilter::all:
        return "All";
    case ResultFilter::success:
        return "Success";
    case ResultFilter::failure:
        return "Failure";
    }
    return "All";
}

std::optional<ResultFilter> resultFilterFromRaw(std::string_view raw)
{
    for (ResultFilter filter : kAllResultFilters) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

bool EventFilter::isActive() const
{
    // `label` is left out because it is only a caption. An `eventIDs` set that is present but
    // empty does count, and matches() then rejects every event.
    return !text.empty() || !categories.empty() || !types.empty() || result != ResultFilter::all || user
        || pid || processID || untrustedOnly || eventIDs || start || end;
}

bool EventFilter::matches(
    const ESEvent& event, const ProcessIDMap& processIDs, const UserResolver& users) const
{
    // Prepares the query anew on each call. Loops over many events should use the other overload,
    // as FilterPass::run does.
    return matches(event, processIDs, TextQuery(text), users);
}

bool EventFilter::matches(const ESEvent& event, const ProcessIDMap& processIDs, const TextQuery& query,
    const UserResolver& users) const
{
    if (eventIDs && !eventIDs->contains(event.id))
        return false;
    // An event without an outcome counts as a success, so it passes the success filter and fails
    // the failure filter.
    if (result == ResultFilter::success && !event.success.value_or(true))
        return false;
    if (result == ResultFilter::failure && event.success.value_or(true))
        return false;
    if (!categories.empty() && !categories.contains(event.category()))
        return false;
    if (!types.empty() && !types.contains(event.type))
        return false;
    // A pid may belong to the acting process or to the target, whatever the event type. The
    // process filter below accepts a target only for "exec".
    if (pid && event.process->pid != *pid && !(event.target && event.target->pid == *pid))
        return false;
    if (processID) {
        auto nodeOf = [&](const ESProcessInfo& process) -> std::optional<ProcessNodeID> {
            // The key includes the pid version, so a later process that reuses the pid is not
            // confused with this one. A process missing from the map gives nullopt, which never
            // equals the wanted node.
            auto it = processIDs.find(ProcessKey{process.pid, process.pidversion});
            return it == processIDs.end() ? std::nullopt : std::optional(it->second);
        };
        // An exec is listed under the image that called it and the one it started.
        const bool byProcess = nodeOf(event.process) == processID;
        const bool byTarget = event.type == "exec" && event.target && nodeOf(*event.target) == processID;
        if (!byProcess && !byTarget)
            return false;
    }
    if (user && event.process->auid != *user && event.process->euid != *user && event.process->ruid != *user)
        return false;
    if (untrustedOnly) {
        // An exec is judged by the image it starts, not by its caller.
        const ESProcessInfo& subject = event.type == "exec" && event.target ? *event.target : *event.process;
        if (!isUntrusted(subject.signer()))
            return false;
    }
    // Both ends are inclusive: an event exactly at `start` or `end` passes.
    if (start && event.time < *start)
        return false;
    if (end && event.time > *end)
        return false;
    if (!text.empty() && !event.matches(query, users))
        return false;
    return true;
}
