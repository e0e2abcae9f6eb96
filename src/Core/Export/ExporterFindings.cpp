#include "Export/ExporterFindings.h"

#include "Model/VisibleText.h"
#include "Support/AtomicFile.h"

#include <algorithm>
#include <vector>

namespace {

constexpr Severity kReportOrder[]
    = {Severity::critical, Severity::high, Severity::medium, Severity::low, Severity::info};

// Capture text as the screens show it: a report is read in Markdown viewers
// and in terminals, which would obey a U+202E (a "\u202Egnp.exe" reading as
// "exe.png"), hide a zero-width character or run an ESC sequence. Every
// hidden character becomes its visible escape; line breaks become blanks
// first (they would end the table row or the sources line), tabs stay.
std::string visibleText(std::string_view text)
{
    std::string flat(text);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return VisibleText::escaped(flat, VisibleText::Lines::keep);
}

// Text inside a backtick code span. A backtick would close the span early.
// In a table the row is cut into cells before code spans are seen, so a pipe
// is escaped there, and a run of backslashes just before it is doubled (it
// would otherwise escape the escape and free the pipe). Markup needs nothing
// more: a code span shows it as text.
std::string codeSpanText(std::string_view captured, bool inTable)
{
    const std::string text = visibleText(captured);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t backslashes = 0; // the run just written
    for (char c : text) {
        if (inTable && c == '|') {
            out.append(backslashes, '\\');
            out += "\\|";
        } else if (c == '`') {
            out += '\'';
        } else {
            out += c;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return out;
}

} // namespace

std::string Exporter::markdownCell(std::string_view captured)
{
    const std::string text = visibleText(captured);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '|':
            out += "\\|";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Exporter::findingsReport(
    std::span<const Finding> findings, const ReportContext& context, const DateFormatter& formatDate)
{
    std::string text = "# Quessabrin findings report\n\n";
    text += "Generated " + formatDate(context.generated) + "\n\n";

    text += "Sources: ";
    bool firstSource = true;
    for (const CaptureSource& source : context.sources) {
        if (!firstSource)
            text += ", ";
        firstSource = false;
        text += '`';
        text += codeSpanText(source.name, false);
        text += "` (";
        text += std::to_string(source.eventCount);
        text += " events)";
    }
    text += "\n\n";

    if (context.first && context.last)
        text += "Time span: " + formatDate(*context.first) + " \u2192 " + formatDate(*context.last) + "\n\n";

    text += "| Severity | Count |\n|---|---|\n";
    for (Severity severity : kReportOrder) {
        const auto count = std::count_if(findings.begin(), findings.end(),
            [severity](const Finding& finding) { return finding.severity == severity; });
        if (count > 0) {
            text += "| ";
            text += label(severity);
            text += " | " + std::to_string(count) + " |\n";
        }
    }

    text += "\n## Timeline\n\n| Time | Severity | Rule | ATT&CK | User | Process | Summary |\n"
            "|---|---|---|---|---|---|---|\n";
    std::vector<const Finding*> ordered;
    ordered.reserve(findings.size());
    for (const Finding& finding : findings)
        ordered.push_back(&finding);
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const Finding* a, const Finding* b) { return a->time < b->time; });
    for (const Finding* finding : ordered) {
        text += "| " + markdownCell(formatDate(finding->time));
        text += " | ";
        text += label(finding->severity);
        text += " | " + markdownCell(finding->rule);
        text += " | " + markdownCell(finding->technique.value_or(""));
        text += " | " + markdownCell(finding->user);
        text += " | " + markdownCell(finding->process);
        text += " | `" + codeSpanText(finding->summary, true) + "` |\n";
    }
    return text;
}

std::optional<std::string> Exporter::exportFindings(std::span<const Finding> findings,
    const ReportContext& context, const DateFormatter& formatDate, const std::string& path)
{
    return AtomicFile::write(path, findingsReport(findings, context, formatDate));
}
