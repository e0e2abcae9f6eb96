#pragma once

#include "Model/ESEvent.h"
#include "Model/Ids.h"
#include "Model/SharedBytes.h"
#include "Model/Time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TextInterner;
class UserResolver;
// The JSON views are only named here: simdjson's header is large, and only the
// reader's own files, which include "ES/JSONValue.h", need it.
class JSONObject;
class JSONValue;

// One problem met while reading a capture, at a byte offset of the given buffer.
struct ParseIssue {
    std::int64_t offset = 0;
    std::string message;

    bool operator==(const ParseIssue&) const = default;
};

// Reads eslogger JSON output into events. Stateless: every function may be
// called from any thread at once. Nothing here throws on capture content.
namespace ESParser {

struct Result {
    std::vector<ESEvent> events; // in input order
    // The first kMaxIssues issues, then the truncation of a file's last
    // object when there is one (it is never left out).
    std::vector<ParseIssue> issues;
    // Issues met beyond the cap and not kept in `issues`.
    std::int64_t issuesLeftOut = 0;
    // Every issue met, kept or not.
    std::int64_t issueCount() const { return static_cast<std::int64_t>(issues.size()) + issuesLeftOut; }
    // Leading bytes of the buffer the caller may drop; a stream reader keeps
    // the rest and puts it before the next chunk.
    std::int64_t bytesConsumed = 0;
    // How many objects were framed, decodable or not. Object k of the call
    // got the id firstID + k, so callers advance their next id by this count.
    std::int64_t objectCount = 0;
    // Objects that could not be read for want of memory, not for their
    // content (each with the issue outOfMemoryMessage, while the cap
    // allows): what is missing is no fault of the capture.
    std::int64_t outOfMemory = 0;
    // Where those objects stand, [begin, end) in input order.
    std::vector<std::pair<std::size_t, std::size_t>> lostToMemory;
    std::set<std::int64_t> schemaVersions;
    std::set<std::int64_t> messageVersions;
};

// Frames the top-level objects of `data` (newline-delimited, concatenated or
// inside a top-level array), decodes them in parallel chunks on up to
// `workers` threads (0: one per core) and joins them in input order. The
// result does not depend on `workers`. Each event's `raw` is a slice of `data`.
// The uids that bodies carry are named by `users`. The events' texts are
// interned in `texts` when given, so that they share the texts of the
// events of earlier calls (a stream read in pieces), else in an interner of
// this call's own.
Result parse(const SharedBytes& data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers = 0, TextInterner* texts = nullptr);
// The same over a copy of `data` made once.
Result parse(std::string_view data, SourceID source, EventID firstID, bool isStream,
    const UserResolver& users, unsigned workers = 0, TextInterner* texts = nullptr);

// The framing scan alone: the byte range of every top-level object, how many
// leading bytes the caller may drop, and the first kMaxIssues framing issues
// in scan order, followed by the truncation of a file's last object even
// past the cap.
struct Framing {
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // [begin, end)
    std::int64_t consumed = 0;
    std::vector<ParseIssue> issues;
    std::int64_t issuesLeftOut = 0; // framing issues beyond the cap, not kept
};
// Buffers larger than `chunkBytes` are scanned in chunks of about that size
// on up to `workers` threads; the result does not depend on either.
inline constexpr std::size_t kFramingChunk = std::size_t{4} << 20;
Framing frame(
    std::string_view data, bool isStream, unsigned workers = 1, std::size_t chunkBytes = kFramingChunk);

// The issue cap, framing issues included: the first this many issues of a
// call are kept (framing issues first, in scan order, then per-object ones in
// object order) and the rest are counted in `issuesLeftOut`. A file's
// truncated last object is reported even past the cap.
inline constexpr std::size_t kMaxIssues = 500;

// "not enough memory to read the event at byte 1234": the issue of an
// object that could not be parsed or decoded for want of memory.
std::string outOfMemoryMessage(std::int64_t offset);

// One parsed top-level object into an event; absent when it has no "event"
// object holding an object member (the only way it fails).
std::optional<ESEvent> decode(
    const JSONObject& object, SharedBytes raw, EventID id, SourceID source, const UserResolver& users);
// The same, filling `event` (which must be default-constructed) in place.
// `issue`, when given, is set to what the user should hear about an event
// that was kept with a fallback value (kTimeOutOfRange), or to "".
bool decodeInto(ESEvent& event, const JSONObject& object, SharedBytes raw, EventID id, SourceID source,
    const UserResolver& users, std::string_view* issue = nullptr);

// The issue of an event whose time reads as a date beyond the ~292 years
// around 1970 that a TimePoint holds: the event stays, at the epoch.
inline constexpr std::string_view kTimeOutOfRange = "Time out of range (read as 1970-01-01)";

// An eslogger process object; absent only when `object` is absent.
std::optional<ESProcessInfo> process(const std::optional<JSONObject>& object);

// "2024-05-01T10:20:30.123456789Z", "…+02:00", "… 10:20:30" (UTC without a zone).
std::optional<TimePoint> parseTime(std::string_view text);

// A path out of the forms eslogger uses for files: a string, or an object
// with "path", "file_path" or a nested "file" member.
std::optional<std::string> file(const std::optional<JSONValue>& value);
std::optional<std::string> file(const JSONObject& object);

// Fills the type-specific fields of `event` from its body object. Types
// without a decoder of their own are decoded generically.
void decodeBody(ESEvent& event, const JSONObject& body, const UserResolver& users);

// Pretty-printed JSON with sorted keys; the bytes as text (invalid UTF-8
// replaced by U+FFFD) when they are not a JSON object or array.
std::string prettyJSON(std::string_view raw);

// Enumeration names indexed by the number eslogger writes.
inline constexpr std::array<std::string_view, 3> getTaskTypes
    = {"task_for_pid", "expose_task", "identity_token"};
inline constexpr std::array<std::string_view, 5> btmItemTypes
    = {"user item", "app", "login item", "launch agent", "launch daemon"};
inline constexpr std::array<std::string_view, 4> authTypes
    = {"password (Open Directory)", "Touch ID", "token", "auto-unlock"};
inline constexpr std::array<std::string_view, 10> sshResults = {
    "exceeded max tries",
    "root denied",
    "success",
    "failed (none)",
    "failed (password)",
    "failed (keyboard-interactive)",
    "failed (public key)",
    "failed (host-based)",
    "failed (GSSAPI)",
    "invalid user",
};
inline constexpr std::array<std::string_view, 4> tccUpdateTypes = {"unknown", "create", "modify", "delete"};
inline constexpr std::array<std::string_view, 7> tccRights = {
    "denied",
    "unknown",
    "allowed",
    "limited",
    "add/modify added",
    "session pid",
    "learn more",
};
inline constexpr std::array<std::string_view, 14> tccReasons = {
    "none",
    "error",
    "user consent",
    "user set",
    "system set",
    "service policy",
    "MDM policy",
    "service override policy",
    "missing usage string",
    "prompt timeout",
    "preflight unknown",
    "entitled",
    "app type policy",
    "prompt cancel",
};
inline constexpr std::array<std::string_view, 4> tccIdentityTypes
    = {"bundle id", "executable path", "policy id", "file provider domain"};
inline constexpr std::array<std::string_view, 2> profileSources = {"managed", "install"};
inline constexpr std::array<std::string_view, 3> suspendTypes = {"suspend", "resume", "shutdown sockets"};
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 8> xpcDomains = {{
    {1, "system"},
    {2, "user"},
    {3, "user login"},
    {4, "session"},
    {5, "pid"},
    {6, "manager"},
    {7, "port"},
    {8, "gui"},
}};

// "—" when absent, the table's entry when in range, else the decimal number.
std::string name(std::span<const std::string_view> table, std::optional<std::int64_t> value);
// The xpcDomains entry of the number; absent when absent or not in the map.
std::optional<std::string_view> xpcDomain(std::optional<std::int64_t> value);

// "exit 1", "killed by SIGSEGV (core dumped)", "stopped".
std::string waitStatus(std::int64_t status);
// "read, create" for open flags; "0x%x" when no named bit is set.
std::string fflagDescription(std::int64_t flags);
// "r-x" for 5.
std::string protDescription(std::int64_t prot);

// The target path of a create or rename destination map.
std::optional<std::string> destination(const std::optional<JSONObject>& map);
// dir + "/" + name, without doubling a trailing slash.
std::optional<std::string> join(std::optional<std::string_view> dir, std::optional<std::string_view> name);
// A number, or a map's "uid", as unsigned 32-bit.
std::optional<std::uint32_t> uid(const std::optional<JSONValue>& value);
// A non-empty name unchanged, else the uid's user name or "uid <n>".
std::optional<std::string> describeUser(
    std::optional<std::string_view> name, std::optional<std::uint32_t> uid, const UserResolver& users);

} // namespace ESParser
