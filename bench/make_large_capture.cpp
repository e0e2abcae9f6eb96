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
