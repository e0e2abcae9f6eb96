#pragma once

#include "Model/ESEvent.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

class UserResolver;

namespace Exporter {

enum class Format { csv, json, jsonLines };

std::string_view suggestedFileName(Format format);

// The exported bytes of the events, in the order given; user names from
// `users`. Absent when an event's raw JSON is needed and gone (its file
// changed on disk), with RawJSON's reason in `error`.
std::optional<std::string> eventsText(std::span<const ESEvent* const> events, Format format,
    const UserResolver& users, std::string* error = nullptr);

// Writes the events to `path` atomically; an error text on failure.
std::optional<std::string> exportEvents(std::span<const ESEvent* const> events, Format format,
    const std::string& path, const UserResolver& users);

// One CSV cell with the spreadsheet-formula guard and quoting applied.
std::string csvCell(std::string_view text);

} // namespace Exporter
