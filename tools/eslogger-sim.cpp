// A stand-in for Apple's eslogger, for demos and tests on machines without it.
//   eslogger-sim --list-events     the catalogue's event types, one a line
//   eslogger-sim TYPE…              the sample incident's events of those types
//                                    as eslogger JSON lines, stamped with the
//                                    current time, about 100 a second, over
//                                    and over until SIGTERM
// An unknown type is refused on standard error with a non-zero status, the way
// eslogger refuses one.

#include "ES/ESCatalog.h"
#include "Sample/SampleIncident.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// About 100 events a second, a busy but ordinary machine.
constexpr auto kPace = std::chrono::milliseconds(10);

// "2026-12-12T16:30:00.123456789Z"
std::string nowISO8601()
{
    const auto now = std::chrono::system_clock::now();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(nanos / 1000000000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", parts.tm_year + 1900,
        parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
        static_cast<long long>(nanos % 1000000000));
    return text;
}

bool writeAll(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t done = write(STDOUT_FILENO, data.data(), data.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const ESCatalog& catalog = ESCatalog::shared();
    std::unordered_set<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--list-events") {
            std::string list;
            for (const ESEventType& type : catalog.types)
                list += type.name + "\n";
            return writeAll(list) ? 0 : 1;
        }
        if (catalog.find(arg) == nullptr) {
            std::fprintf(stderr, "Unknown event type: %.*s\n", static_cast<int>(arg.size()), arg.data());
            return 1;
        }
        wanted.emplace(arg);
    }
    if (wanted.empty()) {
        std::fprintf(stderr, "usage: eslogger-sim --list-events | eslogger-sim EVENT_TYPE...\n");
        return 64;
    }

    std::vector<nlohmann::json> events;
    const std::string sample = SampleIncident::generate();
    std::size_t at = 0;
    while (at < sample.size()) {
        auto end = sample.find('\n', at);
        if (end == std::string::npos)
            end = sample.size();
        auto object = nlohmann::json::parse(sample.begin() + static_cast<std::ptrdiff_t>(at),
            sample.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        at = end + 1;
        if (!object.is_object())
            continue;
        const auto body = object.find("event");
        if (body == object.end() || !body->is_object() || body->empty())
            continue;
        if (wanted.count(body->begin().key()) != 0)
            events.push_back(std::move(object));
    }

    std::uint64_t sequence = 0;
    for (;;) {
        if (events.empty()) {
            // Nothing of these types happens here: wait, like eslogger on a quiet machine.
            std::this_thread::sleep_for(std::chrono::hours(1));
            continue;
        }
        for (auto& event : events) {
            event["time"] = nowISO8601();
            event["global_seq_num"] = ++sequence;
            if (!writeAll(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"))
                return 1; // the reader is gone
            std::this_thread::sleep_for(kPace);
        }
    }
}
