#pragma once

#include "Model/Ids.h"
#include "Model/Time.h"
#include "Model/Uuid.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ordered by raw value, so severities compare with < and >=.
enum class Severity : int { info = 0, low = 1, medium = 2, high = 3, critical = 4 };

inline constexpr std::array<Severity, 5> kAllSeverities = {
    Severity::info,
    Severity::low,
    Severity::medium,
    Severity::high,
    Severity::critical,
};

constexpr int raw(Severity severity)
{
    return static_cast<int>(severity);
}

// "Info", "Low", "Medium", "High", "Critical".
constexpr std::string_view label(Severity severity)
{
    constexpr std::array<std::string_view, 5> labels = {"Info", "Low", "Medium", "High", "Critical"};
    return labels[static_cast<std::size_t>(raw(severity))];
}

constexpr std::optional<Severity> severityFromRaw(int value)
{
    if (value < 0 || value > 4)
        return std::nullopt;
    return static_cast<Severity>(value);
}

// One detection result.
struct Finding {
    Uuid id; // derived from rule, time and event ids: stable across passes
    std::string rule; // e.g. "Password brute force"
    std::string category; // ATT&CK tactic
    Severity severity = Severity::info;
    std::optional<std::string> technique; // e.g. "T1543.004"; absent for XProtect
    TimePoint time{}; // of the triggering event
    std::string summary;
    std::string explanation;
    std::vector<EventID> eventIDs; // never empty
    std::string user;
    std::string process; // "name (pid)" of the acting process

    // The sort key of severity columns: 0 (info) to 4 (critical).
    int severityRank() const { return raw(severity); }
};
