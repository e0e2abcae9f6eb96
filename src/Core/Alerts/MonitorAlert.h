#pragma once

#include "Analysis/Finding.h"
#include "Model/Time.h"
#include "Model/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One stored alert of the background monitor: a new finding of the live
// analysis, or an event of the monitor itself. Only `acknowledged` changes
// after creation.
struct MonitorAlert {
    enum class Kind { finding, monitor };

    Uuid id;
    Kind kind = Kind::finding;
    std::string key; // de-duplication key
    TimePoint eventTime{}; // of the finding; of creation for kind monitor
    TimePoint raisedAt{};
    std::int64_t severityRaw = 0;
    std::string rule;
    std::string category; // tactic name, or "Monitor"
    std::optional<std::string> technique;
    std::string summary;
    std::string explanation;
    std::string user; // "—" when there is none
    std::optional<std::string> process;
    std::vector<std::string> evidence; // up to five event texts
    bool acknowledged = false;

    // Out-of-range raw values, negative ones included, read as high.
    Severity severity() const;

    bool operator==(const MonitorAlert&) const = default;
};

std::string_view kindName(MonitorAlert::Kind kind);
std::optional<MonitorAlert::Kind> kindFromName(std::string_view name);

template <> struct std::hash<MonitorAlert> {
    std::size_t operator()(const MonitorAlert& alert) const noexcept;
};

// The JSON form of alerts and the alerts file. Nothing here throws.
namespace AlertsFile {

// "2026-03-01T14:05:09Z": UTC, parts of a second dropped.
std::string formatDate(TimePoint time);
// The internet date-time form with whole seconds, "Z" or a "±hh:mm" offset;
// nothing for any other text (parts of a second included).
std::optional<TimePoint> parseDate(std::string_view text);

// Declared: the keys in the record's order (the alerts file). Sorted: by
// name, as the history export writes them. `decode` reads both.
enum class KeyOrder { declared, sorted };

// A pretty-printed JSON array of the alerts, in the order given. Invalid
// UTF-8 in a text is written as U+FFFD rather than failing.
std::string encode(std::span<const MonitorAlert> alerts, KeyOrder order = KeyOrder::declared);
// The alerts of a JSON array, or nothing when any part of it is not a valid
// alert (`error` then says what).
std::optional<std::vector<MonitorAlert>> decode(std::string_view json, std::string* error = nullptr);

struct ReadResult {
    enum class Status {
        loaded, // `alerts` holds the file's content
        missing, // no file: a fresh start
        unreadable, // there, but it cannot be read (a folder, no permission, an I/O error)
        undecodable, // read, but it is not an alerts file
    };
    Status status = Status::missing;
    std::vector<MonitorAlert> alerts;
    std::string error;
    // Unreadable because the path names a folder, a FIFO or a device.
    bool notRegular = false;
};
// Opens without blocking: a FIFO or a device at the path is refused, not read.
ReadResult read(const std::string& path);

// Creates the missing folders, then replaces the file atomically; the file
// is 0600 from the moment it exists. Returns the reason on failure.
std::optional<std::string> write(const std::string& path, std::span<const MonitorAlert> alerts);

// Renames the file to `path` + ".unreadable-" + the UTC stamp of `now`
// ("20260301T140509Z"), never over an existing file, so an unusable file is
// kept for the user instead of being overwritten. Returns the new path, or
// nothing with the reason in `error` (empty when the file had gone already).
std::optional<std::string> setAside(const std::string& path, TimePoint now, std::string* error);

} // namespace AlertsFile
