// Writes a large eslogger capture built from the sample incident: copy k of
// the sample is shifted in time, pids, pid versions and sequence numbers, so
// the analysis sees distinct activity rather than the same events again.
//   make_large_capture <output path> <minimum size in MB>
// Or a capture of <count> events with nothing for the reader to share, the
// costliest kind to hold for its size:
//   make_large_capture --tiny <output path> <count>
//     exits of a thousand processes, ~165 bytes each
//   make_large_capture --paths <output path> <count>
//     opens, every file and program path distinct, ~560 bytes each
//   make_large_capture --chain <output path> <count>
//     the sample's exec, each by a new process
//   make_large_capture --forest <output path> <count>
//     execs of <count> processes under launchd, each started by a process
//     chosen at random among those before it (a tree about 30 deep)
// Or a capture of a few events with huge strings, the costliest kind to parse
// for its size:
//   make_large_capture --strings <output path> <MB>
//     the sample's first exec with two 10 MB arguments, then an exec whose
//     one argument makes up the rest, then five more of the sample's lines
//   make_large_capture --long-args <output path> <MB>
//     the sample's first exec with two arguments of half the size each, then
//     200 of the sample's lines
#include "ES/ESParser.h"
#include "Sample/SampleIncident.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

struct Shift {
    std::int64_t pid;
    std::int64_t sequence;
    std::chrono::nanoseconds time;
};

std::string formatTime(TimePoint time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
        clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

void shift(Json& value, const Shift& by)
{
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (member.is_number_integer()
                && (key == "pid" || key == "ppid" || key == "original_ppid" || key == "group_id"
                    || key == "session_id" || key == "pidversion")) {
                if (member.get<std::int64_t>() > 1) // launchd stays the common root
                    member = member.get<std::int64_t>() + by.pid;
            } else if (member.is_number_unsigned() && (key == "seq_num" || key == "global_seq_num")) {
                member = member.get<std::uint64_t>() + static_cast<std::uint64_t>(by.sequence);
            } else if (member.is_string()
                && (key == "time" || key == "start_time" || key.ends_with("timespec"))) {
                if (auto time = ESParser::parseTime(member.get<std::string>()))
                    member = formatTime(*time + by.time);
            } else {
                shift(member, by);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            shift(element, by);
    }
}

std::vector<Json> sampleLines()
{
    const std::string sample = SampleIncident::generate();
    std::vector<Json> lines;
    std::size_t start = 0;
    while (start < sample.size()) {
        const std::size_t end = sample.find('\n', start);
        lines.push_back(Json::parse(sample.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// One process record of the --forest capture: process `n` (0: launchd).
std::string forestProcess(std::int64_t n, std::int64_t parent, TimePoint start)
{
    // Twenty programs: platform, developer-signed, ad-hoc and unsigned, some as root.
    struct Program {
        const char* path;
        const char* signingID;
        const char* teamID;
        bool platform;
        bool root;
    };
    static const Program kPrograms[] = {
        {"/sbin/launchd", "com.apple.xpc.launchd", nullptr, true, true},
        {"/bin/zsh", "com.apple.zsh", nullptr, true, false},
        {"/usr/bin/login", "com.apple.login", nullptr, true, true},
        {"/usr/bin/curl", "com.apple.curl", nullptr, true, false},
        {"/usr/sbin/sshd", "com.apple.sshd", nullptr, true, true},
        {"/usr/libexec/xpcproxy", "com.apple.xpc.proxy", nullptr, true, true},
        {"/Applications/Safari.app/Contents/MacOS/Safari", "com.apple.Safari", nullptr, true, false},
        {"/opt/homebrew/bin/python3.12", "python3", "HBREW00001", false, false},
        {"/Users/analyst/Downloads/updater", "updater-55554944", nullptr, false, false},
        {"/private/tmp/.cache/agent", nullptr, nullptr, false, true},
        {"/usr/bin/osascript", "com.apple.osascript", nullptr, true, false},
        {"/bin/launchctl", "com.apple.xpc.launchctl", nullptr, true, true},
        {"/usr/bin/codesign", "com.apple.codesign", nullptr, true, false},
        {"/Applications/Xcode.app/Contents/Developer/usr/bin/git", "com.apple.git", nullptr, true, false},
        {"/opt/homebrew/bin/node", "node", "HBREW00001", false, false},
        {"/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", "com.apple.finder", nullptr, true,
            false},
        {"/usr/libexec/trustd", "com.apple.trustd", nullptr, true, true},
        {"/usr/sbin/cfprefsd", "com.apple.cfprefsd.xpc", nullptr, true, false},
        {"/usr/bin/sudo", "com.apple.sudo", nullptr, true, true},
        {"/usr/bin/find", "com.apple.find", nullptr, true, false},
    };
    constexpr std::int64_t kCount = std::size(kPrograms);
    const Program& program = kPrograms[n == 0 ? 0 : 1 + (n * 7) % (kCount - 1)];
    const std::int64_t pid = n == 0 ? 1 : 1000 + n;
    const std::int64_t parentPID = n == 0 ? 0 : parent == 0 ? 1 : 1000 + parent;
    const int uid = program.root ? 0 : 501;
    const auto quoted
        = [](const char* text) { return text ? fmt::format("\"{}\"", text) : std::string("null"); };
    return fmt::format(
        "{{\"audit_token\":{{\"pid\":{},\"pidversion\":{},\"ruid\":{},\"euid\":{},\"rgid\":20,"
        "\"egid\":20,\"auid\":501,\"asid\":100008}},\"parent_audit_token\":{{\"pid\":{},"
        "\"pidversion\":{}}},\"ppid\":{},\"original_ppid\":{},\"group_id\":{},\"session_id\":1,"
        "\"codesigning_flags\":{},\"is_platform_binary\":{},\"is_es_client\":false,\"signing_id\":{},"
        "\"team_id\":{},\"executable\":{{\"path\":\"{}\",\"path_truncated\":false}},\"tty\":null,"
        "\"start_time\":\"{}\"}}",
        pid, n + 1, uid, uid, parentPID, parent + 1, parentPID, parentPID, pid,
        program.platform        ? 637565697
            : program.teamID    ? 570522385
            : program.signingID ? 2
                                : 0,
        program.platform, quoted(program.signingID), quoted(program.teamID), program.path, formatTime(start));
}

// The --forest capture: process n > 0 exec'd by its parent, launchd or one
// of the processes before it, chosen by a fixed generator.
int writeForest(std::FILE* out, std::int64_t count)
{
    const TimePoint start = *ESParser::parseTime("2026-03-01T09:00:00.000000000Z");
    std::vector<TimePoint> started(static_cast<std::size_t>(count) + 1, start);
    std::vector<std::int64_t> parents(static_cast<std::size_t>(count) + 1, 0);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (std::int64_t n = 1; n <= count; ++n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const auto draw = static_cast<std::int64_t>(state >> 33);
        const std::int64_t parent = n < 16 || draw % 16 == 0 ? 0 : 1 + draw % (n - 1);
        const TimePoint time = start + std::chrono::milliseconds(n);
        started[static_cast<std::size_t>(n)] = time;
        parents[static_cast<std::size_t>(n)] = parent;
        fmt::print(out,
            "{{\"schema_version\":1,\"version\":8,\"time\":\"{}\",\"event_type\":9,\"seq_num\":{},"
            "\"global_seq_num\":{},\"thread\":{{\"thread_id\":{}}},\"process\":{},\"event\":{{\"exec\":"
            "{{\"target\":{},\"args\":[\"job-{}\",\"--queue\",\"q{}\",\"/Users/analyst/Projects/p{}/"
            "item-{}.json\"],\"cwd\":{{\"path\":\"/\",\"path_truncated\":false}}}}}}}}\n",
            formatTime(time), n, n, 2000000 + n,
            forestProcess(
                parent, parents[static_cast<std::size_t>(parent)], started[static_cast<std::size_t>(parent)]),
            forestProcess(n, parent, time), n, n % 37, n % 997, n);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// The --tiny, --paths and --chain captures.
int writeUnshared(const std::string& mode, std::FILE* out, std::int64_t count)
{
    const TimePoint start = *ESParser::parseTime("2026-03-01T09:00:00.000000000Z");
    if (mode == "--tiny") {
        for (std::int64_t i = 0; i < count; ++i) {
            fmt::print(out,
                "{{\"event\":{{\"exit\":{{\"stat\":0}}}},\"time\":\"{}\",\"version\":7,"
                "\"seq_num\":{},\"global_seq_num\":{},\"process\":{{\"audit_token\":{{\"pid\":{}}}}}}}\n",
                formatTime(start + std::chrono::microseconds(i)), i, i, 1000 + i % 1000);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (mode == "--paths") {
        // An open of a file of its own by a program of its own: the file's
        // path and the executable's differ in every event.
        for (std::int64_t i = 0; i < count; ++i) {
            fmt::print(out,
                "{{\"schema_version\":1,\"version\":7,\"event_type\":10,\"seq_num\":{},\"global_seq_num\":{},"
                "\"time\":\"{}\",\"thread\":{{\"thread_id\":{}}},\"event\":{{\"open\":{{\"fflag\":1,\"file\":"
                "{{"
                "\"path\":\"/Users/analyst/Library/Caches/com.example.indexer/blobs/{:09}/segment-{}.db\","
                "\"path_truncated\":false}}}}}},\"process\":{{\"audit_token\":{{\"pid\":{},\"pidversion\":{},"
                "\"euid\":501,\"ruid\":501,\"auid\":501,\"egid\":20,\"rgid\":20}},\"ppid\":1,\"original_"
                "ppid\":1,"
                "\"group_id\":{},\"session_id\":1,\"codesigning_flags\":570522385,\"is_platform_binary\":"
                "false,"
                "\"signing_id\":\"com.example.indexer\",\"team_id\":\"EXAMPLE123\",\"executable\":{{"
                "\"path\":\"/Applications/Indexer.app/Contents/MacOS/"
                "indexer-worker-{}\",\"path_truncated\":false}}}}}}\n",
                i, i, formatTime(start + std::chrono::microseconds(i)), 1000000 + i, i, i % 97,
                1000 + i % 60000, i / 60000 + 1, 1000 + i % 60000, i);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    const std::vector<Json> lines = sampleLines();
    std::vector<Json> chosen;
    for (const Json& line : lines) {
        const auto& event = line["event"];
        if (mode == "--chain" && event.contains("exec"))
            chosen.push_back(line);
    }
    if (chosen.empty())
        return 1;
    for (std::int64_t i = 0; i < count; ++i) {
        Json line = chosen[static_cast<std::size_t>(i) % chosen.size()];
        // Each event acts as a process of its own (pid and version), later than the one before.
        shift(line, Shift{i * 7, i, std::chrono::milliseconds(i)});
        std::string text = line.dump();
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// An exec of the sample whose arguments are `sizes` bytes of "a" each.
std::string execWithArguments(const Json& exec, const std::vector<std::size_t>& sizes)
{
    Json line = exec;
    Json& args = line["event"]["exec"]["args"];
    args = Json::array();
    args.push_back("/bin/echo");
    for (const std::size_t size : sizes)
        args.push_back(std::string(size, 'a'));
    std::string text = line.dump();
    text += '\n';
    return text;
}

// The --strings and --long-args captures.
int writeLongStrings(const std::string& mode, std::FILE* out, std::size_t megabytes)
{
    constexpr std::size_t kMB = 1000 * 1000;
    const std::vector<Json> lines = sampleLines();
    const Json* exec = nullptr;
    for (const Json& line : lines) {
        if (line["event"].contains("exec")) {
            exec = &line;
            break;
        }
    }
    if (exec == nullptr)
        return 1;
    std::size_t written = 0;
    const auto put
        = [&](const std::string& text) { written += std::fwrite(text.data(), 1, text.size(), out); };
    std::size_t others = 0;
    if (mode == "--strings") {
        put(execWithArguments(*exec, {10 * kMB, 10 * kMB}));
        put(execWithArguments(*exec, {megabytes * kMB > written ? megabytes * kMB - written : 1}));
        others = 5;
    } else {
        put(execWithArguments(*exec, {megabytes * kMB / 2, megabytes * kMB / 2}));
        others = 200;
    }
    for (std::size_t i = 0; i < others; ++i)
        put(lines[i % lines.size()].dump() + "\n");
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]).starts_with("--")) {
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 1;
        if (std::string(argv[1]) == "--forest")
            return writeForest(out, std::stoll(argv[3]));
        if (std::string(argv[1]) == "--strings" || std::string(argv[1]) == "--long-args")
            return writeLongStrings(argv[1], out, std::stoull(argv[3]));
        return writeUnshared(argv[1], out, std::stoll(argv[3]));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output> <minimum MB>\n", argv[0]);
        return 2;
    }
    const std::size_t wanted = std::stoull(argv[2]) * 1000 * 1000;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const std::vector<Json> lines = sampleLines();
    const auto span = std::chrono::hours(2);
    std::size_t written = 0;
    for (std::int64_t copy = 0; written < wanted; ++copy) {
        const Shift by{copy * 50000, copy * static_cast<std::int64_t>(lines.size()), copy * span};
        for (const Json& line : lines) {
            Json shifted = line;
            shift(shifted, by);
            std::string text = shifted.dump();
            text += '\n';
            written += std::fwrite(text.data(), 1, text.size(), out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
