#include "Analysis/CLIAnalysis.h"

#include "Analysis/CaptureAnalysis.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Model/Graphemes.h"
#include "Model/JSONString.h"
#include "Model/VisibleText.h"
#include "Sample/SampleIncident.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"
#include "Support/SplitMix64.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSummaryGraphemes = 110;

std::string versionList(const std::set<std::int64_t>& versions)
{
    return fmt::format("[{}]", fmt::join(versions, ", "));
}

// The report's last step: everything written must have reached its file.
// stdio may hold the text until the flush, so the flush decides; a failure
// is said on `err` and the status becomes 1.
int finishReport(int status, std::FILE* out, std::FILE* err, bool written)
{
    int error = written ? 0 : errno;
    if (error == 0 && std::fflush(out) != 0)
        error = errno;
    if (error == 0 && std::ferror(out))
        error = EIO;
    if (error == 0)
        return status;
    fmt::print(err, "cannot write the report: {}\n", std::strerror(error));
    std::fflush(err);
    return 1;
}

// The whole of `bytes` into an existing pipe or device.
std::optional<std::string> writeInPlace(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return AtomicFile::failureMessage(path, errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return AtomicFile::failureMessage(path, error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0)
        return AtomicFile::failureMessage(path, errno);
    return std::nullopt;
}

} // namespace

int CLIAnalysis::run(const std::string& argument, UserResolver& users, std::FILE* out, std::FILE* err,
    Ending ending, const ReadLimit& readLimit)
{
    // Nothing thrown ends the process with an abort: running out of memory
    // anywhere in the read, the parse (whose workers hand their exceptions
    // back to this thread) or the analysis is said on `err`, status 1.
    try {
        return analyse(argument, users, out, err, ending, readLimit);
    } catch (const std::bad_alloc&) {
        fmt::print(err, "{}\n", notEnoughMemoryMessage(VisibleText::escaped(argument), 0, readLimit));
    } catch (const std::exception& error) {
        fmt::print(err, "cannot analyse {}: {}\n", VisibleText::escaped(argument),
            VisibleText::escaped(error.what()));
    }
    std::fflush(err);
    return 1;
}

int CLIAnalysis::analyse(const std::string& argument, UserResolver& users, std::FILE* out, std::FILE* err,
    Ending ending, const ReadLimit& readLimit)
{
    if (argument == "--stream-test") {
        const int status = streamTest(users, out);
        return finishReport(status, out, err, true);
    }

    // A path is named by whoever made the file: a terminal would obey its
    // bidi overrides and escape sequences, so every line shows it escaped.
    const std::string shown = VisibleText::escaped(argument);
    SharedBytes bytes;
    if (argument == "-") {
        for (const SampleIncident::Account& account : SampleIncident::kAccounts)
            users.setUserName(account.uid, std::string(account.name));
        bytes = SharedBytes(SampleIncident::generate());
    } else {
        ReadError error;
        auto read = readFileBytes(argument, &error, readLimit);
        if (!read) {
            // The limit is named; other failures keep the short line.
            if (error.needed > 0)
                fmt::print(err, "{}\n", notEnoughMemoryMessage(shown, error.needed, readLimit));
            else if (error.overLimit)
                fmt::print(err, "cannot read {}: {}\n", shown, error.reason);
            else
                fmt::print(err, "cannot read {}\n", shown);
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
        result.events.size(), result.issueCount(), parseTime.count());
    for (std::size_t i = 0; i < std::min<std::size_t>(5, result.issues.size()); ++i)
        report += fmt::format(
            "  issue @{}: {}\n", result.issues[i].offset, VisibleText::escaped(result.issues[i].message));
    report += fmt::format("schema versions: {}  message versions: {}\n", versionList(result.schemaVersions),
        versionList(result.messageVersions));
    report += fmt::format("processes: {}  roots: {}  execs: {}  untrusted execs: {}\n",
        analysis.processes.size(), analysis.processTree.roots.size(), stats.execCount, stats.untrustedExecs);
    report += "types: ";
    for (std::size_t i = 0; i < stats.topTypes.size(); ++i)
        report += fmt::format("{}{}={}", i > 0 ? " " : "", VisibleText::escaped(stats.topTypes[i].key),
            stats.topTypes[i].count);
    report += '\n';
    report += fmt::format("findings: {}\n", analysis.findings.size());
    // Capture texts as the screens show them: a terminal would obey a bidi
    // override, a BEL or an ESC sequence written raw.
    for (const Finding& finding : analysis.findings) {
        report += fmt::format("  [{:<8}] {} \u2014 {} ({})\n", label(finding.severity),
            VisibleText::escaped(finding.rule),
            VisibleText::escaped(prefixGraphemes(finding.summary, kSummaryGraphemes)),
            VisibleText::escaped(finding.process));
    }
    const bool written = std::fwrite(report.data(), 1, report.size(), out) == report.size();
    // Events lost to memory make the report incomplete: said, and a failure.
    if (result.outOfMemory > 0)
        fmt::print(err, "{}\n", notEnoughMemoryMessage(shown, 0, readLimit));
    const int status = finishReport(result.outOfMemory > 0 ? 1 : 0, out, err, written);
    if (ending == Ending::exitProcess) {
        std::fflush(err);
        std::_Exit(status);
    }
    return status;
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
                messages += std::string(i > 0 ? ", " : "") + jsonString(result.issues[i].message);
            fmt::print(out, "issues: [{}]\n", messages);
        }
        total += static_cast<std::int64_t>(result.events.size());
    }
    fmt::print(out, "stream test: {} of {} events, {} bytes left over\n", total, expected, buffer.size());

    // A reader that decodes nothing, or trips over a chunk boundary, must not pass.
    if (expected == 0 || anyIssue || total != expected)
        return 1;
    const bool onlyBlanks
        = std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == ' ' || c == '\n'; });
    return onlyBlanks ? 0 : 1;
}

int CLIAnalysis::writeSample(const std::string& path, std::FILE* err)
{
    const std::string sample = SampleIncident::generate();
    // A pipe or a device (/dev/stdout, a FIFO) is written in place; a regular
    // file, or a new one, atomically, so a failure leaves the old file whole.
    // A symbolic link keeps pointing at the file it names, as for every write.
    struct stat info { };
    std::optional<std::string> error;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        error = writeInPlace(path, sample);
    else
        error = AtomicFile::write(path, sample);
    if (!error)
        return 0;
    fmt::print(err, "{}\n", *error);
    std::fflush(err);
    return 1;
}
