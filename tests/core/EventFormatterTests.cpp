/*
 * Pins down the exact text that EventFormatter gives for an event, the ISO time format, and the
 * layout and fallbacks of ESParser::prettyJSON. The formatter tests start from one base event,
 * change a few fields and compare whole texts or single lines. The JSON tests cover parsed input,
 * which is sorted and indented, and input that comes back as plain text with invalid UTF-8
 * replaced.
 */
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

ESEvent baseEvent()
{
    ESEvent event;
    event.type = "open";
    // The fraction is 123.987 ms and the expected text shows .123, so milliseconds are cut off,
    // not rounded.
    event.time = TimePoint(
        sys_days(year(2024) / 5 / 1) + hours(10) + minutes(20) + seconds(30) + nanoseconds(123'987'000));
    event.process.edit().path = "/bin/cat";
    event.process.edit().pid = 42;
    event.process.edit().ppid = 1;
    event.process.edit().euid = 0;
    event.process.edit().isPlatform = true;
    return event;
}

// change is a plain function pointer, so the lambdas in the table cannot capture anything.
struct TextCase {
    std::string_view name;
    void (*change)(ESEvent&);
    std::string_view want;
};

// The process line of an unchanged baseEvent; the two must be edited together. It needs the shared
// resolver to name uid 0 root.
const std::string_view kProcessLine = "process: /bin/cat pid=42 ppid=1 euid=0(root) signer=Apple platform";

const TextCase kTextCases[] = {
    {"NoOutcome", [](ESEvent&) {}, "2024-05-01T10:20:30.123 open\n"},
    {"Success", [](ESEvent& e) { e.success = true; }, "2024-05-01T10:20:30.123 open success\n"},
    {"FailedWithoutReason", [](ESEvent& e) { e.success = false; }, "2024-05-01T10:20:30.123 open FAILED\n"},
    {"FailedWithReason",
        [](ESEvent& e) {
            e.success = false;
            e.failureReason = "denied";
        },
        "2024-05-01T10:20:30.123 open FAILED (denied)\n"},
};

class SummaryFirstLines : public testing::TestWithParam<TextCase> { };

TEST_P(SummaryFirstLines, Outcome)
{
    ESEvent event = baseEvent();
    GetParam().change(event);
    const std::string text = EventFormatter::text(event, UserResolver::shared());
    // The + 1 keeps the newline, which the expected strings include. Without a newline npos + 1
    // wraps to 0, and the empty result fails the case.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(EventFormatter, SummaryFirstLines, testing::ValuesIn(kTextCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventFormatter, MinimalEventHasTwoLines)
{
    const ESEvent event = baseEvent();
    // The last line has no newline after it.
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()),
        "2024-05-01T10:20:30.123 open\n" + std::string(kProcessLine));
}

TEST(EventFormatter, UnsetEuidAndSigningID)
{
    ESEvent event = baseEvent();
    // An unset ID is still printed as a number, with a dash in place of the user name.
    event.process.edit().euid = kUnsetID;
    event.process.edit().signingID = "com.apple.cat";
    const std::string text = EventFormatter::text(event, UserResolver::shared());
    EXPECT_NE(text.find(" euid=4294967295(\u2014) "), std::string::npos) << text;
    // 17 is the length of " id=com.apple.cat", so this also proves that the signing ID ends the
    // line.
    EXPECT_EQ(text.substr(text.size() - 17), " id=com.apple.cat");
}

TEST(EventFormatter, ExecWithTargetArgsPathsAndRows)
{
    ESEvent event = baseEvent();
    event.type = "exec";
    event.success = true;
    // The target sets neither ppid nor euid, and its line leaves both out; the instigator's line
    // has just path and pid.
    ESProcessInfo target;
    target.path = "/bin/ls";
    target.pid = 43;
    event.target = target;
    ESProcessInfo instigator;
    instigator.path = "/sbin/launchd";
    instigator.pid = 1;
    event.instigator = instigator;
    event.args = {"ls", "-l"};
    // The first path is also the target's path and gets no line of its own, so only /tmp/script
    // appears.
    event.paths = {"/bin/ls", "/tmp/script"};
    event.fields = {{"Item type", "launch agent"}, {"Working directory", "/tmp"}};
    // The detail equals the joined arguments, and the expected text has no detail line.
    event.detail = "ls -l";
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()),
        "2024-05-01T10:20:30.123 exec success\n" + std::string(kProcessLine)
            + "\n"
              "target: /bin/ls pid=43 signer=Unsigned\n"
              "instigator: /sbin/launchd pid=1\n"
              "args: ls -l\n"
              "path: /tmp/script\n"
              "item type: launch agent\n"
              "working directory: /tmp");
}

TEST(EventFormatter, DetailLine)
{
    ESEvent event = baseEvent();
    event.paths = {"/tmp/a"};
    event.detail = "/tmp/a";
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()).find("detail:"),
        std::string::npos); // repeats the first path

    event.detail = "/tmp/a (read)";
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()),
        "2024-05-01T10:20:30.123 open\n" + std::string(kProcessLine)
            + "\npath: /tmp/a\ndetail: /tmp/a (read)");

    // Arguments suppress the detail line even when, as here, the detail says something different.
    event.args = {"x"};
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()).find("detail:"), std::string::npos);

    event.args.clear();
    event.paths.clear();
    // The first letter of a label is lowered beyond ASCII too.
    event.fields = {{"\u00c4rger", "1"}}; // raw key of a generic body
    event.detail = "setuid(0)";
    EXPECT_EQ(EventFormatter::text(event, UserResolver::shared()),
        "2024-05-01T10:20:30.123 open\n" + std::string(kProcessLine) + "\n\u00e4rger: 1\ndetail: setuid(0)");
}

TEST(EventFormatter, IsoTime)
{
    EXPECT_EQ(formatISO8601Millis(TimePoint{}, false), "1970-01-01T00:00:00.000");
    // Times before the epoch must round down to the earlier second; cutting toward zero would give
    // second 0 with a negative fraction.
    EXPECT_EQ(formatISO8601Millis(TimePoint{} - milliseconds(1), false), "1969-12-31T23:59:59.999");
}

TEST(PrettyJSON, SortsKeysAndKeepsSlashes)
{
    // Keys are sorted at every level, but array elements keep their order.
    const std::string pretty = ESParser::prettyJSON(
        R"({"time":"2024","process":{"b":1,"a":[1,2]},"event":{"open":{"path":"\/tmp\/a"}}})");
    EXPECT_EQ(pretty, R"({
  "event": {
    "open": {
      "path": "/tmp/a"
    }
  },
  "process": {
    "a": [
      1,
      2
    ],
    "b": 1
  },
  "time": "2024"
})");
}

TEST(PrettyJSON, LargeIntegersStayExact)
{
    // The number is odd and close to 2^60, where doubles lie 128 apart, so a parser going through
    // double would change it.
    EXPECT_EQ(
        ESParser::prettyJSON(R"({"st_ino":1152921500312525701})"), "{\n  \"st_ino\": 1152921500312525701\n}");
}

TEST(PrettyJSON, FallsBackToText)
{
    // The last case comes back on one line: a bad byte inside otherwise valid JSON sends the whole
    // input down the text path.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"not json", "not json"}, {"{\"a\":", "{\"a\":"}, {"42", "42"}, // a scalar is not an object or array
        {"caf\xC3\xA9 \xFF end", "caf\u00e9 \uFFFD end"},
        {"\xE2\x82", "\uFFFD"}, // truncated sequence: one replacement
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogate: not a valid prefix
        {"\xF0\x9F\x98\x80!", "\U0001F600!"},
        {"{\"a\":\"\xC3\"}", "{\"a\":\"\uFFFD\"}"}, // invalid UTF-8 inside JSON
    };
    for (auto [input, want] : cases)
        EXPECT_EQ(ESParser::prettyJSON(input), want) << input;
}

TEST(PrettyJSON, DeepNestingIsShownAsText)
{
    // The brackets balance, so this is valid JSON, yet it must come back unindented and unchanged.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(ESParser::prettyJSON(deep), deep);
}

} // namespace
