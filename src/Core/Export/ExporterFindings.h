#pragma once

#include "Analysis/Finding.h"
#include "Model/CaptureSource.h"
#include "Model/Time.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Exporter {

// Turns a point in time into the text the report shows (the UI passes the
// user's medium date and time style; tests pass a fixed one).
using DateFormatter = std::function<std::string(TimePoint)>;

// What the findings report covers besides the findings themselves.
struct ReportContext {
    std::span<const CaptureSource> sources; // name and event count, in loading order
    std::optional<TimePoint> first; // the statistics' time span; no line without both
    std::optional<TimePoint> last;
    TimePoint generated{}; // when the report is made
};

inline constexpr std::string_view kFindingsFileName = "es-findings.md";

// One Markdown table cell that stays text in every renderer: "|" and "\"
// escaped with a backslash, "<", ">" and "&" written as entities, line
// breaks turned into blanks.
std::string markdownCell(std::string_view text);

// The Markdown report: title, generated line, sources, time span, count per
// severity and a timeline of every finding (stable by time).
std::string findingsReport(
    std::span<const Finding> findings, const ReportContext& context, const DateFormatter& formatDate);

// Writes the report to `path` atomically; an error text on failure.
std::optional<std::string> exportFindings(std::span<const Finding> findings, const ReportContext& context,
    const DateFormatter& formatDate, const std::string& path);

} // namespace Exporter
