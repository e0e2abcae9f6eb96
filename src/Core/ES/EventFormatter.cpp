/*
 * Renders one event as text by appending to a single string, in a fixed order from the time and
 * outcome down to the detail. Each section after the first line writes its own leading newline, so
 * a section that is absent leaves no blank line behind. Keys of the event's rows pass through a
 * lower-casing helper on the way, while values are copied unchanged.
 */
#include "ES/EventFormatter.h"

#include "ES/UserResolver.h"

#include <fmt/format.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace EventFormatter {

namespace {

// Row labels are ASCII except for the raw keys of generically decoded types,
// which go through ICU's root-locale lower-casing.
void appendLowercased(std::string& out, std::string_view text)
{
    // A byte with its high bit set belongs to a multi-byte UTF-8 sequence, so a single one sends
    // the whole text to ICU; plain ASCII skips the conversion to UTF-16 and back.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char byte) { return (byte & 0x80) == 0; });
    if (ascii) {
        for (char byte : text)
            out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
        return;
    }
    // StringPiece takes a 32-bit length, hence the clamp. The root locale keeps the result
    // independent of the machine's language: under Turkish rules "I" would become a dotless i.
    // toUTF8String appends, so what `out` already holds stays.
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(
            text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
}

} // namespace

std::string text(const ESEvent& event, const UserResolver& users)
{
    std::string out = formatISO8601Millis(event.time, false);
    out += ' ';
    out += event.type;
    // An event without an outcome gets neither word; the failure reason is looked at only on the
    // failed branch.
    if (event.success) {
        if (*event.success) {
            out += " success";
        } else {
            out += " FAILED";
            if (event.failureReason)
                out += fmt::format(" ({})", *event.failureReason);
        }
    }

    const ESProcessInfo& process = event.process;
    out += fmt::format("\nprocess: {} pid={} ppid={} euid={}({}) signer={}", process.path, process.pidText(),
        process.ppid, process.euid, users.shortName(process.euid), process.signerDescription());
    if (process.signingID)
        out += fmt::format(" id={}", *process.signingID);

    if (event.target)
        out += fmt::format("\ntarget: {} pid={} signer={}", event.target->path, event.target->pidText(),
            event.target->signerDescription());
    if (event.instigator)
        out += fmt::format("\ninstigator: {} pid={}", event.instigator->path, event.instigator->pidText());

    if (!event.args.empty()) {
        out += "\nargs:";
        for (const auto& arg : event.args) {
            out += ' ';
            out += arg;
        }
    }
    // A path equal to the target's is skipped because the target line already shows it.
    for (const auto& path : event.paths) {
        if (event.target && path == event.target->path)
            continue;
        out += "\npath: ";
        out += path;
    }
    for (const auto& row : event.fields) {
        out += '\n';
        appendLowercased(out, row.key);
        out += ": ";
        out += row.value;
    }
    // The detail is printed only when it adds something: not beside arguments, and not when it
    // repeats the first path. With paths {"/tmp/a"} and detail "/tmp/a" only the path line
    // appears. Later paths are not compared.
    if (event.args.empty() && !event.detail.empty()
        && (event.paths.empty() || event.paths.front() != event.detail)) {
        out += "\ndetail: ";
        out += event.detail;
    }
    return out;
}

} // namespace EventFormatter
