#pragma once

#include "Model/ESEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one way to the bytes of an event's JSON object, which must be exactly
// the bytes the reader read. A capture held in memory keeps them as they
// were; a mapped capture's `raw` is a view of the file, which another program
// may rewrite in place or truncate after it was read (running
// `eslogger … > same.json` again does both). So the bytes of a mapped event
// are copied out of the file and compared with the checksum the reader took
// of the bytes it parsed: the copy is the caller's own, and a change that
// lands after the comparison cannot reach it. A file replaced by another
// (renamed over) or deleted keeps its old bytes under the mapping, so its
// events still read. Any thread.
namespace RawJSON {

// The event's bytes as read: `raw` itself when it is held in memory, else a
// private copy checked against what was read. Absent when the file changed
// on disk so that they are gone, with goneMessage() of the file in `error`.
std::optional<SharedBytes> read(const ESEvent& event, std::string* error = nullptr);

// Appends the event's bytes as read to `text` (read straight into it, no
// copy of their own); false, with `text` as it was and the reason in
// `error`, when they are gone. For gathering many events' bytes.
bool appendTo(std::string& text, const ESEvent& event, std::string* error = nullptr);

// "<name> changed on disk after it was opened; its raw JSON is no longer
// available", the name's hidden characters escaped (VisibleText).
std::string goneMessage(std::string_view fileName);

// What the reader records of a mapped event's bytes in `rawChecksum`.
std::uint64_t checksum(std::string_view bytes);

} // namespace RawJSON
