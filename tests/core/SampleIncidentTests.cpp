/*
 * Checks the generated sample capture from its exact bytes down to single steps of its story. The
 * text is generated once, cut into lines and parsed, each stage cached in a function-local static
 * that the next one reads, so the tests share the same data and may run in any order. Small
 * accessors then take the event's name, body, path and arguments from a parsed line. A line that
 * is not JSON stays in the list as a discarded value, which the envelope test reports by line
 * number, while the accessors would throw on it.
 */
#include "Sample/SampleGenerator.h"
#include "Sample/SampleIncident.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// Generated on first use; the reference stays valid until the program ends, so callers may keep
// it.
const std::string& sample()
{
    static const std::string output = SampleIncident::generate();
    return output;
}

// The sample split into its lines, without the line feeds.
const std::vector<std::string>& rawLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> result;
        const std::string& output = sample();
        std::size_t start = 0;
        while (start < output.size()) {
            // The line feed ends a line rather than separating two: for "a\nb\n" the pieces start
            // at 0 and 2, then start becomes 4, the size, and no empty last line is added. A last
            // line without a line feed is still kept.
            auto end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            result.push_back(output.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }();
    return lines;
}

// Parsing runs without exceptions, so a bad line becomes a discarded value in its own place and
// index i here is still index i in rawLines().
const std::vector<json>& lines()
{
    static const std::vector<json> parsed = [] {
        std::vector<json> result;
        result.reserve(rawLines().size());
        for (const std::string& line : rawLines())
            result.push_back(json::parse(line, nullptr, false));
        return result;
    }();
    return parsed;
}

// The event object holds a single member whose key is the event's name and whose value is its
// body. EveryLineIsOneEnvelope checks that count; on an empty object begin() would have no member
// to read.
std::string eventName(const json& line)
{
    return line.at("event").begin().key();
}

// Returns a reference into the line, so the line must outlive it; those from lines() do.
const json& body(const json& line)
{
    return line.at("event").begin().value();
}

// Fits only events whose body has a target with an executable, as exec has. Elsewhere at() throws,
// so callers test the event name first.
std::string execPath(const json& line)
{
    return body(line).at("target").at("executable").at("path").get<std::string>();
}

std::vector<std::string> execArgs(const json& line)
{
    return body(line).at("args").get<std::vector<std::string>>();
}

// 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64. The
// cast matters, because a negative char would otherwise be sign-extended and change the upper bits
// too, giving another digest where char is signed.
std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

const std::string kHome = "/Users/wrenfold";
// Built from kHome, which must stay above it: within one file such constants are initialised in
// the order of their definitions.
const std::string kPersisted = kHome + "/Library/Application Support/.helper/.updater";

TEST(SampleIncident, OutputIsPinned)
{
    // The digest pins every byte of the capture. It changes only when the story,
    // the routine activity or the line format is changed on purpose; then check
    // the new output (and the findings it raises) and update the three numbers.
    // An unintended change (one draw more or less, a float evaluated another
    // way, a key order) shows up here first.
    EXPECT_EQ(rawLines().size(), 1968u);
    // A changed size beside an unchanged line count points to a change inside the lines; the
    // digest also catches one that keeps both.
    EXPECT_EQ(sample().size(), 5112665u);
    EXPECT_EQ(fnv1a64(sample()), 0x8AA548B986319D32ull);
}

TEST(SampleIncident, SameBytesOnEveryCallAndThread)
{
    std::string first;
    std::string second;
    // Two generations run at once, so state shared between calls would be likely to show as
    // differing bytes. The strings may be read only after both joins.
    std::thread a([&] { first = SampleIncident::generate(); });
    std::thread b([&] { second = SampleIncident::generate(); });
    a.join();
    b.join();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of about five
    // megabytes each.
    EXPECT_TRUE(first == sample());
    EXPECT_TRUE(second == sample());
}

TEST(SampleIncident, EveryLineIsOneEnvelope)
{
    const std::string& output = sample();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), static_cast<long>(rawLines().size()));
    EXPECT_EQ(output.find('\r'), std::string::npos);
    // JSON allows a slash to be written with a backslash before it; the capture has to leave
    // slashes plain.
    EXPECT_EQ(output.find("\\/"), std::string::npos);

    const std::set<std::string> keys = {"schema_version", "version", "mach_time", "time", "event_type",
        "action_type", "action", "seq_num", "global_seq_num", "thread", "deadline", "process", "event"};
    std::string lastTime;
    std::uint64_t lastMach = 0;
    for (std::size_t i = 0; i < lines().size(); ++i) {
        const json& line = lines()[i];
        // These checks stop the test before any at() call, which would throw on a discarded value
        // or a non-object.
        ASSERT_FALSE(line.is_discarded()) << "line " << i + 1 << " is not JSON";
        ASSERT_TRUE(line.is_object());
        std::set<std::string> have;
        for (const auto& item : line.items())
            have.insert(item.key());
        // Comparing whole sets catches an extra key as well as a missing one, and stopping here
        // means that the top-level lookups below find their keys.
        ASSERT_EQ(have, keys) << "line " << i + 1;
        EXPECT_EQ(line.at("seq_num"), i + 1);
        EXPECT_EQ(line.at("global_seq_num"), i + 1);
        EXPECT_EQ(line.at("event").size(), 1u);
        EXPECT_TRUE(body(line).is_object());
        EXPECT_EQ(line.at("process").size(), 17u);
        const std::string time = line.at("time").get<std::string>();
        // With a fixed width of 30 characters, comparing the times as text is comparing them in
        // time. Equal times on neighbouring lines are allowed.
        ASSERT_EQ(time.size(), 30u);
        EXPECT_GE(time, lastTime) << "line " << i + 1;
        const auto mach = line.at("mach_time").get<std::uint64_t>();
        EXPECT_GE(mach, lastMach);
        // The thread ID follows from the process ID: 417 gives 417 * 7 + 1000000 = 1002919.
        EXPECT_EQ(line.at("thread").at("thread_id"),
            line.at("process").at("audit_token").at("pid").get<std::int64_t>() * 7 + 1000000);
        lastTime = time;
        lastMach = mach;
    }
}

TEST(SampleIncident, FirstAndLastLines)
{
    const json& first = lines().front();
    EXPECT_EQ(eventName(first), "authentication");
    EXPECT_EQ(first.at("event_type"), 111);
    EXPECT_EQ(first.at("time"), "2026-09-27T14:00:00.000000000Z");
    EXPECT_EQ(first.at("mach_time").get<std::uint64_t>(), 42972422400000000u);
    EXPECT_EQ(first.at("seq_num"), 1);
    EXPECT_EQ(first.at("process").at("signing_id"), "com.apple.loginwindow");
    EXPECT_EQ(first.at("process").at("audit_token").at("pid"), 417);
    EXPECT_EQ(body(first).at("data").at("touchid").at("uid").at("uid"), 501);

    // The story ends in routine activity: the last line is a metadata
    // importer's exit.
    const json& last = lines().back();
    EXPECT_EQ(eventName(last), "exit");
    // Numbering starts at 1, so the last number equals the line count pinned in OutputIsPinned and
    // the two change together.
    EXPECT_EQ(last.at("seq_num"), 1968);
    EXPECT_EQ(last.at("time"), "2026-09-27T18:06:11.835537195Z");
    EXPECT_EQ(last.at("process").at("executable").at("path"),
        "/System/Library/Frameworks/CoreServices.framework/Frameworks/Metadata.framework/Versions/A/Support/"
        "mdworker_shared");
}

TEST(SampleIncident, CastStartsBeforeTheCapture)
{
    // emplace keeps the first entry for a path, so each process is seen as it stood on the first
    // line it acted in.
    std::map<std::string, json> byPath;
    for (const json& line : lines())
        byPath.emplace(line.at("process").at("executable").at("path").get<std::string>(), line.at("process"));
    const json& launchd = byPath.at("/sbin/launchd");
    EXPECT_EQ(launchd.at("audit_token").at("pid"), 1);
    EXPECT_EQ(launchd.at("audit_token").at("pidversion"), 20001);
    EXPECT_EQ(launchd.at("ppid"), 0);
    EXPECT_EQ(launchd.at("signing_id"), "com.apple.xpc.launchd");
    // Three days before the first line of the capture; Safari below starts two hours before it.
    EXPECT_EQ(launchd.at("start_time"), "2026-09-24T14:00:00.000000000Z");
    // All 32 bits set: the audit user ID of a process that belongs to no login.
    EXPECT_EQ(launchd.at("audit_token").at("auid").get<std::uint32_t>(), 4294967295u);
    EXPECT_EQ(launchd.at("session_id"), 1);
    EXPECT_EQ(byPath.at("/usr/libexec/opendirectoryd").at("signing_id"), "com.apple.opendirectoryd");
    EXPECT_EQ(byPath.at("/Applications/Safari.app/Contents/MacOS/Safari").at("start_time"),
        "2026-09-27T12:00:00.000000000Z");
}

TEST(SampleIncident, PasswordGuessingThenLogin)
{
    std::vector<int> results;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < lines().size(); ++i) {
        const json& line = lines()[i];
        if (eventName(line) != "openssh_login")
            continue;
        const json& b = body(line);
        EXPECT_EQ(b.at("source_address"), std::string(SampleIncident::kOrigin));
        EXPECT_EQ(b.at("source_address_type"), 1);
        // Whether a user ID is present depends on the name tried, while the uid field itself reads
        // 501 in every attempt.
        EXPECT_EQ(b.at("has_uid").get<bool>(), b.at("username") == "wrenfold") << "line " << i + 1;
        EXPECT_EQ(b.at("uid").at("uid"), 501);
        // The attempt has not been added yet, so the size is its index: only the thirteenth, index
        // 12, may succeed.
        EXPECT_EQ(b.at("success").get<bool>(), results.size() == 12);
        results.push_back(b.at("result_type").get<int>());
        positions.push_back(i);
    }
    EXPECT_EQ(results, (std::vector<int>{4, 1, 4, 4, 9, 4, 4, 4, 4, 9, 4, 4, 2}));
    ASSERT_EQ(positions.size(), 13u);

    // Background noise stands between the attempts after attempts 0, 5 and 10;
    // each failed session exits with 65280.
    std::vector<std::size_t> noisy;
    // Each k stands for the gap between attempt k and the next, so thirteen attempts give the gaps
    // 0 to 11, one after each failure.
    for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
        bool importer = false;
        for (std::size_t i = positions[k] + 1; i < positions[k + 1]; ++i) {
            if (eventName(lines()[i]) == "exec" && execPath(lines()[i]).ends_with("/mdworker_shared"))
                importer = true;
        }
        if (importer)
            noisy.push_back(k);
        if (k < 12) {
            // The exit has to be the very next line, ahead of any background noise. 65280 is 255 *
            // 256, the wait status of exit code 255.
            const json& exitLine = lines()[positions[k] + 1];
            EXPECT_EQ(eventName(exitLine), "exit");
            EXPECT_EQ(body(exitLine).at("stat"), 65280);
        }
    }
    EXPECT_EQ(noisy, (std::vector<std::size_t>{0, 5, 10}));
}

TEST(SampleIncident, OnlyTheDropperIsUnsigned)
{
    std::vector<std::string> unsignedImages;
    for (const json& line : lines()) {
        // Flags of zero are what counts as unsigned here. Every such exec is listed, so a second
        // run of the same image would fail the comparison too.
        if (eventName(line) == "exec" && body(line).at("target").at("codesigning_flags") == 0)
            unsignedImages.push_back(execPath(line));
    }
    EXPECT_EQ(unsignedImages, std::vector<std::string>{"/private/tmp/.cache/softwareupdated"});
}

TEST(SampleIncident, ExitStatuses)
{
    std::map<std::int64_t, int> counts;
    for (const json& line : lines()) {
        if (eventName(line) == "exit")
            ++counts[body(line).at("stat").get<std::int64_t>()];
    }
    // This has to come before the lookups below, because operator[] adds a missing status with a
    // count of zero and would change the size.
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[256], 1);
    EXPECT_EQ(counts[2304], 1);
    // One for each failed login session that PasswordGuessingThenLogin walks through.
    EXPECT_EQ(counts[65280], 12);
    EXPECT_GT(counts[0], 300);
}

TEST(SampleIncident, PersistenceItems)
{
    std::vector<json> legacy;
    int loginItems = 0;
    for (const json& line : lines()) {
        if (eventName(line) != "btm_launch_item_add")
            continue;
        const json& item = body(line).at("item");
        // Legacy items are kept whole and in capture order, so index 0 is the user's launch agent
        // and index 1 the system-wide daemon.
        if (item.at("legacy").get<bool>())
            legacy.push_back(body(line));
        else
            ++loginItems;
    }
    EXPECT_EQ(loginItems, 1); // the window-manager app of the routine activity
    ASSERT_EQ(legacy.size(), 2u);
    EXPECT_EQ(legacy[0].at("item").at("item_type"), 3);
    EXPECT_EQ(legacy[0].at("item").at("uid"), 501);
    EXPECT_EQ(legacy[0].at("item").at("item_url"),
        "file:///Users/wrenfold/Library/LaunchAgents/com.apple.softwareupdate.agent.plist");
    EXPECT_EQ(legacy[1].at("item").at("item_type"), 4);
    EXPECT_EQ(legacy[1].at("item").at("uid"), 0);
    EXPECT_EQ(legacy[1].at("item").at("item_url"), "file:///Library/LaunchDaemons/com.apple.sysmond.plist");
    // Both items start the same file, the copy placed in the user's home.
    EXPECT_EQ(legacy[0].at("executable_path"), kPersisted);
    EXPECT_EQ(legacy[1].at("executable_path"), kPersisted);
}

TEST(SampleIncident, CleanupUnlinksOnlyTheArchive)
{
    for (std::size_t i = 0; i < lines().size(); ++i) {
        const json& line = lines()[i];
        // The size is tested before args[1] is read. Only the first matching exec is followed,
        // since the loop returns once it has been checked.
        if (eventName(line) != "exec" || execArgs(line).size() < 2 || execArgs(line)[1] != "-rf")
            continue;
        // The ID comes from the exec's target, the process that rm runs as, and its later lines
        // are found by it.
        const auto pid = body(line).at("target").at("audit_token").at("pid");
        std::vector<std::string> unlinked;
        std::size_t j = i + 1;
        for (; j < lines().size(); ++j) {
            const json& next = lines()[j];
            // Lines of other processes may stand between those of rm, so they are passed over
            // rather than ending the search.
            if (next.at("process").at("audit_token").at("pid") != pid)
                continue;
            if (eventName(next) == "exit")
                break;
            if (eventName(next) == "unlink")
                unlinked.push_back(body(next).at("target").at("path").get<std::string>());
        }
        // The inner loop leaves j at the exit line; j equal to the line count means that none was
        // found.
        EXPECT_LT(j, lines().size()) << "rm -rf never exits";
        EXPECT_EQ(unlinked, std::vector<std::string>{"/private/tmp/.cache/out.zip"});
        return;
    }
    FAIL() << "no rm -rf in the sample";
}

TEST(SampleIncident, PrivacyGrantNamesThePersistedCopy)
{
    std::string query;
    std::string identity;
    for (const json& line : lines()) {
        // The query is the argument at index 2; at() throws if the command line is shorter.
        if (eventName(line) == "exec" && execPath(line) == "/usr/bin/sqlite3")
            query = execArgs(line).at(2);
        if (eventName(line) == "tcc_modify" && body(line).at("service") == "kTCCServiceSystemPolicyAllFiles")
            identity = body(line).at("identity").get<std::string>();
    }
    EXPECT_EQ(identity, kPersisted);
    EXPECT_TRUE(identity.starts_with(kHome));
    // The quotes are part of the search, so the path has to be a complete SQL string and not the
    // start of a longer one.
    EXPECT_NE(query.find("'" + kPersisted + "'"), std::string::npos);
}

TEST(SampleIncident, AgentIsTheOneEndpointSecurityClientAndIsKilled)
{
    std::set<std::string> clients;
    std::string killArg;
    std::string killed;
    for (const json& line : lines()) {
        // This looks at the acting process of every line; being a set, it counts a path once
        // however many lines carry the flag.
        if (line.at("process").at("is_es_client").get<bool>())
            clients.insert(line.at("process").at("executable").at("path").get<std::string>());
        if (eventName(line) == "exec" && execPath(line) == "/bin/kill")
            killArg = execArgs(line).back();
        if (eventName(line) == "signal") {
            EXPECT_EQ(body(line).at("sig"), 9);
            EXPECT_TRUE(body(line).at("target").at("is_es_client").get<bool>());
            // Turned into text because the argument of kill, compared with it below, is a string.
            killed = std::to_string(body(line).at("target").at("audit_token").at("pid").get<int>());
        }
    }
    ASSERT_EQ(clients.size(), 1u); // the agent's own exit line
    EXPECT_TRUE(clients.begin()->starts_with("/Library/SystemExtensions/"));
    EXPECT_EQ(killArg, killed);
}

TEST(SampleIncident, OneOffActivitiesHappenOnce)
{
    std::map<std::string, int> counts;
    for (const json& line : lines()) {
        const std::string name = eventName(line);
        if (name == "gatekeeper_user_override" || name == "lw_session_lock" || name == "xp_malware_detected"
            || name == "xp_malware_remediated" || name == "profile_add")
            ++counts[name];
        // The command is part of the key, so each sudo command is counted by itself, as in "sudo
        // /bin/sh -c id".
        if (name == "sudo")
            ++counts["sudo " + body(line).at("command").get<std::string>()];
    }
    const std::map<std::string, int> want = {
        {"gatekeeper_user_override", 1},
        {"lw_session_lock", 1},
        {"profile_add", 1},
        {"sudo /bin/sh -c id", 1},
        {"sudo /bin/sh /tmp/.cache/i.sh", 1},
        {"sudo /usr/sbin/softwareupdate -l", 1},
        {"xp_malware_detected", 1},
        {"xp_malware_remediated", 1},
    };
    // Comparing whole maps fails on a missing activity, a repeated one and a sudo command that is
    // not in the list.
    EXPECT_EQ(counts, want);
}

TEST(SampleIncident, BrowserFilesStayInTheirRanges)
{
    const std::string records = kHome + "/Library/Caches/com.apple.Safari/WebKitCache/Version 17/Records/";
    const std::string temporary
        = "/private/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/com.apple.Safari/tmp.";
    int cacheFiles = 0;
    int tempFiles = 0;
    for (const json& line : lines()) {
        if (eventName(line) != "write")
            continue;
        const std::string path = body(line).at("target").at("path").get<std::string>();
        const auto size = body(line).at("target").at("stat").at("st_size").get<std::int64_t>();
        if (path.starts_with(records)) {
            // What follows the folder must be eight lower-case hexadecimal digits starting with
            // 00, so as a number it stays below 0x01000000.
            const std::string name = path.substr(records.size());
            EXPECT_EQ(name.size(), 8u);
            EXPECT_TRUE(name.starts_with("00")) << name;
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
            EXPECT_GE(size, 900);
            EXPECT_LE(size, 90000);
            ++cacheFiles;
        } else if (path.starts_with(temporary)) {
            // stoi reads the digits after "tmp." and throws if there are none, which also fails
            // the test.
            const int number = std::stoi(path.substr(temporary.size()));
            EXPECT_GE(number, 1000);
            EXPECT_LE(number, 9999);
            EXPECT_GE(size, 100);
            EXPECT_LE(size, 4000);
            ++tempFiles;
        }
    }
    // Without these counts the ranges would hold trivially in a capture where no write matched
    // either prefix.
    EXPECT_GT(cacheFiles, 0);
    EXPECT_GT(tempFiles, 0);
}

TEST(SampleIncident, OnDemandServicesReplaceXpcproxyInPlace)
{
    int services = 0;
    for (const json& line : lines()) {
        // The acting process is still xpcproxy on this line; the target is the service that takes
        // its place.
        if (eventName(line) != "exec"
            || line.at("process").at("executable").at("path") != "/usr/libexec/xpcproxy")
            continue;
        const json& b = body(line);
        const json& target = b.at("target");
        // An exec keeps the process ID, and the higher pidversion tells the new image from the old
        // one.
        EXPECT_EQ(target.at("audit_token").at("pid"), line.at("process").at("audit_token").at("pid"));
        EXPECT_GT(target.at("audit_token").at("pidversion").get<int>(),
            line.at("process").at("audit_token").at("pidversion").get<int>());
        EXPECT_EQ(target.at("audit_token").at("euid"), 501);
        EXPECT_EQ(target.at("audit_token").at("asid"), 100008);
        // The parent is process 1, launchd, which started the xpcproxy that became the service.
        EXPECT_EQ(target.at("ppid"), 1);
        EXPECT_TRUE(b.at("env").empty());
        EXPECT_TRUE(b.at("fds").empty());
        EXPECT_EQ(b.at("args"), json::array({execPath(line)}));
        ++services;
    }
    EXPECT_GT(services, 0);
}

TEST(SampleIncident, ProcessIncarnationsAreUnique)
{
    // The key is the process ID with its pidversion. The ID alone would repeat, because an exec
    // keeps it.
    std::set<std::pair<int, int>> seen;
    for (const json& line : lines()) {
        const std::string name = eventName(line);
        // Points into the cached lines, so nothing is copied; it stays null for events that bring
        // no new incarnation.
        const json* proc = nullptr;
        if (name == "fork")
            proc = &body(line).at("child");
        else if (name == "exec")
            proc = &body(line).at("target");
        if (!proc)
            continue;
        const auto key = std::pair{proc->at("audit_token").at("pid").get<int>(),
            proc->at("audit_token").at("pidversion").get<int>()};
        // insert() reports false for a pair already in the set, and the message then prints it as
        // pid.pidversion.
        EXPECT_TRUE(seen.insert(key).second) << key.first << "." << key.second;
    }
}

} // namespace
