#include "ES/ESParser.h"
#include "ES/UserResolver.h"

#include "../support/ReferenceFraming.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr SourceID kSource{3};
constexpr EventID kFirst{100};

// A small but complete eslogger message; `n` varies the path and the pid.
std::string message(int n, std::string_view type = "open")
{
    return fmt::format(
        R"({{"schema_version":1,"version":{},"event_type":10,"seq_num":{},"time":"2024-05-01T10:20:{:02}.5Z",)"
        R"("event":{{"{}":{{"file":{{"path":"\/tmp\/f{}"}},"fflag":1}}}},)"
        R"("process":{{"audit_token":{{"pid":{},"euid":501}},"ppid":1,"executable":{{"path":"/bin/cat"}}}}}})",
        6 + n % 2, n, n % 60, type, n, 1000 + n);
}

// What a test compares of an event: every envelope value and the raw text.
std::string describe(const ESEvent& event)
{
    std::string text = fmt::format("{} {} {} {} v{} s{} seq{} pid{} {}", raw(event.id), raw(event.source),
        event.type, event.time.time_since_epoch().count(), event.version, event.schemaVersion, event.seqNum,
        event.process->pid, event.detail);
    for (const auto& path : event.paths)
        text += " path=" + path;
    text += " raw=";
    text += event.raw.view();
    return text;
}

std::vector<std::string> describeAll(const ESParser::Result& result)
{
    std::vector<std::string> lines;
    for (const auto& event : result.events)
        lines.push_back(describe(event));
    return lines;
}

std::vector<std::int64_t> ids(const ESParser::Result& result)
{
    std::vector<std::int64_t> out;
    for (const auto& event : result.events)
        out.push_back(raw(event.id));
    return out;
}

ESParser::Result parseFile(std::string_view text, unsigned workers = 2)
{
    return ESParser::parse(text, kSource, kFirst, false, UserResolver::shared(), workers);
}

TEST(ParserFraming, SeparatorFormsGiveTheSameEvents)
{
    const std::string a = message(1), b = message(2), c = message(3);
    const std::string forms[] = {
        a + "\n" + b + "\n" + c + "\n", a + b + c, "[" + a + ",\n" + b + " , " + c + "]\n",
        "\r\n" + a + "\r\n[" + b + "]" + c, // mixed
        "\xEF\xBB\xBF" + a + "\n" + b + "\n" + c, // saved by an editor with a byte-order mark
    };
    std::vector<std::vector<std::string>> described;
    for (const auto& form : forms) {
        const auto result = parseFile(form);
        EXPECT_TRUE(result.issues.empty()) << form;
        EXPECT_EQ(ids(result), (std::vector<std::int64_t>{100, 101, 102}));
        EXPECT_EQ(result.objectCount, 3);
        EXPECT_EQ(result.bytesConsumed, static_cast<std::int64_t>(form.size()));
        ASSERT_EQ(result.events.size(), 3u);
        EXPECT_EQ(result.events[1].raw.view(), b);
        EXPECT_EQ(result.events[1].source, kSource);
        described.push_back(describeAll(result));
    }
    for (const auto& one : described)
        EXPECT_EQ(one, described.front());
}

TEST(ParserFraming, BracesAndEscapedQuotesInStrings)
{
    const std::string tricky
        = R"({"event":{"open":{"file":{"path":"/tmp/{x}\"}{\\"}}},"time":"2024-05-01T10:20:30Z","note":"\\\"}"})";
    const auto result = parseFile(tricky + "\n" + message(2));
    EXPECT_TRUE(result.issues.empty());
    ASSERT_EQ(result.events.size(), 2u);
    EXPECT_EQ(result.events[0].paths, (std::vector<SharedText>{R"(/tmp/{x}"}{\)"}));
    EXPECT_EQ(result.events[0].raw.view(), tricky);
    EXPECT_EQ(raw(result.events[1].id), 101);
}

struct IssueCase {
    std::string_view name;
    std::string text;
    bool isStream;
    std::vector<std::int64_t> ids;
    std::vector<ParseIssue> issues;
    std::int64_t consumed;
    std::int64_t objectCount;
};

std::vector<IssueCase> issueCases()
{
    const std::string a = message(1), b = message(2);
    const auto at = [](std::size_t offset) { return static_cast<std::int64_t>(offset); };
    const std::string halfOfB = b.substr(0, 40);
    const std::string invalid = R"({"event":{"open":{}},"time":})";
    const std::string kBOM = "\xEF\xBB\xBF";
    return {
        {"Empty", "", false, {}, {}, 0, 0},
        {"WhitespaceOnly", " \n\t\r\n , [ ] ", false, {}, {}, 12, 0},
        {"StrayClosingBrace", a + "\n}\n" + b, false, {100, 101},
            {{at(a.size() + 1), "Unbalanced closing brace"}}, at(a.size() + 3 + b.size()), 2},
        {"TextLineBetweenObjects", a + "\nlog: started {pid} \"x\n" + b, false, {100, 101},
            {{at(a.size() + 1), "Unexpected text outside a JSON object"}}, at(a.size() + 23 + b.size()), 2},
        {"TextWithoutLineFeedIsDroppedInStreams", a + "\ntrailing", true, {100},
            {{at(a.size() + 1), "Unexpected text outside a JSON object"}}, at(a.size() + 9), 1},
        {"TruncatedObjectInStream", a + "\n" + halfOfB, true, {100}, {}, at(a.size()), 1},
        {"TruncatedObjectInFile", a + "\n" + halfOfB, false, {100},
            {{at(a.size() + 1), "Truncated JSON object at end of file"}}, at(a.size() + 1 + halfOfB.size()),
            1},
        {"TextBeforeTruncatedObjectInStream", a + "\nnoise\n" + halfOfB, true, {100},
            {{at(a.size() + 1), "Unexpected text outside a JSON object"}}, at(a.size() + 6), 1},
        {"OpenTopLevelStringInStream", a + "\n\"abc", true, {100}, {}, at(a.size()), 1},
        {"InvalidJSONKeepsItsNumber", a + "\n" + invalid + "\n" + b, false, {100, 102},
            {{at(a.size() + 1),
                "Invalid JSON: The JSON document has an improper structure: missing or superfluous "
                "commas, braces, missing keys, etc."}},
            at(a.size() + invalid.size() + b.size() + 2), 3},
        {"NotAnEndpointSecurityMessage",
            R"({"time":"2024-05-01T10:20:30Z"})"
            "\n" + a,
            false, {101}, {{0, "Object is not an Endpoint Security message (no event/time)"}},
            at(32 + a.size()), 2},
        {"EmptyEventObject", R"({"event":{},"time":"2024-05-01T10:20:30Z"})", false, {},
            {{0, "Object is not an Endpoint Security message (no event/time)"}}, 42, 1},
        {"EventWithoutObjectMember", R"({"event":{"open":1}})", false, {},
            {{0, "Object is not an Endpoint Security message (no event/time)"}}, 20, 1},
        // An editor's UTF-8 byte-order mark: skipped at the start, offsets still count it.
        {"LeadingByteOrderMarkIsSkipped", kBOM + a + "\n}\n" + b, false, {100, 101},
            {{at(3 + a.size() + 1), "Unbalanced closing brace"}}, at(3 + a.size() + 3 + b.size()), 2},
        {"LeadingByteOrderMarkInStream", kBOM + a + "\n", true, {100}, {}, at(3 + a.size() + 1), 1},
        {"ByteOrderMarkAloneIsEmpty", kBOM, false, {}, {}, 3, 0},
        // Files joined with cat: a mark wherever an object may begin is skipped.
        {"ByteOrderMarkBetweenLinesIsSkipped", a + "\n" + kBOM + b + "\n", false, {100, 101}, {},
            at(a.size() + 5 + b.size()), 2},
        {"ByteOrderMarkBetweenConcatenatedObjectsIsSkipped", a + kBOM + b, false, {100, 101}, {},
            at(a.size() + 3 + b.size()), 2},
        {"ByteOrderMarkInTopLevelArrayIsSkipped", "[" + a + "," + kBOM + b + "]", false, {100, 101}, {},
            at(a.size() + 6 + b.size()), 2},
        {"DoubleByteOrderMarkIsSkipped", kBOM + kBOM + a, false, {100}, {}, at(6 + a.size()), 1},
        {"ByteOrderMarkAfterLeadingBlankLineIsSkipped", "\r\n" + kBOM + a + "\n" + b, false, {100, 101}, {},
            at(5 + a.size() + 1 + b.size()), 2},
        {"ByteOrderMarksBetweenLeadingSeparatorsAreSkipped", " [" + kBOM + "\n" + kBOM + a + "]", false,
            {100}, {}, at(9 + a.size() + 1), 1},
        {"ByteOrderMarkAfterTextLineIsSkipped", "x\n" + kBOM + a, false, {100},
            {{0, "Unexpected text outside a JSON object"}}, at(5 + a.size()), 1},
        // Inside an object a mark is the object's own business.
        {"ByteOrderMarkInsideAnObjectIsLeftToTheJSONParser", "{" + kBOM + "}", false, {},
            {{0,
                "Invalid JSON: The JSON document has an improper structure: missing or superfluous commas, "
                "braces, missing keys, etc."}},
            5, 1},
        // The first bytes of a mark and no more.
        {"PartOfAMarkEndingAStreamReadIsKept", a + "\n\xEF\xBB", true, {100}, {}, at(a.size() + 1), 1},
        {"PartOfAMarkEndingAFileIsText", a + "\n\xEF\xBB", false, {100},
            {{at(a.size() + 1), "Unexpected text outside a JSON object"}}, at(a.size() + 3), 1},
        {"PartOfAMarkBeforeOtherTextIsText", a + "\n\xEF\xBBx\n" + b, false, {100, 101},
            {{at(a.size() + 1), "Unexpected text outside a JSON object"}}, at(a.size() + 5 + b.size()), 2},
    };
}

class ParserIssues : public testing::TestWithParam<IssueCase> { };

TEST_P(ParserIssues, ReportsAndContinues)
{
    const auto& c = GetParam();
    for (unsigned workers : {1u, 4u}) {
        const auto result
            = ESParser::parse(c.text, kSource, kFirst, c.isStream, UserResolver::shared(), workers);
        EXPECT_EQ(ids(result), c.ids);
        EXPECT_EQ(result.issues, c.issues);
        EXPECT_EQ(result.bytesConsumed, c.consumed);
        EXPECT_EQ(result.objectCount, c.objectCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Framing, ParserIssues, testing::ValuesIn(issueCases()),
    [](const auto& info) { return std::string(info.param.name); });

// A number the JSON parser cannot hold costs its own field, read as a number
// out of the field's range (a user id as unset, never root), and not the
// event; the raw text keeps the number as written.
struct NumberCase {
    std::string_view name;
    std::string_view envelope; // members between the type and the process
    std::string_view token; // the audit token's members
    std::uint64_t seqNum;
    std::uint64_t globalSeqNum;
    std::int32_t pid;
    std::uint32_t euid;
};

const NumberCase kNumberCases[] = {
    {"SequenceNumberBeyond64Bits", R"("seq_num":18446744073709551616,"global_seq_num":5)", R"("pid":7)", 0, 5,
        7, 0},
    {"GlobalSequenceNumberBelowInt64", R"("seq_num":3,"global_seq_num":-9223372036854775809)", R"("pid":7)",
        3, 0, 7, 0},
    {"EffectiveUidOf2To64", R"("seq_num":3)", R"("pid":7,"euid":18446744073709551616,"ruid":501)", 3, 0, 7,
        kUnsetID},
    {"ManyDigits", R"("seq_num":123456789012345678901234567890123456789)", R"("pid":-99999999999999999999)",
        0, 0, kUnsetPID, 0},
    {"RealsBeyondADouble", R"("seq_num":1e400,"global_seq_num":-2.5E+999)", R"("pid":7,"euid":0.1e310)", 0, 0,
        7, kUnsetID},
    {"LargestIntegersStillRead", R"("seq_num":18446744073709551615,"global_seq_num":-9223372036854775808)",
        R"("pid":7,"euid":501)", 18446744073709551615u, 9223372036854775808u, 7, 501},
    {"TinyRealsReadAsZero", R"("seq_num":1e-400,"global_seq_num":4)", R"("pid":7,"euid":501)", 0, 4, 7, 501},
    {"BodyNumberBeyond64Bits", R"("seq_num":3,"global_seq_num":4)", R"("pid":7,"euid":501)", 3, 4, 7, 501},
};

class UnreadableNumbers : public testing::TestWithParam<NumberCase> { };

TEST_P(UnreadableNumbers, CostTheFieldNotTheEvent)
{
    const auto& c = GetParam();
    const std::string body = c.name == "BodyNumberBeyond64Bits"
        ? R"({"child":{"audit_token":{"pid":18446744073709551616000}},"n":[1,-1e999]})"
        : "{}";
    const std::string text = fmt::format(R"({{"event":{{"fork":{}}},"time":"2024-05-01T10:20:30Z",{},)"
                                         R"("process":{{"audit_token":{{{}}},"executable":{{"path":)"
                                         R"("/tmp/18446744073709551616\"-1e999"}}}}}})",
        body, c.envelope, c.token);
    const auto result = parseFile(text, 1);
    ASSERT_EQ(result.events.size(), 1u) << (result.issues.empty() ? "" : result.issues[0].message);
    EXPECT_TRUE(result.issues.empty());
    const ESEvent& event = result.events[0];
    EXPECT_EQ(event.seqNum, c.seqNum);
    EXPECT_EQ(event.globalSeqNum, c.globalSeqNum);
    EXPECT_EQ(event.process->pid, c.pid);
    EXPECT_EQ(event.process->euid, c.euid);
    EXPECT_EQ(event.process->path, "/tmp/18446744073709551616\"-1e999");
    EXPECT_EQ(event.raw.view(), text);
}

INSTANTIATE_TEST_SUITE_P(Envelope, UnreadableNumbers, testing::ValuesIn(kNumberCases),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers that break the grammar are no numbers: the object stays invalid.
TEST(UnreadableNumbers, MalformedNumbersStillMakeTheObjectInvalid)
{
    for (const std::string_view number : {"012", "1.", "-", "1e", "--1", "18446744073709551616.", "1.e400"}) {
        const std::string text = fmt::format(R"({{"event":{{"fork":{{}}}},"seq_num":{}}})", number);
        const auto result = parseFile(text, 1);
        EXPECT_TRUE(result.events.empty()) << number;
        ASSERT_EQ(result.issues.size(), 1u) << number;
        EXPECT_TRUE(result.issues[0].message.starts_with("Invalid JSON: ")) << number;
    }
}

// A time that reads as a date too far from 1970 for a time point keeps its
// event, at the epoch, and says so; an unparsable time falls back silently.
struct TimeIssueCase {
    std::string_view name;
    std::string_view time;
    TimePoint want;
    bool reported;
};

const TimeIssueCase kTimeIssueCases[] = {
    {"FarFuture", "9999-12-31T23:59:59Z", TimePoint{}, true},
    {"FarPast", "0001-01-01T00:00:00Z", TimePoint{}, true},
    {"PastTheLastInstantByAZone", "2262-04-11T23:47:14.999999999-01:00", TimePoint{}, true},
    {"LastInstantThatFits", "2262-04-11T23:47:14.999999999Z",
        TimePoint{std::chrono::nanoseconds(9223372034999999999)}, false},
    {"Unparsable", "2024-5-1T10:20:30Z", TimePoint{}, false},
    {"Ordinary", "1970-01-01T00:00:01Z", TimePoint{std::chrono::seconds(1)}, false},
};

class TimeIssues : public testing::TestWithParam<TimeIssueCase> { };

TEST_P(TimeIssues, FarOffTimesAreReported)
{
    const auto& c = GetParam();
    const std::string a = message(1);
    const std::string text = a + "\n" + fmt::format(R"({{"event":{{"fork":{{}}}},"time":"{}"}})", c.time);
    const auto result = parseFile(text, 1);
    ASSERT_EQ(result.events.size(), 2u);
    EXPECT_EQ(result.events[1].time, c.want);
    std::vector<ParseIssue> want;
    if (c.reported)
        want.push_back({static_cast<std::int64_t>(a.size() + 1), "Time out of range (read as 1970-01-01)"});
    EXPECT_EQ(result.issues, want);
}

INSTANTIATE_TEST_SUITE_P(Envelope, TimeIssues, testing::ValuesIn(kTimeIssueCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParserIssues, InvalidJSONMessageCarriesTheParserText)
{
    const auto result = parseFile("{\"a\":tru}");
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].message.rfind("Invalid JSON: ", 0), 0u);
    EXPECT_GT(result.issues[0].message.size(), 14u);
}

TEST(ParserIssues, CapsAllIssuesAt500)
{
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "{\"a\":}\n";
    const auto result = parseFile(text, 4);
    EXPECT_EQ(result.issues.size(), 500u);
    EXPECT_EQ(result.issuesLeftOut, 100);
    EXPECT_EQ(result.objectCount, 600);
    EXPECT_EQ(result.issues.back().offset, 499 * 7);

    // Framing issues come first; per-object issues fill up to the cap.
    const auto framed = parseFile(std::string(10, '}') + "\n" + text, 4);
    ASSERT_EQ(framed.issues.size(), 500u);
    EXPECT_EQ(framed.issuesLeftOut, 110);
    EXPECT_EQ(framed.issues[9].message, "Unbalanced closing brace");
    EXPECT_EQ(framed.issues[10].offset, 11);

    // Framing issues count toward the cap too, so stray braces cannot grow the
    // list with the buffer; the objects after them are still read, and a
    // truncated last object is kept after the capped list.
    const std::string braces(100'000, '}');
    const std::string good = message(1);
    const std::string capped = braces + "\n" + good + "\n" + text + good.substr(0, 20);
    const auto onlyFraming = parseFile(capped, 4);
    ASSERT_EQ(onlyFraming.issues.size(), 501u);
    EXPECT_EQ(onlyFraming.issues[499], (ParseIssue{499, "Unbalanced closing brace"}));
    EXPECT_EQ(onlyFraming.issues.back(),
        (ParseIssue{static_cast<std::int64_t>(capped.size() - 20), "Truncated JSON object at end of file"}));
    EXPECT_EQ(onlyFraming.issuesLeftOut, 99'500 + 600);
    EXPECT_EQ(ids(onlyFraming), (std::vector<std::int64_t>{100}));
    EXPECT_EQ(onlyFraming.objectCount, 601);

    const auto frameOnly = ESParser::frame(braces, false);
    EXPECT_EQ(frameOnly.issues.size(), 500u);
    EXPECT_EQ(frameOnly.issuesLeftOut, 99'500);
    EXPECT_EQ(frameOnly.consumed, 100'000);
}

// The truncation of a file's last object is reported whatever came before
// it (a framing issue, so before the objects' issues), and the issues beyond
// the cap are counted, for any number of workers
// and any framing chunk size. A stream's unfinished end is no issue.
struct CapCase {
    std::string_view name;
    int strayBraces; // "}" lines before the capture
    int brokenObjects; // "{\"a\":}" lines after one good event
    bool cutOff; // the last object is cut off
    std::size_t kept;
    std::int64_t leftOut;
};

const CapCase kCapCases[] = {
    {"CutOffBehindTheCap", 510, 0, true, 501, 10},
    {"CutOffAtTheCap", 500, 0, true, 501, 0},
    {"CutOffBelowTheCap", 499, 0, true, 500, 0},
    {"CutOffBeforeBrokenObjects", 0, 520, true, 500, 21},
    {"NoCutOffBehindTheCap", 510, 0, false, 500, 10},
    {"FramingFillsTheCapBeforeObjects", 505, 3, false, 500, 8},
    {"NothingLeftOut", 3, 3, false, 6, 0},
};

class IssueCap : public testing::TestWithParam<CapCase> { };

TEST_P(IssueCap, KeepsTheTruncationAndCountsWhatItLeavesOut)
{
    const CapCase& c = GetParam();
    std::string text;
    for (int i = 0; i < c.strayBraces; ++i)
        text += "}\n";
    text += message(1) + "\n";
    for (int i = 0; i < c.brokenObjects; ++i)
        text += "{\"a\":}\n";
    const std::size_t cutAt = text.size();
    if (c.cutOff)
        text += message(2).substr(0, 30);
    for (const unsigned workers : {1u, 4u}) {
        const auto result = parseFile(text, workers);
        EXPECT_EQ(result.issues.size(), c.kept) << workers;
        EXPECT_EQ(result.issuesLeftOut, c.leftOut) << workers;
        EXPECT_EQ(result.events.size(), 1u) << workers;
        const ParseIssue truncation{static_cast<std::int64_t>(cutAt), "Truncated JSON object at end of file"};
        EXPECT_EQ(std::find(result.issues.begin(), result.issues.end(), truncation) != result.issues.end(),
            c.cutOff)
            << workers;
    }
    for (const std::size_t chunkBytes : {ESParser::kFramingChunk, std::size_t{7}}) {
        const auto framing = ESParser::frame(text, false, 3, chunkBytes);
        const auto reference = referenceFrame(text, false);
        EXPECT_EQ(framing.issues, reference.issues) << chunkBytes;
        EXPECT_EQ(framing.issuesLeftOut, reference.issuesLeftOut) << chunkBytes;
    }
    const auto stream = ESParser::parse(text, kSource, kFirst, true, UserResolver::shared(), 2);
    EXPECT_TRUE(std::none_of(stream.issues.begin(), stream.issues.end(),
        [](const ParseIssue& issue) { return issue.message == "Truncated JSON object at end of file"; }));
}

INSTANTIATE_TEST_SUITE_P(Framing, IssueCap, testing::ValuesIn(kCapCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParserResult, CollectsVersionsAndSharesTheInput)
{
    const std::string text = message(1) + "\n" + message(2) + "\n" + message(3);
    const SharedBytes bytes(text);
    const auto result = ESParser::parse(bytes, kSource, kFirst, false, UserResolver::shared(), 1);
    EXPECT_EQ(result.messageVersions, (std::set<std::int64_t>{6, 7}));
    EXPECT_EQ(result.schemaVersions, (std::set<std::int64_t>{1}));
    ASSERT_EQ(result.events.size(), 3u);
    // Raw bytes are slices of the input, not copies.
    const char* begin = bytes.data();
    EXPECT_GE(result.events[2].raw.data(), begin);
    EXPECT_LE(result.events[2].raw.data() + result.events[2].raw.size(), begin + bytes.size());
    // The events alone keep the input alive, whichever worker sliced them.
    const auto alone
        = ESParser::parse(SharedBytes(std::string(text)), kSource, kFirst, false, UserResolver::shared(), 3);
    ASSERT_EQ(alone.events.size(), 3u);
    EXPECT_EQ(alone.events[1].raw.view(), message(2));
}

// A deterministic capture with everything the reader meets: good messages of
// several types, invalid objects, non-messages and log lines (without braces
// or quotes, so a cut inside one cannot turn its tail into an object).
// `padding` bytes of note make every object as large as real ones.
std::string generatedCapture(int count, std::size_t padding = 0)
{
    const std::string note = padding > 0 ? "\"note\":\"" + std::string(padding, 'n') + "\"," : "";
    std::string text;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const std::string_view types[] = {"open", "close", "exec", "some_new_type"};
    for (int i = 0; i < count; ++i) {
        switch (next() % 20) {
        case 0:
            text += "{" + note + R"("event":{"open":{"file":{"path":"/tmp/x"}}},"time":})";
            break;
        case 1:
            text += "{" + note + R"("time":"2024-05-01T10:20:30Z","note":"{\"}"})";
            break;
        case 2:
            text += "log line without structure\n";
            break;
        case 3:
            text += "\xEF\xBB\xBF"; // captures joined with cat
            break;
        default:
            text += "{" + note + message(i, types[next() % 4]).substr(1);
            break;
        }
        text += (next() % 3 == 0) ? "" : "\n";
    }
    return text;
}

// Small objects decode into lists joined afterwards; objects as large as real
// ones decode in place, the room of failed ones closed afterwards. Either way
// the result is the same for every worker count, and every object that gave
// no event left its id unused and one issue.
TEST(ParserChunking, ResultsDoNotDependOnWorkers)
{
    for (const std::size_t padding : {std::size_t{0}, std::size_t{1000}}) {
        const std::string text = generatedCapture(3000, padding);
        const auto one = ESParser::parse(text, kSource, kFirst, false, UserResolver::shared(), 1);
        ASSERT_GT(one.events.size(), 2000u);
        std::size_t objectIssues = 0;
        for (const auto& issue : one.issues)
            objectIssues += issue.message.starts_with("Unexpected text") ? 0 : 1;
        EXPECT_EQ(one.events.size() + objectIssues, static_cast<std::size_t>(one.objectCount)) << padding;
        std::int64_t previous = raw(kFirst) - 1;
        for (const auto& event : one.events) {
            ASSERT_GT(raw(event.id), previous) << padding;
            previous = raw(event.id);
        }
        EXPECT_LT(previous, raw(kFirst) + one.objectCount) << padding;
        for (unsigned workers : {3u, 8u}) {
            const auto many = ESParser::parse(text, kSource, kFirst, false, UserResolver::shared(), workers);
            EXPECT_EQ(describeAll(one), describeAll(many)) << workers << " " << padding;
            EXPECT_EQ(one.issues, many.issues) << workers << " " << padding;
            EXPECT_EQ(one.objectCount, many.objectCount) << workers << " " << padding;
            EXPECT_EQ(one.messageVersions, many.messageVersions) << workers << " " << padding;
            EXPECT_EQ(one.schemaVersions, many.schemaVersions) << workers << " " << padding;
        }
    }
}

TEST(ParserChunking, StreamCutAnywhereMatchesTheWholeParse)
{
    const std::string text = generatedCapture(700);
    const auto whole = ESParser::parse(text, kSource, kFirst, false, UserResolver::shared(), 1);
    const auto expected = describeAll(whole);

    std::uint64_t seed = 12345;
    for (int round = 0; round < 24; ++round) {
        for (unsigned workers : {1u, 3u}) {
            // Reads of varying sizes, from single bytes to several objects.
            std::vector<std::string> described;
            std::string pending;
            EventID next = kFirst;
            std::size_t at = 0;
            while (at < text.size()) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const std::size_t read = 1 + (seed >> 33) % (round % 2 ? 5000 : 400);
                pending.append(text, at, read);
                at += read;
                const auto part
                    = ESParser::parse(pending, kSource, next, true, UserResolver::shared(), workers);
                for (const auto& event : part.events)
                    described.push_back(describe(event));
                next = next + part.objectCount;
                pending.erase(0, static_cast<std::size_t>(part.bytesConsumed));
            }
            EXPECT_EQ(described, expected) << "round " << round << " workers " << workers;
            EXPECT_EQ(raw(next), raw(kFirst) + whole.objectCount);
            EXPECT_TRUE(pending.empty());
        }
    }
}

} // namespace

namespace {

// Random bytes drawn mostly from the characters that steer the scan, in
// runs long enough to cross many 64-byte blocks.
std::string steeringNoise(std::uint64_t seed, std::size_t length)
{
    static constexpr std::string_view kAlphabet = "{{{}}}\"\"\"\\\\\\   \n,[]ax:";
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        text += kAlphabet[(seed >> 33) % kAlphabet.size()];
    }
    return text;
}

// The block-wise scan, and the chunked scan at chunk sizes that put chunk
// starts inside strings, escapes, objects and text lines, against the byte rules.
void expectSameFraming(std::string_view text)
{
    for (bool isStream : {false, true}) {
        const auto reference = referenceFrame(text, isStream);
        for (const std::size_t chunkBytes :
            {ESParser::kFramingChunk, std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
            const auto fast = ESParser::frame(text, isStream, 3, chunkBytes);
            ASSERT_EQ(fast.ranges, reference.ranges) << chunkBytes << ": " << text;
            ASSERT_EQ(fast.issues, reference.issues) << chunkBytes << ": " << text;
            ASSERT_EQ(fast.consumed, reference.consumed) << chunkBytes << ": " << text;
            ASSERT_EQ(fast.issuesLeftOut, reference.issuesLeftOut) << chunkBytes << ": " << text;
        }
    }
}

TEST(ParserFraming, BlockScanAgreesWithTheByteRules)
{
    for (std::uint64_t seed = 1; seed <= 400; ++seed)
        expectSameFraming(steeringNoise(seed, 64 + seed * 7));
    // Backslash runs of every length across block edges, inside and outside strings.
    for (std::size_t run = 0; run < 140; ++run) {
        const std::string inside
            = "{\"k\":\"" + std::string(run, '\\') + "\"}\"x{\"}" + std::string(70, ' ') + "}";
        expectSameFraming(inside);
        std::string shifted(run % 64, ' ');
        shifted += inside;
        expectSameFraming(shifted);
        std::string outside = "{";
        outside.append(run, '\\');
        outside += "\"}{\"";
        outside.append(80, 'y');
        outside += "}\"}";
        expectSameFraming(outside);
    }
    // Byte-order marks, whole and cut short, among separators, text and objects.
    for (const std::string_view lead : {"       ", " [\n", "\xEF\xBB\xBF ", "", "{}", "x\n"})
        for (const std::string_view rest : {" },\n  \"a\": 1\n}\n{}", "{}\n\xEF\xBB\xBF{}", "x\n{}",
                 "\xEF\xBB{}\n{}", "{\"a\":\"\xEF\xBB\xBF\"}\xEF", "\xEF\xEF\xBB\xBF{}\n{}", "\xEF\xBB"})
            expectSameFraming(std::string(lead) + "\xEF\xBB\xBF" + std::string(rest));
    expectSameFraming(generatedCapture(400));
}

TEST(ParserFraming, ChunksStartingInsideAnObjectOrStringAreScannedAgain)
{
    // Each text has a line feed followed by "{" where the scan is not between
    // objects: chunks may start there and must be scanned from the true state.
    const std::string_view kTexts[] = {
        "{\"a\":\n{\"b\":1}}\n{\"c\":2}\n", // pretty-printed nesting
        "{\"a\":\"x\n{\"}\n{\"c\":2}\n", // raw line feed in a string
        "\"x\n{}\"\n{}\n", // string between objects
        "{\"a\":\"\\\n{\"}\n{}\n", // escaped line feed
        "log line\n{}\nmore text\n{\"a\":1}\n}\n{", // text lines, stray brace, truncation
        "[\n{\"a\":1},\n{\"b\":\"}\"},\n{\"c\":\n{}}\n]\n", // array framing
        "\xEF\xBB\xBF{\"a\":1}\n{\"b\":\n{}}\n}\n{}\n", // a byte-order mark before the first chunk
    };
    for (const auto text : kTexts)
        expectSameFraming(text);
    // Many chunks, many issues: the cap still keeps the first 500 in order.
    std::string braces;
    for (int i = 0; i < 700; ++i)
        braces += "}\n{\"k\":\"\n{\"}\n";
    expectSameFraming(braces);
}

} // namespace
