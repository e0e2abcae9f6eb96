/*
 * Pins the exact output of the sample generator: the random draws, hashes and time texts it is
 * built on, its JSON writer, and the event lines it makes for processes, files and routine
 * activity. Tests of events build their own Generator, call an emitter, split the collected output
 * with parseLines and look into the lines through eventName and body. The seed and the start
 * instant are fixed, so pids, times and sequence numbers can be compared with literal values. That
 * also makes the number and order of random draws part of the contract: one draw more or less
 * shifts what comes after it, which is why some tests compare the state of the random source as
 * well.
 */
#include "Model/JSONString.h"
#include "Model/UTF8.h"
#include "Sample/SampleGenerator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace SampleIncident;
using nlohmann::json;

namespace {

// Splits at line feeds and parses each piece on its own. With "{}\n{}\n" start goes 0, 3, 6, and 6
// is the size, so the loop ends with two values. Empty output gives an empty vector, and a line
// that is not valid JSON throws out of the test.
std::vector<json> parseLines(const std::string& output)
{
    std::vector<json> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end in a line feed";
            // ADD_FAILURE only records the failure and carries on. Without the break, npos + 1
            // would wrap to 0 and the loop would begin again at the first line.
            break;
        }
        lines.push_back(json::parse(output.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// Relies on the event object having a single member, whose key is the event's name and whose value
// is its body. The result refers into the given line, so the line must outlive it.
const json& body(const json& line)
{
    return line.at("event").begin().value();
}

std::string eventName(const json& line)
{
    return line.at("event").begin().key();
}

// A logged-in user's shell with pid 600. Many expectations below repeat these numbers literally,
// so changing one here means changing them there too.
Proc userProc()
{
    Proc p;
    p.pid = 600;
    p.pv = 30000;
    p.ppid = 1;
    p.parentPV = 20001;
    p.path = "/bin/zsh";
    // The path has to be set before this call, because it is handed over as the path to sign for.
    Sign::platform().apply(p, p.path);
    p.uid = 501;
    p.auid = 501;
    p.gid = 20;
    p.asid = 100008;
    // One minute before the generator's clock begins, so the start time reads 13:59:00 while
    // events start at 14:00:00.
    p.start = kStartInstant - 60;
    p.tty = "/dev/ttys001";
    p.responsible = 1;
    return p;
}

// Differs from userProc only in the fields set here: pid 600, gid 20 and the signing fields
// applied for /bin/zsh carry over.
Proc rootProc()
{
    Proc p = userProc();
    p.path = "/bin/sh";
    p.uid = 0;
    p.auid = kNoAuditUser;
    p.asid = 0;
    p.tty.reset();
    return p;
}

// ---------------------------------------------------------------------------
// Fixed values of the machinery: the random source, identifiers, hashes, time.

struct Vector {
    // Becomes part of the test's name, so it has to be unique in the table and hold only
    // characters GoogleTest accepts there, which excludes spaces and dashes.
    std::string_view name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each builds
    // its own state when the test runs.
    std::string (*actual)();
    std::string_view expected;
};

// Pads to 16 digits, so a value with leading zeros still compares equal to a full-width literal.
std::string hex(std::uint64_t value)
{
    return fmt::format("{:016X}", value);
}

// Some rows explain each other. The first draw, 74A05AABB2532C0B, divided by 2^64 is about
// 0.45557, the value of UnitFirst. advancePID moves on by the step plus one: 412 with step 8 gives
// 421, 97995 with step 4 gives 98000, still allowed, and one further wraps to 500. machTime counts
// 24000000 units a second: 1790517600 s at the start give 42972422400000000.
const Vector kVectors[] = {
    {"SplitMixFirst", [] { return hex(SplitMix{kSeed}.next()); }, "74A05AABB2532C0B"},
    {"SplitMixSecond",
        [] {
            SplitMix r{kSeed};
            r.next();
            return hex(r.next());
        },
        "F78C5D9BEDF26F98"},
    {"SplitMixThird",
        [] {
            SplitMix r{kSeed};
            r.next();
            r.next();
            return hex(r.next());
        },
        "CD0C1F8BBCEABC22"},
    {"UnitFirst", [] { return fmt::format("{:.17g}", Generator{}.unit()); }, "0.45557181064425534"},
    {"TickFirst",
        [] {
            Generator g;
            g.tick(2, 4);
            // The difference shows the rounding of the sum: near 1.79e9 neighbouring doubles lie
            // 2^-22 s apart, about 0.24 microseconds, so the digits after the sixth decimal differ
            // from the exact product.
            return fmt::format("{:.17g}", g.t - kStartInstant);
        },
        // 2 + 2 × 0.45557181064425534, rounded at the clock's magnitude.
        "2.9111435413360596"},
    {"AllocPIDFresh", [] { return std::to_string(Generator{}.allocPID()); }, "417"},
    {"AdvancePIDReachesLimit", [] { return std::to_string(advancePID(97995, 4)); }, "98000"},
    {"AdvancePIDWraps", [] { return std::to_string(advancePID(97995, 5)); }, "500"},
    {"AdvancePIDWrapsFromLimit", [] { return std::to_string(advancePID(98000, 0)); }, "500"},
    {"AdvancePIDLargestStep", [] { return std::to_string(advancePID(412, 8)); }, "421"},
    {"StableHashEmpty", [] { return hex(stableHash("")); }, "CBF29CE484222325"},
    {"StableHashABC", [] { return hex(stableHash("abc")); }, "E71FA2190541574B"},
    {"CdhashABC", [] { return cdhash("abc"); }, "8F8CCDDB086A984E3534E575D43C3F0A1DBE4490"},
    {"IsoStart", [] { return iso(kStartInstant); }, "2026-09-27T14:00:00.000000000Z"},
    {"IsoHalfSecond", [] { return iso(kStartInstant + 0.5); }, "2026-09-27T14:00:00.500000000Z"},
    {"IsoEpoch", [] { return iso(0); }, "1970-01-01T00:00:00.000000000Z"},
    {"IsoLeapDay", [] { return iso(951782400 + 86399); }, "2000-02-29T23:59:59.000000000Z"},
    // The fraction is truncated, carrying the double's error: 0.1 s at this
    // magnitude is stored a little below 0.1.
    {"IsoTruncates", [] { return iso(kStartInstant + 0.1); }, "2026-09-27T14:00:00.099999904Z"},
    {"MachTimeStart", [] { return std::to_string(machTime(kStartInstant)); }, "42972422400000000"},
    {"MachTimeNegativeClamped", [] { return std::to_string(machTime(-1)); }, "0"},
    {"ThreadID412", [] { return std::to_string(threadID(412)); }, "1002884"},
    {"ParentOfNested", [] { return std::string(parentDirectory("/private/tmp/.cache/out.zip")); },
        "/private/tmp/.cache"},
    {"ParentOfTopLevel", [] { return std::string(parentDirectory("/tmp")); }, "/"},
    {"LastComponent", [] { return std::string(lastComponent("/usr/libexec/xpcproxy")); }, "xpcproxy"},
    {"PlatformSigningIDDropsSpaces",
        [] {
            Proc p;
            // The identifier comes from the last path component, "Some App", with its space
            // dropped, and not from the bundle directory.
            Sign::platform().apply(p, "/Applications/Some App.app/Contents/MacOS/Some App");
            // An absent identifier becomes an empty text, so the row fails by comparison instead
            // of reading an empty optional.
            return p.signingID.value_or("");
        },
        "com.apple.SomeApp"},
};

class SampleVectors : public ::testing::TestWithParam<Vector> { };

TEST_P(SampleVectors, MatchesFixedValue)
{
    EXPECT_EQ(GetParam().actual(), GetParam().expected);
}

// The generator must return a std::string, hence the conversion from the view.
INSTANTIATE_TEST_SUITE_P(Sample, SampleVectors, ::testing::ValuesIn(kVectors),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// JSON text of the writer.

struct EscapeCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

// Expected texts include the surrounding quotes. In the ill-formed row, C3 is not followed by a
// continuation byte, so it becomes one U+FFFD (EF BF BD), the "(" after it survives, and the lone
// FF becomes another. The control row passes its length explicitly as a two-byte view.
const EscapeCase kEscapeCases[] = {
    {"Plain", "abc", R"("abc")"},
    {"SlashStaysPlain", "/usr/bin/true", R"("/usr/bin/true")"},
    {"QuoteAndBackslash", "say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
    {"ShortEscapes", "a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
    {"OtherControl", std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
    {"Utf8Unchanged", "caf\xC3\xA9 \xE2\x86\x92", "\"caf\xC3\xA9 \xE2\x86\x92\""},
    {"Empty", "", R"("")"},
    {"IllFormedUtf8Replaced", "a\xC3(\xFF", "\"a\xEF\xBF\xBD(\xEF\xBF\xBD\""},
    {"TruncatedSequenceAtTheEnd", "caf\xC3", "\"caf\xEF\xBF\xBD\""},
    {"DeleteStaysPlain", "a\x7f", "\"a\x7f\""},
};

class SampleJsonEscape : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(SampleJsonEscape, WritesValidString)
{
    const EscapeCase& c = GetParam();
    std::string out;
    appendJSONString(out, c.input);
    EXPECT_EQ(out, c.expected);
    // The appending and the returning form have to agree on the same text.
    EXPECT_EQ(jsonString(c.input), c.expected);
    // What a JSON reader reads back is the input, ill-formed parts replaced.
    EXPECT_EQ(json::parse(out).get<std::string>(), UTF8::lossy(c.input));
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleJsonEscape, ::testing::ValuesIn(kEscapeCases),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the raw text, because nlohmann's json keeps object members sorted by key and parsing
// would hide a change of order. The big value is 2^64 - 1, which a signed 64-bit number could not
// hold, and an empty optional is written as null instead of being left out.
TEST(SampleJson, KeepsMemberOrderAndWritesAllKinds)
{
    const std::optional<std::string> absent;
    const Json value = Json::object({
        {"z", 1},
        {"a", Json::array({true, false, nullptr})},
        {"big", std::uint64_t{18446744073709551615u}},
        {"neg", std::int64_t{-5}},
        {"none", absent},
        {"some", std::optional<std::string>("x")},
        {"list", Json::stringArray(std::vector<std::string>{"p", "q"})},
        {"empty", Json::array({})},
    });
    EXPECT_EQ(value.text(),
        R"({"z":1,"a":[true,false,null],"big":18446744073709551615,"neg":-5,)"
        R"("none":null,"some":"x","list":["p","q"],"empty":[]})");
}

// ---------------------------------------------------------------------------
// Line envelope, process object, audit token.

TEST(SampleLineFormat, EnvelopeCarriesSequenceClockAndThread)
{
    Generator g;
    Proc p = userProc();
    // Pid 412 makes the thread id comparable with the ThreadID412 row above.
    p.pid = 412;
    g.emit(p, "exit", 15, Json::object({{"stat", 0}}));
    // emit does not move the clock by itself. Without this step the second line would carry the
    // same mach_time and the comparison below would fail.
    g.tick(1, 2);
    g.emit(p, "exit", 15, Json::object({{"stat", 0}}));

    const auto lines = parseLines(g.output);
    ASSERT_EQ(lines.size(), 2u);
    const json& first = lines[0];
    // The count catches a member added or lost: twelve are checked below, and the thirteenth is
    // the process object.
    EXPECT_EQ(first.size(), 13u);
    EXPECT_EQ(first.at("schema_version"), 1);
    EXPECT_EQ(first.at("version"), 8);
    EXPECT_EQ(first.at("mach_time").get<std::uint64_t>(), 42972422400000000u);
    EXPECT_EQ(first.at("time"), "2026-09-27T14:00:00.000000000Z");
    EXPECT_EQ(first.at("event_type"), 15);
    EXPECT_EQ(first.at("action_type"), 1);
    EXPECT_EQ(first.at("action"), json::parse(R"({"result":{"result_type":0,"result":{"auth":0}}})"));
    EXPECT_EQ(first.at("seq_num"), 1);
    EXPECT_EQ(first.at("global_seq_num"), 1);
    EXPECT_EQ(first.at("thread").at("thread_id"), 1002884);
    EXPECT_EQ(first.at("deadline"), 0);
    EXPECT_EQ(first.at("event"), json::parse(R"({"exit":{"stat":0}})"));
    EXPECT_EQ(lines[1].at("seq_num"), 2);
    EXPECT_EQ(lines[1].at("global_seq_num"), 2);
    EXPECT_GT(lines[1].at("mach_time").get<std::uint64_t>(), 42972422400000000u);
    // seq holds the number for the next line, so it stands at 3 after two lines.
    EXPECT_EQ(g.seq, 3u);
}

TEST(SampleLineFormat, ProcessObjectKeysAndTimes)
{
    Generator g;
    const json p = json::parse(g.procJSON(userProc()).text());
    EXPECT_EQ(p.size(), 17u);
    EXPECT_EQ(p.at("audit_token"),
        json::parse(R"({"pid":600,"pidversion":30000,"ruid":501,"euid":501,)"
                    R"("rgid":20,"egid":20,"auid":501,"asid":100008})"));
    // Pid and version come from ppid and parentPV, and the audit user and session from the process
    // itself, while the user and group ids are 0 here.
    EXPECT_EQ(p.at("parent_audit_token"),
        json::parse(R"({"pid":1,"pidversion":20001,"ruid":0,"euid":0,)"
                    R"("rgid":0,"egid":0,"auid":501,"asid":100008})"));
    // Only the pid names the responsible process. Its version is written as 0, and the remaining
    // ids are those of the process being described.
    EXPECT_EQ(p.at("responsible_audit_token"),
        json::parse(R"({"pid":1,"pidversion":0,"ruid":501,"euid":501,)"
                    R"("rgid":20,"egid":20,"auid":501,"asid":100008})"));
    EXPECT_EQ(p.at("ppid"), 1);
    EXPECT_EQ(p.at("original_ppid"), 1);
    // The process counts as the leader of its own group, so this is its pid and not the parent's.
    EXPECT_EQ(p.at("group_id"), 600);
    EXPECT_EQ(p.at("signing_id"), "com.apple.zsh");
    EXPECT_TRUE(p.at("team_id").is_null());
    EXPECT_EQ(p.at("start_time"), "2026-09-27T13:59:00.000000000Z");
    const json& exe = p.at("executable");
    EXPECT_EQ(exe.at("path"), "/bin/zsh");
    EXPECT_EQ(exe.at("path_truncated"), false);
    EXPECT_EQ(exe.at("stat").size(), 16u);
    // 33261 is octal 100755: a regular file, readable and executable by all and writable by its
    // owner.
    EXPECT_EQ(exe.at("stat").at("st_mode"), 33261);
    EXPECT_EQ(exe.at("stat").at("st_size"), 180000);
    // Blocks of 512 bytes, rounded up: 180000 / 512 is 351.6, so 352.
    EXPECT_EQ(exe.at("stat").at("st_blocks"), 352);
    // The inode number is derived from the path alone, so one path keeps one number in all lines
    // that mention it.
    EXPECT_EQ(exe.at("stat").at("st_ino").get<std::uint64_t>(), stableHash("/bin/zsh") % 90000000);
    // Every time stamp of a file is the line's own time, also for a process
    // that started long before.
    EXPECT_EQ(exe.at("stat").at("st_birthtimespec"), "2026-09-27T14:00:00.000000000Z");
    const json& tty = p.at("tty");
    EXPECT_EQ(tty.at("path"), "/dev/ttys001");
    // 8592 is octal 20620: a character device that its owner can read and write and its group can
    // write.
    EXPECT_EQ(tty.at("stat").at("st_mode"), 8592);
}

struct ProcCase {
    std::string_view name;
    Sign sign;
    std::uint32_t uid;
    std::int32_t asid;
    // Without a value, the process is expected to name itself as responsible, which gives pid 600
    // in the last row.
    std::optional<std::int32_t> responsible;
    bool zeroCdhash;
    int category;
    int exeOwner;
    int sessionID; // 0: the process's own pid
    int egid;
    int responsiblePID;
};

// The rows vary one input at a time. With asid 0 the session id is 1 instead of the process's own
// pid. With uid 0 the token's egid is 0 although the process keeps gid 20. The executable belongs
// to user 0 in the platform-signed rows and to 501 in the others.
const ProcCase kProcCases[] = {
    {"Unsigned", Sign::unsigned_(), 501, 100008, 1, true, 0, 501, 0, 20, 1},
    {"Adhoc", Sign::adhoc("tool"), 501, 100008, 1, false, 10, 501, 0, 20, 1},
    {"Developer", Sign::developer("com.example.tool", "ABCDE12345"), 501, 100008, 1, false, 3, 501, 0, 20, 1},
    {"Platform", Sign::platform(), 501, 100008, 1, false, 1, 0, 0, 20, 1},
    {"NoAuditSession", Sign::platform(), 501, 0, 1, false, 1, 0, 1, 20, 1},
    {"RootTokenHasEgidZero", Sign::platform(), 0, 100008, 1, false, 1, 0, 0, 0, 1},
    {"NoResponsibleNamesItself", Sign::platform(), 501, 100008, std::nullopt, false, 1, 0, 0, 20, 600},
};

class SampleProcessObject : public ::testing::TestWithParam<ProcCase> { };

TEST_P(SampleProcessObject, DerivesSigningAndSessionValues)
{
    const ProcCase& c = GetParam();
    Proc p = userProc();
    // The path is the same for all rows, so a different file owner or category can only come from
    // the signing.
    p.path = "/usr/local/bin/tool";
    // Applied after the path is set, and over the platform signing that userProc brought along.
    c.sign.apply(p, p.path);
    p.uid = c.uid;
    p.asid = c.asid;
    p.responsible = c.responsible;
    Generator g;
    const json o = json::parse(g.procJSON(p).text());
    // An unsigned image is written with 40 zeros, not with null or a missing member.
    EXPECT_EQ(o.at("cdhash"), c.zeroCdhash ? std::string(40, '0') : cdhash(p.path));
    EXPECT_EQ(o.at("cs_validation_category"), c.category);
    EXPECT_EQ(o.at("executable").at("stat").at("st_uid"), c.exeOwner);
    EXPECT_EQ(o.at("session_id"), c.sessionID == 0 ? p.pid : c.sessionID);
    EXPECT_EQ(o.at("audit_token").at("egid"), c.egid);
    EXPECT_EQ(o.at("responsible_audit_token").at("pid"), c.responsiblePID);
    EXPECT_EQ(o.at("codesigning_flags").get<std::uint32_t>(), p.flags);
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleProcessObject, ::testing::ValuesIn(kProcCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Fork and exec.

struct SpawnCase {
    std::string_view name;
    bool rootParent;
    // Without a value the child takes over the parent's uid. Giving 0 is not the same as
    // inheriting 0, as the rows with a root parent show.
    std::optional<std::uint32_t> uid;
    std::optional<std::string> cwd;
    std::optional<std::vector<std::string>> env;
    std::vector<std::string> wantEnv;
    std::string_view wantCwd;
    std::uint32_t wantUid;
};

// The order counts, since the test compares whole vectors. Both environments must stay above the
// table, which copies them while the variables of this file are initialized from top to bottom.
const std::vector<std::string> kUserEnv
    = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=/Users/wrenfold", "USER=wrenfold", "SHELL=/bin/zsh"};
const std::vector<std::string> kRootEnv
    = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=/var/root", "USER=root", "SHELL=/bin/zsh"};

// The default working directory follows the same choice as the default environment: "/" for an
// explicit uid 0, otherwise the user's home. A directory or environment given in the options wins
// over both, also for root.
const SpawnCase kSpawnCases[] = {
    {"UserInherits", false, std::nullopt, std::nullopt, std::nullopt, kUserEnv, "/Users/wrenfold", 501},
    {"ExplicitRoot", false, 0u, std::nullopt, std::nullopt, kRootEnv, "/", 0},
    // Only the uid argument decides the root environment.
    {"InheritedRootKeepsUserEnvironment", true, std::nullopt, std::nullopt, std::nullopt, kUserEnv,
        "/Users/wrenfold", 0},
    {"ExplicitUserFromRoot", true, 501u, std::nullopt, std::nullopt, kUserEnv, "/Users/wrenfold", 501},
    {"GivenCwdAndEnv", false, 0u, "/private/tmp", std::vector<std::string>{"A=1"}, {"A=1"}, "/private/tmp",
        0},
};

class SampleSpawn : public ::testing::TestWithParam<SpawnCase> { };

TEST_P(SampleSpawn, EnvironmentWorkingDirectoryAndUser)
{
    const SpawnCase& c = GetParam();
    Generator g;
    const Proc parent = c.rootParent ? rootProc() : userProc();
    SpawnOptions options;
    options.uid = c.uid;
    options.cwd = c.cwd;
    options.env = c.env;
    const Proc image = g.spawn(parent, "/usr/bin/true", {"true"}, options);
    const auto lines = parseLines(g.output);
    // A spawn writes two lines, the fork and then the exec; environment and working directory are
    // in the second.
    ASSERT_EQ(lines.size(), 2u);
    const json& exec = body(lines[1]);
    EXPECT_EQ(exec.at("env").get<std::vector<std::string>>(), c.wantEnv);
    EXPECT_EQ(exec.at("cwd").at("path"), c.wantCwd);
    EXPECT_EQ(exec.at("cwd").at("stat").at("st_mode"), 16877);
    EXPECT_EQ(image.uid, c.wantUid);
    EXPECT_EQ(exec.at("target").at("audit_token").at("euid"), c.wantUid);
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleSpawn, ::testing::ValuesIn(kSpawnCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleSpawn, WritesForkThenExecAndDrawsTwice)
{
    Generator g;
    const Proc parent = userProc();
    // A copy of the source advanced by hand. Comparing states afterwards proves that spawn draws
    // exactly twice, which comparing output alone would not.
    SplitMix expectedRng = g.rng;
    expectedRng.next();
    expectedRng.next();
    const std::int32_t pv = g.nextPV;

    const Proc image
        = g.spawn(parent, "/usr/bin/id", {"id", "-u"}, {.sign = Sign::unsigned_(), .tty = "/dev/ttys009"});

    EXPECT_EQ(g.rng.state, expectedRng.state);
    // nextPV holds the last version given out. The forked child takes pv + 1 and the exec'd image
    // pv + 2, so the two lines can be told apart although the pid stays the same.
    EXPECT_EQ(g.nextPV, pv + 2);
    // The same pid as in the AllocPIDFresh row, so choosing the pid has to use the first of the
    // two draws.
    EXPECT_EQ(image.pid, 417);
    EXPECT_EQ(image.pv, pv + 2);
    EXPECT_EQ(image.ppid, parent.pid);
    EXPECT_EQ(image.parentPV, parent.pv);
    EXPECT_EQ(image.gid, 20u);
    EXPECT_EQ(image.auid, parent.auid);
    EXPECT_EQ(image.asid, parent.asid);
    EXPECT_EQ(image.tty, "/dev/ttys009");
    EXPECT_EQ(image.responsible, parent.responsible);
    EXPECT_EQ(image.flags, 0u);
    EXPECT_FALSE(image.signingID);
    // The image starts at the clock's value after the step, while the child in the fork line still
    // carries the start instant.
    EXPECT_EQ(image.start, g.t);
    EXPECT_GT(g.t, kStartInstant + 0.001);
    EXPECT_LT(g.t, kStartInstant + 0.004);

    const auto lines = parseLines(g.output);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(eventName(lines[0]), "fork");
    EXPECT_EQ(lines[0].at("event_type"), 11);
    EXPECT_EQ(lines[0].at("process").at("audit_token").at("pid"), parent.pid);
    const json& child = body(lines[0]).at("child");
    EXPECT_EQ(child.at("audit_token").at("pid"), 417);
    EXPECT_EQ(child.at("audit_token").at("pidversion"), pv + 1);
    EXPECT_EQ(child.at("executable").at("path"), parent.path);
    EXPECT_EQ(child.at("start_time"), "2026-09-27T14:00:00.000000000Z");

    // The exec is written by the forked child, before its image changes.
    EXPECT_EQ(eventName(lines[1]), "exec");
    EXPECT_EQ(lines[1].at("event_type"), 9);
    EXPECT_EQ(lines[1].at("process").at("audit_token").at("pidversion"), pv + 1);
    EXPECT_EQ(lines[1].at("process").at("executable").at("path"), parent.path);
    const json& exec = body(lines[1]);
    EXPECT_EQ(exec.at("target").at("audit_token").at("pidversion"), pv + 2);
    EXPECT_EQ(exec.at("target").at("executable").at("path"), "/usr/bin/id");
    EXPECT_EQ(exec.at("args"), json::parse(R"(["id","-u"])"));
    EXPECT_EQ(exec.at("dyld_exec_path"), "/usr/bin/id");
    EXPECT_TRUE(exec.at("script").is_null());
    EXPECT_EQ(exec.at("last_fd"), 2);
    EXPECT_EQ(exec.at("image_cputype"), 16777228);
    EXPECT_EQ(exec.at("image_cpusubtype"), 2);
    EXPECT_EQ(
        exec.at("fds"), json::parse(R"([{"fd":0,"fdtype":1},{"fd":1,"fdtype":1},{"fd":2,"fdtype":1}])"));
}

TEST(SampleSpawn, ShellScriptGetsScriptObject)
{
    Generator g;
    g.spawn(rootProc(), "/tmp/.cache/i.sh", {"/tmp/.cache/i.sh"});
    // Copied, not bound by reference: the parsed lines are a temporary that is gone at the end of
    // this statement.
    const json exec = body(parseLines(g.output).at(1));
    EXPECT_EQ(exec.at("script").at("path"), "/tmp/.cache/i.sh");
    // 33188 is octal 100644, so the script's file has no execute bit, unlike an executable's
    // 33261.
    EXPECT_EQ(exec.at("script").at("stat").at("st_mode"), 33188);
}

// ---------------------------------------------------------------------------
// File events: no draw, no clock step.

TEST(SampleFileEvents, WriteBlocksFollowSize)
{
    // The sizes sit on both sides of a block boundary: 512 bytes fill one block and 513 need two.
    // For 5380221, 10508 blocks hold 5380096 bytes, and the remaining 125 take one more.
    for (const auto& [size, blocks] : {std::pair{0, 0}, {1, 1}, {512, 1}, {513, 2}, {5380221, 10509}}) {
        // A new generator for each size, so the first line is always the one for this size.
        Generator g;
        g.write(userProc(), "/tmp/f", size);
        const json target = body(parseLines(g.output).at(0)).at("target");
        EXPECT_EQ(target.at("stat").at("st_size"), size);
        EXPECT_EQ(target.at("stat").at("st_blocks"), blocks) << "size " << size;
    }
}

TEST(SampleFileEvents, BodiesOfEachEmitter)
{
    Generator g;
    const Proc p = userProc();
    // Taken before the calls, so that the state can be compared after all seven of them.
    const SplitMix rng = g.rng;
    g.create(p, "/private/tmp/.cache", 493);
    g.rename(p, "/a/b.tmp", "/a/b");
    g.open(p, "/etc/hosts", 3);
    g.close(p, "/etc/hosts", true);
    g.unlink(p, "/x");
    g.setMode(p, "/a/b");
    g.removeQuarantine(p, "/a/b");
    EXPECT_EQ(g.rng.state, rng.state);
    EXPECT_EQ(g.t, kStartInstant);

    const auto lines = parseLines(g.output);
    ASSERT_EQ(lines.size(), 7u);
    // In the order of the calls above, because lines are matched by position.
    const std::vector<std::pair<std::string, int>> want = {{"create", 13}, {"rename", 25}, {"open", 10},
        {"close", 12}, {"unlink", 32}, {"setmode", 29}, {"deleteextattr", 70}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(eventName(lines[i]), want[i].first);
        EXPECT_EQ(lines[i].at("event_type"), want[i].second);
    }

    const json& create = body(lines[0]);
    EXPECT_EQ(create.at("destination_type"), 1);
    // The path of a new file is written in two parts, its directory and its name, here
    // "/private/tmp" and ".cache".
    const json& newPath = create.at("destination").at("new_path");
    EXPECT_EQ(newPath.at("dir").at("path"), "/private/tmp");
    EXPECT_EQ(newPath.at("dir").at("stat").at("st_mode"), 16877);
    EXPECT_EQ(newPath.at("filename"), ".cache");
    EXPECT_EQ(newPath.at("mode"), 493);

    const json& rename = body(lines[1]);
    EXPECT_EQ(rename.at("source").at("path"), "/a/b.tmp");
    EXPECT_EQ(rename.at("destination").at("new_path").at("dir").at("path"), "/a");
    EXPECT_EQ(rename.at("destination").at("new_path").at("filename"), "b");
    // The destination of a rename has the same shape as that of a create, but no mode, since the
    // file already exists.
    EXPECT_FALSE(rename.at("destination").at("new_path").contains("mode"));

    EXPECT_EQ(body(lines[2]).at("fflag"), 3);
    EXPECT_EQ(body(lines[2]).at("file").at("path"), "/etc/hosts");
    EXPECT_EQ(body(lines[3]).at("modified"), true);
    EXPECT_EQ(body(lines[3]).at("was_mapped_writable"), false);
    // The parent of a top-level path is "/" and not an empty text.
    EXPECT_EQ(body(lines[4]).at("parent_dir").at("path"), "/");
    EXPECT_EQ(body(lines[5]).at("mode"), 493);
    EXPECT_EQ(body(lines[6]).at("extattr"), "com.apple.quarantine");
}

// Unlike the single emitters above, staging moves the clock between its lines.
TEST(SampleFileEvents, ArchiveStagingWritesCreateWriteClose)
{
    Generator g;
    g.stageArchive(userProc(), "/private/tmp/.cache");
    const auto lines = parseLines(g.output);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(eventName(lines[0]), "create");
    EXPECT_EQ(body(lines[1]).at("target").at("path"), "/private/tmp/.cache/out.zip");
    EXPECT_EQ(body(lines[1]).at("target").at("stat").at("st_size"), 5380221);
    EXPECT_EQ(body(lines[2]).at("modified"), true);
    // Comparing the texts orders them by time, because the format has a fixed width and runs from
    // the year down to nanoseconds.
    EXPECT_GT(lines[2].at("time").get<std::string>(), lines[0].at("time").get<std::string>());
}

// ---------------------------------------------------------------------------
// Routine activity.

Generator castGenerator()
{
    Generator g;
    Proc root = rootProc();
    root.pid = 1;
    root.path = "/sbin/launchd";
    root.responsible.reset();
    g.launchd = root;
    g.loginwindow = g.finder = g.safari = g.tccd = g.btmAgent = userProc();
    g.shell = userProc();
    return g;
}

TEST(SampleRoutine, DeadlineReachedWritesAndDrawsNothing)
{
    // A deadline equal to the clock counts as reached, just like one in the past.
    for (const Instant offset : {0.0, -10.0}) {
        Generator g = castGenerator();
        const SplitMix rng = g.rng;
        g.routine(g.t + offset);
        EXPECT_TRUE(g.output.empty());
        EXPECT_EQ(g.rng.state, rng.state);
        EXPECT_EQ(g.step, 0);
        EXPECT_EQ(g.t, kStartInstant);
    }
}

TEST(SampleRoutine, DeadlineJustAheadRunsOneStep)
{
    Generator g = castGenerator();
    // The deadline does not cut a step short: 1 ms ahead is enough for a whole step, which leaves
    // the clock at least 25 s further on.
    g.routine(g.t + 0.001);
    EXPECT_EQ(g.step, 1);
    EXPECT_GE(g.t, kStartInstant + 25);
    const auto lines = parseLines(g.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(eventName(lines[0]), "fork");
    EXPECT_EQ(eventName(lines[1]), "exec");
    EXPECT_EQ(body(lines[1]).at("target").at("executable").at("path"),
        "/System/Library/Frameworks/CoreServices.framework/Frameworks/Metadata.framework/Versions/A/Support/"
        "mdworker_shared");
    EXPECT_EQ(eventName(lines[2]), "exit");
}

TEST(SampleRoutine, PeriodicAndOneOffActivitiesFollowStepNumber)
{
    // Run 70 steps one call at a time and record which step wrote which
    // activity's marker line.
    Generator g = castGenerator();
    std::vector<std::pair<std::int64_t, std::string>> markers;
    while (g.step < 70) {
        // Remembered before the call, so that only the text added by this step is parsed.
        const std::size_t before = g.output.size();
        // Steps move the clock much further than one second, so each call runs a single step and
        // g.step can label what it wrote.
        g.routine(g.t + 1);
        for (const json& line : parseLines(g.output.substr(before))) {
            const std::string name = eventName(line);
            std::string marker;
            if (name == "exec") {
                marker = body(line).at("target").at("executable").at("path").get<std::string>();
                marker = marker.substr(marker.rfind('/') + 1);
                // These helpers belong to the background noise and not to the numbered schedule,
                // so they are left out. A new background program has to be added here, or it shows
                // up as an unexpected marker.
                if (marker == "mdworker_shared" || marker == "xpcproxy" || marker == "trustd"
                    || marker == "cloudd" || marker == "nsurlsessiond" || marker == "iconservicesagent")
                    continue;
            } else if (name == "gatekeeper_user_override" || name == "lw_session_lock") {
                marker = name;
            } else if (name == "create"
                && body(line)
                       .at("destination")
                       .at("new_path")
                       .at("dir")
                       .at("path")
                       .get<std::string>()
                       .ends_with("/Records")) {
                marker = "cache";
            } else {
                continue;
            }
            // Read after the call, so the number is that of the step just finished, counting from
            // 1.
            markers.emplace_back(g.step, marker);
        }
    }
    // The periodic activities come back every 23 steps: git at 3, 26 and 49, ssh at 17, 40 and 63.
    // Steps 19, 21 and 68 hold activities that appear once. Seventy steps thus cover three full
    // rounds and stop before git would return at 72. Within a step the order is that of the
    // output.
    const std::vector<std::pair<std::int64_t, std::string>> want = {
        {3, "git"},
        {7, "swift"},
        {7, "weather-app"},
        {11, "jq"},
        {13, "cache"},
        {13, "cache"},
        {13, "cache"},
        {17, "ssh"},
        {19, "gatekeeper_user_override"},
        {19, "Tilewright"},
        {21, "sudo"},
        {21, "softwareupdate"},
        {26, "git"},
        {30, "swift"},
        {30, "weather-app"},
        {34, "jq"},
        {36, "cache"},
        {36, "cache"},
        {36, "cache"},
        {40, "ssh"},
        {49, "git"},
        {53, "swift"},
        {53, "weather-app"},
        {57, "jq"},
        {59, "cache"},
        {59, "cache"},
        {59, "cache"},
        {63, "ssh"},
        {68, "lw_session_lock"},
    };
    EXPECT_EQ(markers, want);
}

} // namespace
