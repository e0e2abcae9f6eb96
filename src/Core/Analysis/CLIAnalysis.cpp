#include "Analysis/CLIAnalysis.h"

#include "Analysis/CaptureAnalysis.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Model/Graphemes.h"
#include "Sample/SampleIncident.h"
#include "Support/FileBytes.h"
#include "Support/SplitMix64.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSummaryGraphemes = 110;

std::string versionList(const std::set<std::int64_t>& versions)
{
    return fmt::format("[{}]", fmt::join(versions, ", "));
}

// A message in double quotes with the usual escapes.
std::string quotedMessage(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace

int CLIAnalysis::run(
    const std::string& argument, UserResolver& users, std::FILE* out, std::FILE* err, Ending ending)
{
    if (argument == "--stream-test")
        return streamTest(users, out);

    SharedBytes bytes;
    if (argument == "-") {
        for (const SampleIncident::Account& account : SampleIncident::kAccounts)
            users.setUserName(account.uid, std::string(account.name));
        bytes = SharedBytes(SampleIncident::generate());
    } else {
        auto read = readFileBytes(argument);
        if (!read) {
            fmt::print(err, "cannot read {}\n", argument);
            return 1;
        }
        bytes = std::move(*read);
    }

    const auto started = std::chrono::steady_clock::now();
    const ESParser::Result result = ESParser::parse(bytes, SourceID{1}, EventID{1}, false, users);
    const std::chrono::duration<double> parseTime = std::chrono::steady_clock::now() - started;

    // Store order: ids rise with input order, so ties keep it.
    const std::vector<const ESEvent*> sorted = EventOrder::pointers(EventOrder::sortedRun(result.events));
    const CaptureAnalysis analysis = Analysis::analyseAll(sorted, 0, users);
    const CaptureStats& stats = analysis.stats;

    std::string report;
    report += fmt::format("bytes: {}  events: {}  issues: {}  parse: {:.2f}s\n", bytes.size(),
        result.events.size(), result.issues.size(), parseTime.count());
    for (std::size_t i = 0; i < std::min<std::size_t>(5, result.issues.size()); ++i)
        report += fmt::format("  issue @{}: {}\n", result.issues[i].offset, result.issues[i].message);
    report += fmt::format("schema versions: {}  message versions: {}\n", versionList(result.schemaVersions),
        versionList(result.messageVersions));
    report += fmt::format("processes: {}  roots: {}  execs: {}  untrusted execs: {}\n",
        analysis.processes.size(), analysis.roots.size(), stats.execCount, stats.untrustedExecs);
    report += "types: ";
    for (std::size_t i = 0; i < stats.topTypes.size(); ++i)
        report += fmt::format("{}{}={}", i > 0 ? " " : "", stats.topTypes[i].key, stats.topTypes[i].count);
    report += '\n';
    report += fmt::format("findings: {}\n", analysis.findings.size());
    for (const Finding& finding : analysis.findings) {
        report += fmt::format("  [{:<8}] {} \u2014 {} ({})\n", label(finding.severity), finding.rule,
            prefixGraphemes(finding.summary, kSummaryGraphemes), finding.process);
    }
    std::fwrite(report.data(), 1, report.size(), out);
    std::fflush(out);
    if (ending == Ending::exitProcess) {
        std::fflush(err);
        std::_Exit(0);
    }
    return 0;
}

int CLIAnalysis::streamTest(const UserResolver& users, std::FILE* out)
{
    const std::string sample = SampleIncident::generate();
    const auto expected = static_cast<std::int64_t>(
        ESParser::parse(sample, SourceID{1}, EventID{1}, false, users).events.size());

    SplitMix64 random{42};
    std::string buffer;
    std::size_t position = 0;
    std::int64_t total = 0;
    bool anyIssue = false;
    while (position < sample.size()) {
        const std::size_t length
            = std::min<std::size_t>(sample.size() - position, random.next() % 300000 + 1);
        buffer.append(sample, position, length);
        position += length;
        const ESParser::Result result = ESParser::parse(buffer, SourceID{-1}, EventID{total}, true, users);
        if (result.bytesConsumed > 0)
            buffer.erase(0, static_cast<std::size_t>(result.bytesConsumed));
        if (!result.issues.empty()) {
            anyIssue = true;
            std::string messages;
            for (std::size_t i = 0; i < std::min<std::size_t>(3, result.issues.size()); ++i)
                messages += std::string(i > 0 ? ", " : "") + quotedMessage(result.issues[i].message);
            fmt::print(out, "issues: [{}]\n", messages);
        }
        total += static_cast<std::int64_t>(result.events.size());
    }
    fmt::print(out, "stream test: {} of {} events, {} bytes left over\n", total, expected, buffer.size());
    std::fflush(out);

    // A reader that decodes nothing, or trips over a chunk boundary, must not pass.
    if (expected == 0 || anyIssue || total != expected)
        return 1;
    const bool onlyBlanks
        = std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == ' ' || c == '\n'; });
    return onlyBlanks ? 0 : 1;
}

int CLIAnalysis::writeSample(const std::string& path)
{
    const std::string sample = SampleIncident::generate();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return 1;
    std::string_view rest = sample;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ::close(fd);
            return 1;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::close(fd) == 0 ? 0 : 1;
}
