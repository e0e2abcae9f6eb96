#pragma once

#include "Model/ESEvent.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

enum class ResultFilter { all, success, failure };

inline constexpr std::array<ResultFilter, 3> kAllResultFilters = {
    ResultFilter::all,
    ResultFilter::success,
    ResultFilter::failure,
};

std::string_view rawValue(ResultFilter filter);
std::optional<ResultFilter> resultFilterFromRaw(std::string_view raw);

// The criteria that decide which events the events screen lists. A plain
// value, copied freely between the GUI thread and filter jobs.
struct EventFilter {
    std::string text;
    std::set<ESCategory> categories;
    std::set<std::string, std::less<>> types;
    ResultFilter result = ResultFilter::all;
    std::optional<std::uint32_t> user;
    std::optional<std::int32_t> pid;
    std::optional<ProcessNodeID> processID;
    bool untrustedOnly = false;
    std::optional<std::unordered_set<EventID>> eventIDs;
    std::optional<TimePoint> start;
    std::optional<TimePoint> end;
    std::optional<std::string> label; // caption of a drill-down; never affects matching

    bool operator==(const EventFilter&) const = default;

    bool isActive() const;
    // Cheap tests first; the signer and the free-text search come last.
    // The text search names users with `users`.
    bool matches(const ESEvent& event, const ProcessIDMap& processIDs, const UserResolver& users) const;
    // The same with the text query prepared once for many events.
    bool matches(const ESEvent& event, const ProcessIDMap& processIDs, const TextQuery& query,
        const UserResolver& users) const;
};
