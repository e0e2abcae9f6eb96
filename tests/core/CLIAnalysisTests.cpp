/*
 * Runs the command-line report on small captures, the built-in sample and inputs that must fail,
 * then checks the status and the exact text on both streams. The fixture writes each capture into
 * a temporary folder, analyse passes it to CLIAnalysis::run with temporary files as its streams,
 * and drain reads these back. The failure cases lower the read limit or plant a throwing name
 * lookup. Tests of the stream self-test, of a full output device and of writeSample call
 * CLIAnalysis directly.
 */
#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the report with both streams captured.
struct Captured {
    int status = 0;
    std::string out;
    std::string err;
};

// Reads the stream from its start and closes it, so the caller must not use it afterwards. The
// rewind is also what C requires between writing a stream and reading it. Text is appended by
// count, so zero bytes in the output are kept.
std::string drain(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, count);
    std::fclose(file);
    return text;
}

Captured analyse(const std::string& argument, const ReadLimit& readLimit = defaultReadLimit(),
    UserResolver::Lookup lookup = UserResolver::platformLookup())
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Captured result;
    UserResolver users(std::move(lookup)); // the sample's accounts go into this one only
    // With returnStatus the run comes back here with its status, which the checks need along with
    // the two streams.
    result.status = CLIAnalysis::run(argument, users, out, err, CLIAnalysis::Ending::returnStatus, readLimit);
    result.out = drain(out);
    result.err = drain(err);
    return result;
}

// The process id in the folder name keeps test programs running at the same time apart. Within one
// program the tests run one after another, and the destructor removes the folder before the next
// one makes it again.
class CLIAnalysisTest : public ::testing::Test {
protected:
    CLIAnalysisTest()
        : dir(fs::temp_directory_path() / ("quessabrin-cli-" + std::to_string(::getpid())))
    {
        fs::create_directories(dir);
    }
    ~CLIAnalysisTest() override { fs::remove_all(dir); }

    std::string file(const std::string& name, std::string_view content)
    {
        const fs::path path = dir / name;
        // A failed write is reported but the path is still returned, so the test goes on and may
        // fail a second time on the missing input.
        EXPECT_EQ(AtomicFile::write(path, content), std::nullopt);
        return path;
    }

    fs::path dir;
};

TEST_F(CLIAnalysisTest, EmptyFileGivesTheEmptyReport)
{
    const Captured result = analyse(file("empty.json", ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The whole report is compared, including the time, so this also needs an empty parse to round
    // to 0.00 seconds.
    EXPECT_EQ(result.out,
        "bytes: 0  events: 0  issues: 0  parse: 0.00s\n"
        "schema versions: []  message versions: []\n"
        "processes: 0  roots: 0  execs: 0  untrusted execs: 0\n"
        "types: \n"
        "findings: 0\n");
}

// An endless input ends at the read limit (lowered here) with status 1 and a
// message naming it, instead of taking all memory.
TEST_F(CLIAnalysisTest, EndlessInputStopsAtTheReadLimit)
{
    // One MiB, 1048576 bytes. The device never reports an end, so only the limit can stop the
    // read.
    const std::size_t limit = std::size_t{1} << 20;
    const Captured result = analyse("/dev/zero", limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "cannot read /dev/zero: " + readLimitMessage(limit) + "\n");
}

// A capture whose analysis cannot fit is refused before it is read, saying
// what it would need and what the bound allows.
TEST_F(CLIAnalysisTest, ACaptureThatCannotBeHeldIsRefusedUpFront)
{
    // The file is 4000 bytes and the limit 3999, the smallest overshoot there is.
    const std::string path = file("big.json", std::string(4000, ' '));
    // One GiB of machine memory is 1073741824 bytes, printed as 1.07 GB. It supplies the bound
    // named in the message, while the byte limit is then lowered by hand so that a tiny file is
    // already too big.
    ReadLimit limit = readLimitFor({std::size_t{1} << 30, {}, {}, {}});
    limit.bytes = 3999;
    const Captured result = analyse(path, limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, notEnoughMemoryMessage(path, memoryToAnalyse(4000), limit) + "\n");
    // The comparison above builds its expectation with the same helpers the message comes from;
    // this one pins the literal figures, so a change in the estimate shows up.
    EXPECT_NE(
        result.err.find("(100.7 MB needed, 1.07 GB allowed by this machine's memory)"), std::string::npos)
        << result.err;
}

// Whatever runs out of memory (here a name lookup inside the parse's
// workers, or in the analysis after it), or throws otherwise, ends the run
// with a named error and status 1, never an abort.
struct FailureCase {
    std::string_view name;
    std::function<void()> fail; // thrown from the lookup of uid 777
    std::string_view want; // after the path
};

// The two kinds differ in the tail of the message: running out of memory names the bound that
// applied, another exception gives its own what() text.
const FailureCase kFailureCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); },
        " (1.07 GB allowed by the address-space limit, RLIMIT_AS)\n"},
    {"AnyOtherException", [] { throw std::runtime_error("lookup failed"); }, ": lookup failed\n"},
};

class CLIAnalysisFailure : public CLIAnalysisTest, public testing::WithParamInterface<FailureCase> { };

TEST_P(CLIAnalysisFailure, IsNamedAndEndsTheRun)
{
    const auto& c = GetParam();
    // Enough objects for the parse to run on the worker pool; one names uid 777.
    std::string capture;
    // Each raw string ends at the pid, and the three closing braces end audit_token, process and
    // the message. The pids run from 100 to 3099.
    for (int i = 0; i < 3000; ++i)
        capture
            += R"({"event":{"exit":{"stat":0}},"time":"2024-05-01T10:20:30Z","process":{"audit_token":{"pid":)"
            + std::to_string(100 + i) + "}}}\n";
    capture += R"({"event":{"login_logout":{"uid":777}},"time":"2024-05-01T10:20:31Z"})"
               "\n";
    const std::string path = file("failing.json", capture);
    UserResolver::Lookup lookup = UserResolver::platformLookup();
    // Replaces only the user lookup. The function is captured by copy because the lookup is copied
    // into the resolver and must not depend on the test parameter. Other uids get no name, so the
    // planted failure comes from uid 777 alone.
    lookup.user = [fail = c.fail](std::uint32_t uid) -> std::optional<std::string> {
        if (uid == 777)
            fail();
        return std::nullopt;
    };
    // Only the second entry is set, which makes the address-space limit the bound that the
    // out-of-memory message names.
    const ReadLimit limit = readLimitFor({{}, std::size_t{1} << 30, {}, {}});
    const Captured result = analyse(path, limit, lookup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The opening words depend on the kind of failure. For OutOfMemory the full text is "not
    // enough memory to analyse", the path, then the bound in brackets.
    const std::string start = c.name == "OutOfMemory" ? "not enough memory to analyse " : "cannot analyse ";
    EXPECT_EQ(result.err, start + path + std::string(c.want));
}

INSTANTIATE_TEST_SUITE_P(CLIAnalysis, CLIAnalysisFailure, testing::ValuesIn(kFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CLIAnalysisTest, UnreadableInputsSayWhichAndPrintNothing)
{
    // A folder is tried as well as a missing file, since on some systems a folder can be opened
    // and fails only when it is read.
    for (const std::string& path : {(dir / "missing.json").string(), dir.string()}) {
        const Captured result = analyse(path);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "cannot read " + path + "\n");
    }
}

TEST_F(CLIAnalysisTest, ListsTheFirstFiveOfSevenIssues)
{
    std::string capture;
    // Each stray brace with its newline takes two bytes, so the seven issues lie at offsets 0, 2,
    // 4, 6, 8, 10 and 12. The fifth is at 8 and must be the last one listed.
    for (int i = 0; i < 7; ++i)
        capture += "}\n";
    capture += R"({"event":{"open":{}},"time":"2024-05-01T10:20:30Z","version":8,"schema_version":1,)"
               R"("process":{"audit_token":{"pid":12,"pidversion":1},"executable":{"path":"/bin/cat"}}})"
               "\n";
    const Captured result = analyse(file("issues.json", capture));
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("events: 1  issues: 7  parse: "), std::string::npos) << result.out;
    // The next report line is part of the search text, which proves that nothing stands between
    // the fifth issue and the schema versions.
    EXPECT_NE(result.out.find(
                  "  issue @8: Unbalanced closing brace\nschema versions: [1]  message versions: [8]\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("issue @10:"), std::string::npos);
    EXPECT_NE(result.out.find("types: open=1\n"), std::string::npos);
}

// Past the reader's cap line 1 still counts every issue; the first five are
// listed and nothing else is added. A cut-off last object is still named
// among the issues.
struct CapCase {
    std::string_view name;
    std::string capture;
    std::string_view counts; // on line 1
    std::string_view listed; // the last issue line, then the next line
};

// Builds the captures at run time because they are long. The 510 braces plus the cut-off object
// make 511 issues, while the complete message between them still counts as one event.
std::vector<CapCase> capCases()
{
    std::string braces;
    for (int i = 0; i < 510; ++i)
        braces += "}\n";
    braces += R"({"event":{"open":{}},"time":"2024-05-01T10:20:30Z","version":8,"schema_version":1})"
              "\n";
    braces += R"({"event":{"open":{}},"time":)"; // cut off: kept past the cap
    // Each object takes eight bytes with its newline, so the fifth issue starts at offset 32.
    std::string notMessages;
    for (int i = 0; i < 600; ++i)
        notMessages += "{\"a\":1}\n";
    return {
        {"StrayBracesAndATruncation", braces,
            "events: 1  issues: 511  parse: ", "  issue @8: Unbalanced closing brace\nschema versions: [1]"},
        {"SixHundredObjectsThatAreNotMessages", notMessages, "events: 0  issues: 600  parse: ",
            "  issue @32: Object is not an Endpoint Security message (no event/time)\nschema versions: []"},
    };
}

class CLIAnalysisCap : public CLIAnalysisTest, public testing::WithParamInterface<CapCase> { };

TEST_P(CLIAnalysisCap, CountsEveryIssue)
{
    const CapCase& c = GetParam();
    const Captured result = analyse(file("capped.json", c.capture));
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(c.counts), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(c.listed), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("left out"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(CLIAnalysis, CLIAnalysisCap, testing::ValuesIn(capCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CLIAnalysisTest, SampleReportNamesTheSampleUser)
{
    const Captured result = analyse("-");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("bytes: ")) << result.out;
    // The spaces around the count make it exact: a longer number that merely begins with 0 would
    // not match.
    EXPECT_NE(result.out.find("  issues: 0  "), std::string::npos);
    EXPECT_NE(result.out.find("wrenfold"), std::string::npos);
    EXPECT_NE(result.out.find("\nfindings: "), std::string::npos);
}

TEST_F(CLIAnalysisTest, StreamSelfTestAgreesWithTheWholeParse)
{
    std::FILE* out = std::tmpfile();
    UserResolver users(UserResolver::platformLookup());
    EXPECT_EQ(CLIAnalysis::streamTest(users, out), 0);
    const std::string text = drain(out);
    EXPECT_TRUE(text.starts_with("stream test: ")) << text;
    EXPECT_TRUE(text.ends_with(" bytes left over\n")) << text;
    // The comma and space before the zero keep a count such as 10 from passing.
    EXPECT_NE(text.find(", 0 bytes left over"), std::string::npos) << text;
}

// A report that cannot be written is a failure, said on standard error.
TEST_F(CLIAnalysisTest, AReportThatCannotBeWrittenFails)
{
    // Writes to this device fail for lack of space. This first open only finds out whether it
    // exists; each argument below opens its own stream.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full on this machine";
    std::fclose(full);
    for (const std::string& argument :
        {std::string("-"), std::string("--stream-test"), file("one.json", "{}")}) {
        std::FILE* out = std::fopen("/dev/full", "w");
        std::FILE* err = std::tmpfile();
        UserResolver users(UserResolver::platformLookup());
        // Short output can wait in the stream's buffer, so the status is 1 only if the run flushes
        // before it returns. It is read before the fclose below, which would come too late to
        // affect it.
        const int status = CLIAnalysis::run(argument, users, out, err);
        std::fclose(out);
        EXPECT_EQ(status, 1) << argument;
        EXPECT_EQ(drain(err), "cannot write the report: No space left on device\n") << argument;
    }
}

TEST_F(CLIAnalysisTest, WritingTheSampleTwiceGivesIdenticalFiles)
{
    const fs::path first = dir / "a.json";
    const fs::path second = dir / "b.json";
    ASSERT_EQ(CLIAnalysis::writeSample(first), 0);
    ASSERT_EQ(CLIAnalysis::writeSample(second), 0);
    // Two empty files would also be identical, so the size is checked first.
    EXPECT_GT(fs::file_size(first), 0u);
    std::FILE* a = std::fopen(first.c_str(), "rb");
    std::FILE* b = std::fopen(second.c_str(), "rb");
    EXPECT_EQ(drain(a), drain(b));
    // The parent folder is not created for the caller; its absence gives status 1.
    EXPECT_EQ(CLIAnalysis::writeSample(dir / "no-such-folder" / "x.json"), 1);
}

} // namespace
