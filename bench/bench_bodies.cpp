/*
 * Times how ESParser turns already parsed JSON messages into events. Sample bodies, one per event
 * type, are wrapped in a full message envelope and repeated with varying times, sequence numbers
 * and pids. Each message is parsed into its own document before timing starts, and the loop then
 * decodes the resulting objects one after the other.
 */
#include "ES/ESParser.h"
#include "ES/JSONValue.h"
#include "ES/UserResolver.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One body per family with the shapes eslogger writes on macOS 13–15; the
// exec carries a 30-entry environment like a shell's.
std::vector<std::pair<std::string, std::string>> sampleBodies()
{
    std::string env;
    // The comma goes before each entry except the first, so the list can be placed in the array
    // and followed by one more variable.
    for (int i = 0; i < 30; ++i)
        env += fmt::format(R"({}"VAR_{}=/Users/alice/some/value/{}")", i ? "," : "", i, i);
    // Used as the target of both the exec and the signal body.
    const std::string process
        = R"({"executable":{"path":"/bin/zsh"},"audit_token":{"pid":412,"pidversion":9,"euid":501,"ruid":501},"ppid":1,"signing_id":"com.apple.zsh","codesigning_flags":570522385,"is_platform_binary":true})";
    return {
        {"exec",
            fmt::format(
                R"({{"target":{},"args":["ls","-la","/tmp"],"env":[{},"DYLD_INSERT_LIBRARIES=/tmp/x.dylib"],"cwd":{{"path":"/Users/alice"}},"dyld_exec_path":"/bin/ls"}})",
                process, env)},
        {"open",
            R"({"file":{"path":"/Users/alice/Library/Preferences/com.apple.Terminal.plist"},"fflag":3})"},
        {"close", R"({"target":{"path":"/Users/alice/Documents/report.txt"},"modified":true})"},
        {"create",
            R"({"destination_type":1,"destination":{"new_path":{"dir":{"path":"/tmp"},"filename":"payload.sh","mode":493}}})"},
        {"rename",
            R"({"source":{"path":"/tmp/a"},"destination_type":1,"destination":{"new_path":{"dir":{"path":"/Users/alice/Library/LaunchAgents"},"filename":"com.x.plist"}}})"},
        {"mmap",
            R"({"source":{"path":"/usr/lib/libSystem.B.dylib"},"protection":5,"max_protection":7,"flags":2})"},
        {"signal", fmt::format(R"({{"sig":9,"target":{}}})", process)},
        {"authentication",
            R"({"success":false,"type":0,"data":{"od":{"record_name":"admin","record_type":"user","node_name":"/Local/Default"}}})"},
        {"sudo",
            R"({"success":true,"from_username":"alice","has_from_uid":true,"from_uid":501,"to_username":"root","command":"/usr/bin/id"})"},
        {"btm_launch_item_add",
            R"({"executable_path":"/Users/Shared/agent","item":{"item_type":3,"item_url":"file:///Users/alice/Library/LaunchAgents/com.x.plist","managed":false,"legacy":false,"uid":501}})"},
        {"tcc_modify",
            R"({"service":"kTCCServiceScreenCapture","identity":"com.x.app","identity_type":0,"update_type":2,"right":2,"reason":3})"},
        {"xpc_connect", R"({"service_name":"com.apple.securityd","service_domain_type":1})"},
    };
}

// Whole messages, each parsed once into its own document outside the timed
// loop, so the loop measures the envelope and body decoding alone.
struct Documents {
    std::vector<std::string> lines;
    // A simdjson object is a view into memory its parser owns, and another parse on the same
    // parser would invalidate it. So each message has its own parser, kept here as long as the
    // objects are used.
    std::vector<std::unique_ptr<simdjson::dom::parser>> parsers;
    std::vector<simdjson::dom::object> objects;
};

Documents makeDocuments(std::size_t copies)
{
    Documents docs;
    const auto bodies = sampleBodies();
    for (std::size_t i = 0; i < copies; ++i) {
        for (const auto& [type, body] : bodies) {
            // Copy 3 gives one message per body, all at 10:00:03 with seq_num 3 and pid 103. The
            // seconds wrap after 60 copies to stay valid, so copy 61 is at 10:00:01 again.
            docs.lines.push_back(fmt::format(
                R"({{"version":7,"schema_version":1,"time":"2024-03-05T10:00:{:02}.123456Z","event_type":0,"action_type":1,"seq_num":{},"process":{{"executable":{{"path":"/usr/bin/actor"}},"audit_token":{{"pid":{}}}}},"event":{{"{}":{}}}}})",
                i % 60, i, 100 + i, type, body));
        }
    }
    for (const std::string& line : docs.lines) {
        auto parser = std::make_unique<simdjson::dom::parser>();
        simdjson::dom::object object;
        // A sample that is not a valid JSON object ends the program, rather than leaving a smaller
        // set to be timed.
        if (parser->parse(line).get(object) != simdjson::SUCCESS)
            std::abort();
        docs.objects.push_back(object);
        docs.parsers.push_back(std::move(parser));
    }
    return docs;
}

void BM_DecodeEvents(benchmark::State& state)
{
    const Documents docs = makeDocuments(static_cast<std::size_t>(state.range(0)));
    // All events get these same two bytes as their raw JSON, whatever message they were decoded
    // from.
    const SharedBytes raw(std::string("{}"));
    for (auto _ : state) {
        // Restarts with each pass, so all passes decode the same messages under the same IDs.
        std::int64_t id = 0;
        for (const simdjson::dom::object& object : docs.objects) {
            auto event = ESParser::decode(
                JSONObject(object), raw, EventID{++id}, SourceID{1}, UserResolver::shared());
            benchmark::DoNotOptimize(event);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * docs.objects.size()));
}
// 50 copies of the 12 bodies make 600 events per iteration.
BENCHMARK(BM_DecodeEvents)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
