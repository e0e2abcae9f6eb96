// What the reader needs for large objects, and what it does where memory runs
// out: objects of huge strings are read in a bounded multiple of their size,
// and an object that finds no memory is named as such, never read as bad
// input, never a crash.
#include "Analysis/CLIAnalysis.h"
#include "ES/ESParser.h"
#include "ES/JSONNode.h"
#include "ES/UserResolver.h"
#include "Live/LiveReader.h"
#include "Model/VisibleText.h"
#include "Support/WorkerPool.h"

#include "../support/AddressLimit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <simdjson.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// An eslogger exec whose args are `args`, each already written as JSON
// string content (escapes included).
std::string execLine(const std::vector<std::string>& args, int n = 1)
{
    std::string line = fmt::format(
        R"({{"schema_version":1,"version":8,"event_type":9,"seq_num":{},"time":"2024-05-01T10:20:{:02}Z",)"
        R"("process":{{"audit_token":{{"pid":{}}},"executable":{{"path":"/bin/zsh"}}}},)"
        R"("event":{{"exec":{{"target":{{"audit_token":{{"pid":{}}},"executable":{{"path":"/bin/echo"}}}},"args":[)",
        n, n % 60, 100 + n, 100 + n);
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i > 0 ? ",\"" : "\"") + args[i] + "\"";
    return line + "]}}}\n";
}

// ---- Long strings read as a whole parse reads them ----

// A string of `size` bytes of "a" with `inner` written at `at`: the pieces
// the reader checks long strings in end near 256 KiB, so a sequence placed
// there straddles one.
std::string around(std::size_t at, std::string_view inner, std::size_t size = kMiB + kMiB / 4)
{
    std::string text(at, 'a');
    text += inner;
    text.append(size > text.size() ? size - text.size() : 0, 'a');
    return text;
}

struct LongStringCase {
    std::string_view name;
    std::string arg; // JSON string content
};

class ReaderLongStrings : public testing::TestWithParam<LongStringCase> { };

// The object's args decoded by a whole parse of simdjson, or its error.
std::pair<std::vector<std::string>, std::string> wholeParse(const std::string& line)
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const auto error = parser.parse(line).get(root);
    if (error != simdjson::SUCCESS)
        return {{}, std::string("Invalid JSON: ") + simdjson::error_message(error)};
    std::vector<std::string> args;
    for (const auto arg : root["event"]["exec"]["args"].get_array())
        args.emplace_back(std::string_view(arg.get_string()));
    return {args, ""};
}

TEST_P(ReaderLongStrings, ReadAsTheWholeObjectReads)
{
    const auto& c = GetParam();
    const std::string line = execLine({"/bin/echo", c.arg, "short"});
    ASSERT_GE(line.size(), kMiB);
    const auto [want, wantIssue] = wholeParse(line);
    const std::string capture = line + execLine({"/bin/echo", "next"}, 2);
    const auto result = ESParser::parse(capture, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    if (wantIssue.empty()) {
        ASSERT_EQ(result.events.size(), 2u);
        EXPECT_TRUE(result.issues.empty()) << result.issues.front().message;
        const ESEvent& event = result.events.front();
        ASSERT_EQ(event.args.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(std::string_view(event.args[i]) == want[i]) << "arg " << i;
        EXPECT_TRUE(std::string_view(event.detail) == want[0] + " " + want[1] + " " + want[2]);
        EXPECT_EQ(event.raw.view(), std::string_view(line).substr(0, line.size() - 1));
    } else {
        ASSERT_EQ(result.events.size(), 1u);
        ASSERT_EQ(result.issues.size(), 1u);
        EXPECT_EQ(result.issues.front(), (ParseIssue{0, wantIssue}));
        EXPECT_EQ(result.outOfMemory, 0);
    }
}

constexpr std::size_t kPiece = std::size_t{256} << 10;

INSTANTIATE_TEST_SUITE_P(Reader, ReaderLongStrings,
    testing::Values(LongStringCase{"Plain", around(0, "")},
        LongStringCase{"Escapes", around(kPiece - 2, R"(\"\\\/\b\f\n\r\t)")},
        LongStringCase{"EscapedBackslashBeforeTheQuote", around(0, "") + R"(\\)"},
        LongStringCase{"UnicodeEscapeAcrossAPiece", around(kPiece - 3, R"(\u00e9)")},
        LongStringCase{"SurrogatePairAcrossAPiece", around(kPiece - 8, R"(\ud83d\ude00)")},
        LongStringCase{"UTF8AcrossAPiece", around(kPiece - 1, "\xF0\x9F\x98\x80\xC3\xA9")},
        LongStringCase{"AllEscapes",
            [] {
                std::string text;
                for (std::size_t i = 0; i < kMiB / 2; ++i)
                    text += R"(\n)";
                return text;
            }()},
        LongStringCase{"InvalidUTF8", around(kPiece + 7, "\xC3(")},
        LongStringCase{"ControlCharacter", around(5, "\x01")},
        LongStringCase{"BadEscape", around(kPiece * 3, R"(\q)")},
        LongStringCase{"BadUnicodeEscape", around(kPiece, R"(\u12G4)")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderLongStrings, LongMemberNamesAndOtherValuesStay)
{
    // A long name is no value, and a long string elsewhere in the object
    // reads as itself wherever the decoder looks.
    const std::string name(64 << 10, 'k');
    const std::string cwd = "/" + std::string(kMiB, 'd');
    std::string line = execLine({"/bin/echo", std::string(kMiB, 'x')});
    line.insert(line.rfind("]}}}"), fmt::format(R"(],"cwd":{{"path":"{}"}},"{}":["v")", cwd, name));
    const auto result = ESParser::parse(line, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    ASSERT_EQ(result.events.size(), 1u);
    ASSERT_TRUE(result.events.front().cwd);
    EXPECT_EQ(result.events.front().cwd->size(), cwd.size());
    EXPECT_TRUE(std::string_view(*result.events.front().cwd) == cwd);
}

// ---- Under an address-space limit ----

// An object of 8 MiB with no long string: its parse needs a parser the
// size of the whole object, more than the limit leaves.
std::string manySmallStrings()
{
    std::vector<std::string> args(2 * kMiB, "ab");
    return execLine(args, 7);
}

std::string describe(const ESParser::Result& result)
{
    std::string text = fmt::format(
        "events {} objects {} memory {}", result.events.size(), result.objectCount, result.outOfMemory);
    for (const ParseIssue& issue : result.issues)
        text += fmt::format("; @{}: {}", issue.offset, issue.message);
    for (const ESEvent& event : result.events)
        text += fmt::format("; args {}", event.args.size() > 1 ? event.args[1].size() : 0);
    return text;
}

struct LimitCase {
    std::string_view name;
    std::function<std::string()> capture;
    // "{at}" stands for the offset of the capture's second object.
    std::string_view want;
};

// Also the fixture of the single cases below, which take no parameter.
class ReaderUnderAddressLimit : public AddressLimitTest, public testing::WithParamInterface<LimitCase> { };

TEST_P(ReaderUnderAddressLimit, ReadsOrNamesMemory)
{
    const auto& c = GetParam();
    const std::string capture = c.capture();
    const std::size_t second = capture.find('\n') + 1;
    int status = 0;
    const std::string got = underAddressLimit(
        96 * kMiB,
        [&] {
            // Parsed twice: the first parse's failure must leave nothing
            // broken for the next.
            std::string text;
            for (int round = 0; round < 2; ++round)
                text += describe(ESParser::parse(
                            capture, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1))
                    + "\n";
            return text;
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    std::string want = fmt::format(fmt::runtime(std::string(c.want)), fmt::arg("at", second));
    EXPECT_EQ(got, want + "\n" + want + "\n");
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderUnderAddressLimit,
    testing::Values(LimitCase{"HugeStringIsRead",
                        [] {
                            return execLine({"/bin/echo", "a"}, 1)
                                + execLine({"/bin/echo", std::string(8 * kMiB, 's')}, 2)
                                + execLine({"/bin/echo", "c"}, 3);
                        },
                        "events 3 objects 3 memory 0; args 1; args 8388608; args 1"},
        LimitCase{"ObjectThatFindsNoMemoryIsNamed",
            [] {
                return execLine({"/bin/echo", "a"}, 1) + manySmallStrings() + execLine({"/bin/echo", "c"}, 3);
            },
            "events 2 objects 3 memory 1; @{at}: not enough memory to read the event at byte {at}; args 1; "
            "args 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The inspector's tree of one event: memory that runs out is said as such,
// never taken for bytes that are no JSON (the tree would read "not JSON").
TEST_F(ReaderUnderAddressLimit, TheJSONTreeOfAnEventNamesMemory)
{
    const std::string object = manySmallStrings();
    int status = 0;
    const std::string got = underAddressLimit(
        96 * kMiB, [&] { return std::string(JSONNode::build(object) ? "built" : "absent"); }, status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(got, "threw: std::bad_alloc");
}

TEST_F(ReaderUnderAddressLimit, CommandLineFailsAndSaysWhere)
{
    const std::string first = execLine({"/bin/echo", "a"}, 1);
    // A name with a bidi override: every line names it escaped.
    const std::string path = testing::TempDir() + "reader-memory-\u202Enosj.json";
    {
        std::ofstream file(path, std::ios::binary);
        file << first << manySmallStrings() << execLine({"/bin/echo", "c"}, 3);
    }
    int status = 0;
    const std::string got = underAddressLimit(
        128 * kMiB,
        [&] {
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            UserResolver users(UserResolver::platformLookup());
            // The memory check is not what this is about: it admits the file.
            const int code = CLIAnalysis::run(
                path, users, out, err, CLIAnalysis::Ending::returnStatus, ReadLimit(std::size_t{1} << 30));
            const auto text = [](std::FILE* file) {
                std::string all;
                std::rewind(file);
                char buffer[4096];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                    all.append(buffer, got);
                return all;
            };
            return fmt::format("{}\n{}\n{}", code, text(out), text(err));
        },
        status);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(got.starts_with("1\n")) << got;
    const std::string issue
        = fmt::format("  issue @{0}: not enough memory to read the event at byte {0}\n", first.size());
    EXPECT_NE(got.find("events: 2  issues: 1"), std::string::npos) << got;
    EXPECT_NE(got.find(issue), std::string::npos) << got;
    EXPECT_NE(got.find("not enough memory to analyse " + VisibleText::escaped(path)), std::string::npos)
        << got;
    EXPECT_EQ(got.find("\u202E"), std::string::npos) << "no raw override reaches the terminal";
}

TEST_F(ReaderUnderAddressLimit, LiveReaderCountsMemoryApartFromBadInput)
{
    const std::string stream = execLine({"/bin/echo", "a"}, 1) + manySmallStrings() + "not json\n";
    int status = 0;
    const std::string got = underAddressLimit(
        128 * kMiB,
        [&] {
            std::size_t events = 0;
            LiveReader reader({EventID{1}, 0, false}, UserResolver::shared(),
                [&](std::vector<ESEvent> batch, std::int64_t, EventID) { events += batch.size(); });
            reader.feed(stream.data(), stream.size());
            const auto lost = reader.unreadable();
            return fmt::format("events {} memory {} objects {} bytes {}", events, lost.outOfMemory,
                lost.objects, lost.bytes);
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // Only the line of text is bad input.
    EXPECT_EQ(got, "events 1 memory 1 objects 0 bytes 7");
}

// A pool whose threads do not all fit (their stacks under the limit) runs
// with those that started, or on its caller, instead of terminating.
TEST_F(ReaderUnderAddressLimit, APoolKeepsTheThreadsThatStarted)
{
    int status = 0;
    const std::string got = underAddressLimit(
        64 * kMiB,
        [] {
            WorkerPool pool(64); // 8 MiB of stack each
            std::atomic<std::size_t> sum{0};
            pool.parallelFor(1000, 64, [&](std::size_t i) { sum += i; });
            return fmt::format("{} {}", pool.threadCount() < 64, sum.load());
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(got, "true 499500");
}

} // namespace
