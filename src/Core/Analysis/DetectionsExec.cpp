#include "Analysis/DetectionPass.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace Detections::detail {

namespace {

constexpr std::string_view kWhyLocation
    = "Legitimate software rarely runs from world-writable, download or hidden "
      "locations.";
constexpr std::string_view kWhySigner
    = "Code without a Developer ID or Apple signature has no accountable author. "
      "Expected for tools you built yourself; unusual otherwise.";

// args joined by single spaces, else the image path; built in the pass's buffer.
void buildCommandLine(const ESEvent& event, std::string_view imagePath, std::string& out)
{
    out.clear();
    if (event.args.empty()) {
        out.assign(imagePath);
        return;
    }
    for (std::size_t i = 0; i < event.args.size(); ++i) {
        if (i != 0)
            out += ' ';
        out += event.args[i];
    }
}

// The code-directory hash that tells programs apart: eslogger writes forty
// zeros for unsigned code, which every unsigned program shares.
std::optional<std::string_view> distinctCDHash(const ESProcessInfo& image)
{
    if (!image.cdhash)
        return std::nullopt;
    const std::string_view hash = *image.cdhash;
    if (hash.find_first_not_of('0') == std::string_view::npos)
        return std::nullopt;
    return hash;
}

// Whether the event's detail is its args joined by single spaces.
bool detailIsCommandLine(const ESEvent& event)
{
    if (event.args.empty())
        return false;
    std::string_view rest = event.detail;
    for (std::size_t i = 0; i < event.args.size(); ++i) {
        if (i != 0) {
            if (!rest.starts_with(' '))
                return false;
            rest.remove_prefix(1);
        }
        const std::string_view arg = event.args[i];
        if (!rest.starts_with(arg))
            return false;
        rest.remove_prefix(arg.size());
    }
    return rest.empty();
}

} // namespace

void checkExec(Pass& pass, const ESEvent& event)
{
    if (!event.target)
        return;
    const ESProcessInfo& image = *event.target;
    const std::string_view path = image.path;
    const SignerKind signer = image.signer();
    const bool untrusted = isUntrusted(signer);
    // The decoder's detail is this same line for nearly every exec: read it
    // there rather than build a second copy of arguments that may run to
    // hundreds of megabytes.
    std::string_view commandLine = event.detail;
    if (!detailIsCommandLine(event)) {
        buildCommandLine(event, path, pass.commandLine);
        commandLine = pass.commandLine;
    }

    if (auto reason = suspiciousLocation(path)) {
        const std::optional<std::string_view> hidden
            = *reason == "hidden path" ? std::optional<std::string_view>("T1564.001") : std::nullopt;
        pass.add(event, {R::executionFrom, *reason, hidden}, untrusted ? Severity::high : Severity::medium,
            std::string(commandLine), std::string(kWhyLocation));
    } else if (untrusted && !isDeveloperLocation(path)) {
        // One finding per program and title: by code-directory hash, else by path.
        const RuleID rule = signer == SignerKind::unsigned_ ? R::unsignedExec : R::adHocExec;
        if (pass.claim(rule, distinctCDHash(image).value_or(path))) {
            std::string signerLabel;
            lowercaseInto(label(signer), signerLabel);
            pass.add(event, rule, Severity::medium, fmt::format("{} ({})", path, signerLabel),
                std::string(kWhySigner));
        }
    }

    if (!event.dyldEnv.empty()) {
        pass.add(event, R::libraryInjection, Severity::high,
            fmt::format("{}: {}", image.name(), fmt::join(event.dyldEnv, " ")),
            "DYLD_INSERT_LIBRARIES and friends load attacker code into a process at launch.");
    }

    // The set lookup rules out nearly every exec before the 18 substring searches of the parent path.
    if (childInterpreters().contains(image.name()) && isParentApp(event.process->path)) {
        const std::string_view parent = event.process->name();
        pass.add(event, {R::suspiciousChild, parent}, Severity::high,
            fmt::format("{} → {}", parent, commandLine),
            "Browsers, mail clients and documents launching shells or interpreters is a common "
            "initial-access pattern.");
    }

    // A line already in lower case (most are) is matched where it lies.
    std::string_view lowered = commandLine;
    if (std::any_of(commandLine.begin(), commandLine.end(),
            [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; })) {
        lowercaseInto(commandLine, pass.lowered);
        lowered = pass.lowered;
    }
    const std::string_view exe = image.name();
    for (const CommandRule& rule : commandRules()) {
        if (rule.match(exe, lowered))
            pass.add(event, rule.title, rule.category, rule.severity, rule.technique,
                std::string(commandLine), std::string(rule.why));
    }
}

} // namespace Detections::detail
