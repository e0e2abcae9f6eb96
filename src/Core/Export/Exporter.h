#pragma once

#include "Model/ESEvent.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class UserResolver;

namespace Exporter {

enum class Format { csv, json, jsonLines };

std::string_view suggestedFileName(Format format);

// Shared by an export on a worker and the thread that watches it: how many
// events are written so far, and the request to stop.
struct Progress {
    std::atomic<std::int64_t> written{0};
    std::atomic<bool> cancel{false};
};

// The exported bytes of the events, in the order given; user names from
// `users`. Absent when an event's raw JSON is needed and gone (its file
// changed on disk), with RawJSON's reason in `error`.
std::optional<std::string> eventsText(std::span<const ESEvent* const> events, Format format,
    const UserResolver& users, std::string* error = nullptr);

// Writes the events to `path` atomically, a few megabytes at a time, so that
// the text is never held whole; an error text on failure ("Couldn't export
// <file name>: <reason>" when an event's raw JSON is gone). With `progress`,
// counts the events written and checks for a cancel between writes: a
// cancelled export removes what it wrote and returns kCancelled.
std::optional<std::string> exportEvents(std::span<const ESEvent* const> events, Format format,
    const std::string& path, const UserResolver& users, Progress* progress = nullptr);
inline constexpr std::string_view kCancelled = "The export was cancelled.";

// One CSV cell with the spreadsheet-formula guard and quoting applied.
std::string csvCell(std::string_view text);

} // namespace Exporter
