// Writes a large eslogger capture built from the sample incident: copy k of
// the sample is shifted in time, pids, pid versions and sequence numbers, so
// the analysis sees distinct activity rather than the same events again.
//   make_large_capture <output path> <minimum size in MB>
#include "ES/ESParser.h"
#include "Sample/SampleIncident.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output> <minimum MB>\n", argv[0]);
        return 2;
    }
    const std::string sample = SampleIncident::generate();
    const std::size_t wanted = std::stoull(argv[2]) * 1000 * 1000;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    std::vector<Json> lines;
    std::size_t start = 0;
    while (start < sample.size()) {
        const std::size_t end = sample.find('\n', start);
        lines.push_back(Json::parse(sample.substr(start, end - start)));
        start = end + 1;
    }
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
