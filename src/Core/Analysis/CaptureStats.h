#pragma once

#include "ES/ESCatalog.h"
#include "Model/ESEvent.h"
#include "Model/Ids.h"
#include "Model/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class UserResolver;

// The label of a category wherever it is shown: "Process", "File system", …
std::string_view displayName(ESCategory category);

// One row of a ranked list. `key` is the counted value in machine form and
// the row's identity; `label` is what the screens show.
struct CountItem {
    std::string key;
    std::string label;
    std::int64_t count = 0;

    const std::string& id() const { return key; }
    bool operator==(const CountItem&) const = default;
};

// One timeline bucket; a category without events in it has no entry.
struct TimeBucket {
    TimePoint start{};
    std::map<ESCategory, std::int64_t> counts;

    TimePoint id() const { return start; }
    bool operator==(const TimeBucket&) const = default;
};

// The summary of one capture. A default-constructed value is the summary of
// an empty capture.
struct CaptureStats {
    std::int64_t total = 0;
    std::int64_t failures = 0;
    std::optional<TimePoint> first;
    std::optional<TimePoint> last;
    std::int64_t uniqueUsers = 0;
    std::int64_t uniqueProcesses = 0;
    std::int64_t execCount = 0;
    std::int64_t untrustedExecs = 0;
    std::vector<CountItem> topTypes;
    std::map<std::string, std::int64_t, std::less<>> typeCounts;
    std::vector<CountItem> categories;
    std::vector<CountItem> topUsers;
    std::vector<CountItem> topProcesses;
    std::vector<CountItem> topTeams;
    std::vector<CountItem> signers;
    std::vector<CountItem> topWriteDirs;
    std::vector<CountItem> remoteAddresses;
    std::vector<EventID> persistenceEventIDs;
    std::vector<EventID> privacyEventIDs;
    std::vector<TimeBucket> timeline;
    double bucketSize = 3600; // seconds

    bool operator==(const CaptureStats&) const = default;

    // The shortest span the timeline is sized for: a capture of one instant
    // still gets buckets of a second across a minute.
    static constexpr double kMinimumSpan = 60; // seconds

    // One pass over events in ascending time order. Ranked lists order equal
    // counts by key, ascending, so every run gives the same order. A list that
    // is not in time order still gets every count, but an empty timeline.
    // User names come from `resolver`. Pure: may run on any thread, several
    // calls at once.
    static CaptureStats compute(std::span<const ESEvent* const> events, const UserResolver& resolver);

    // The eight file-modifying types whose directories are ranked.
    static const std::unordered_set<std::string_view>& writeTypes();
};
