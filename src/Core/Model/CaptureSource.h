#pragma once

#include "ES/ESParser.h"
#include "Model/ESEvent.h"
#include "Model/Ids.h"
#include "Model/Time.h"
#include "Support/FileStamp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The record of one loaded capture. The store makes it once, when the capture
// has been parsed, and never changes it while it is in its list.
struct CaptureSource {
    // Where the capture came from; the raw value is shown to the user.
    enum class Kind { file, sample, live };

    SourceID id{};
    std::string name; // file name, "Sample incident.json" or "Live capture 14:05"
    std::optional<std::string> path; // only for files
    Kind kind = Kind::file;
    std::int64_t bytes = 0; // size of the parsed data
    std::int64_t eventCount = 0;
    std::optional<TimePoint> first; // absent when there are no events
    std::optional<TimePoint> last;
    std::vector<ParseIssue> issues; // in the parser's order
    std::int64_t issuesLeftOut = 0; // met past the parser's cap, not in `issues`

    // Every issue the parser met, kept or not.
    std::int64_t issueCount() const { return static_cast<std::int64_t>(issues.size()) + issuesLeftOut; }
    std::vector<std::int64_t> schemaVersions; // distinct, ascending
    std::vector<std::int64_t> messageVersions; // distinct, ascending
    // Of a file: the file as it was when its read began, to tell whether it
    // has changed on disk since.
    std::optional<FileStamp> opened;

    bool operator==(const CaptureSource&) const = default;
};

inline constexpr std::array<CaptureSource::Kind, 3> kAllCaptureKinds = {
    CaptureSource::Kind::file,
    CaptureSource::Kind::sample,
    CaptureSource::Kind::live,
};

// "File", "Sample", "Live capture".
std::string_view rawValue(CaptureSource::Kind kind);
// Exact, case-sensitive match of a raw value.
std::optional<CaptureSource::Kind> captureKindFromRaw(std::string_view raw);

// "offset 0x0000001a  " then the message: at least eight lowercase hex
// digits, more for offsets past 4 GiB (never cut to 32 bits).
std::string issueLine(const ParseIssue& issue);

// The ids of `source`'s events in the order of `events`, in one pass that
// reads only the pointers' id and source fields.
std::vector<EventID> eventIDsOfSource(std::span<const ESEvent* const> events, SourceID source);
