/*
 * Checks how ESParser turns event JSON into ESEvent and ESProcessInfo values: timestamps, envelope
 * fields, process objects, audit tokens, numbers beyond their field's width, file paths and whole
 * captured logs. Many rules are tables: a struct pairs an input with its expected result, one
 * TEST_P body runs the rows, and the instantiation names each test after its row, so a new rule
 * can often be a new row. Short inputs pass through decodeText or processOf, which parse the text
 * into a JSONTestDocument and give its object to the parser. Captures go through ESParser::parse,
 * which also reports issues, versions and the bytes it consumed. Expected times come from utc,
 * which does not use parseTime, so the parser is never compared with itself.
 */
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"

#include "JSONTestDocument.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using namespace std::chrono;

// Builds an expected instant by calendar arithmetic. nanos is a plain count of nanoseconds, not
// the digits of a fraction, so .5 seconds is written 500'000'000 and .0000001 is written 100.
TimePoint utc(
    int year, unsigned month, unsigned day, int hour, int minute, int second, std::int64_t nanos = 0)
{
    // The sum starts from whole days and gains finer units, so its type ends at nanoseconds and
    // nothing is rounded. The date must be a real one: rows that test rollover pass utc the
    // normalised date, for example 2025-01-01 for the text 2024-13-01. Dates before 1970 simply
    // give negative counts: 1969-12-31T23:59:59.5 is -500'000'000 ns.
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second)
        + nanoseconds(nanos);
}

// Rows are filled by position, so the order of the members matters. The views refer to string
// literals, which live as long as the program.
struct TimeCase {
    std::string_view name;
    std::string_view text;
    // Empty means that the text must be rejected. That differs from the epoch, which is a valid
    // time.
    std::optional<TimePoint> want;
};

const TimeCase kTimeCases[] = {
    {"Fraction", "2024-05-01T10:20:30.5Z", utc(2024, 5, 1, 10, 20, 30, 500'000'000)},
    {"NanosecondFraction", "2024-05-01T10:20:30.500000000Z", utc(2024, 5, 1, 10, 20, 30, 500'000'000)},
    {"AllNineDigits", "2023-05-07T14:25:44.366219837Z", utc(2023, 5, 7, 14, 25, 44, 366'219'837)},
    {"SevenDigits", "2023-05-07T14:25:44.0000001Z", utc(2023, 5, 7, 14, 25, 44, 100)},
    {"OneNanosecond", "2023-05-07T14:25:44.000000001Z", utc(2023, 5, 7, 14, 25, 44, 1)},
    {"DotWithoutDigits", "2023-05-07T14:25:44.Z", utc(2023, 5, 7, 14, 25, 44)},
    {"TenDigitsRoundDown", "2023-05-07T14:25:44.1234567894Z", utc(2023, 5, 7, 14, 25, 44, 123'456'789)},
    {"TenDigitsRoundUp", "2023-05-07T14:25:44.1234567896Z", utc(2023, 5, 7, 14, 25, 44, 123'456'790)},
    {"TenDigitsRoundIntoTheNextSecond", "2023-05-07T14:25:44.9999999999Z", utc(2023, 5, 7, 14, 25, 45)},
    {"FractionBeforeAnOffset", "2023-05-07T16:25:44.25+02:00", utc(2023, 5, 7, 14, 25, 44, 250'000'000)},
    {"PositiveOffset", "2024-05-01T12:20:30+02:00", utc(2024, 5, 1, 10, 20, 30)},
    {"NegativeOffsetWithFraction", "2024-05-01T05:50:30.25-04:30", utc(2024, 5, 1, 10, 20, 30, 250'000'000)},
    {"SpaceAndNoZoneIsUTC", "2024-05-01 10:20:30", utc(2024, 5, 1, 10, 20, 30)},
    {"AnySeparators", "2024/05/01x10.20.30Z", utc(2024, 5, 1, 10, 20, 30)},
    {"ShortOffsetIsUTC", "2024-05-01T10:20:30+02:0", utc(2024, 5, 1, 10, 20, 30)},
    {"NonDigitOffsetIsUTC", "2024-05-01T10:20:30+0x:00", utc(2024, 5, 1, 10, 20, 30)},
    {"MonthRollsOver", "2024-13-01T00:00:00Z", utc(2025, 1, 1, 0, 0, 0)},
    {"DayZeroRollsBack", "2024-03-00T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
    {"HourRollsOver", "2024-05-01T25:00:61Z", utc(2024, 5, 2, 1, 1, 1)},
    {"BeforeTheEpoch", "1969-12-31T23:59:59.5Z", utc(1969, 12, 31, 23, 59, 59, 500'000'000)},
    {"LastInstantThatFits", "2262-04-11T23:47:14.999999999Z", utc(2262, 4, 11, 23, 47, 14, 999'999'999)},
    {"FirstInstantBeyond", "2262-04-11T23:47:17Z", std::nullopt},
    {"YearBeyondNanosecondRange", "9999-12-31T23:59:59Z", std::nullopt},
    {"YearZeroBeyondNanosecondRange", "0000-01-01T00:00:00Z", std::nullopt},
    {"NoLeadingZeros", "2024-5-1T10:20:30Z", std::nullopt},
    {"TooShort", "2024-05-01T10:20:3", std::nullopt},
    {"Empty", "", std::nullopt},
    {"LetterInYear", "2O24-05-01T10:20:30Z", std::nullopt},
};

class TimeParsing : public testing::TestWithParam<TimeCase> { };

TEST_P(TimeParsing, Parses)
{
    // Both sides are optionals, so a rejected text matches only a row without a time, and a parsed
    // one must agree to the nanosecond.
    EXPECT_EQ(ESParser::parseTime(GetParam().text), GetParam().want);
}

// GoogleTest requires parameter names to be unique, not empty and free of spaces and punctuation.
// The row names must keep to that, here and in the other tables.
INSTANTIATE_TEST_SUITE_P(Envelope, TimeParsing, testing::ValuesIn(kTimeCases),
    [](const auto& info) { return std::string(info.param.name); });

// Decodes one event object with fixed ids, 7 for the event and 2 for the source, which
// ReadsTheCommonFields looks for again. The document is destroyed on return, so callers read the
// event's texts after the JSON they came from is gone.
std::optional<ESEvent> decodeText(std::string_view json)
{
    const JSONTestDocument document(json);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. The text is printed so that a malformed row can be told from a decoding
    // failure.
    EXPECT_TRUE(document.ok()) << json;
    // The event gets its own copy of the text as its raw bytes, since json is only a view.
    return ESParser::decode(
        document.object(), SharedBytes(std::string(json)), EventID{7}, SourceID{2}, UserResolver::shared());
}

TEST(EnvelopeDecoding, ReadsTheCommonFields)
{
    // The sequence numbers are chosen to expose a detour through double: 18446744073709551615 is
    // the largest unsigned 64-bit value, and 1152921500312525701 is above 2^53 and odd, so a
    // double would round it.
    const auto event = decodeText(R"({
        "event": {"write": {"target": {"path": "/tmp/a"}}}, "time": "2024-05-01T10:20:30Z",
        "event_type": 10, "version": 7, "schema_version": 1, "seq_num": 18446744073709551615,
        "global_seq_num": 1152921500312525701, "thread": {"thread_id": 99}, "action_type": 1})");
    ASSERT_TRUE(event);
    EXPECT_EQ(raw(event->id), 7);
    EXPECT_EQ(raw(event->source), 2);
    EXPECT_EQ(event->type, "write");
    EXPECT_EQ(event->time, utc(2024, 5, 1, 10, 20, 30));
    EXPECT_EQ(event->typeNumber, 10);
    EXPECT_EQ(event->version, 7);
    EXPECT_EQ(event->schemaVersion, 1);
    EXPECT_EQ(event->seqNum, 18446744073709551615ull);
    EXPECT_EQ(event->globalSeqNum, 1152921500312525701ull);
    EXPECT_EQ(event->threadID, 99u);
    EXPECT_FALSE(event->isAuth);
    // The JSON has no process member. The event must then equal a default process in every
    // compared field instead of failing to decode.
    EXPECT_EQ(event->process, ESProcessInfo{});
    EXPECT_EQ(event->detail, "/tmp/a"); // the first path, as the write decoder sets no detail
    // The raw bytes must start at the object's opening brace.
    EXPECT_EQ(event->raw.view().substr(0, 1), "{");
}

// The expected results that many rows share are defaults, so a row states only what differs: a
// notify event, no type number and the epoch as its time.
struct EnvelopeCase {
    std::string_view name;
    std::string_view json;
    // False means that decode returns nothing. The members after it are then not looked at.
    bool decodes;
    bool isAuth = false;
    std::optional<std::int64_t> typeNumber = {};
    TimePoint time = {};
};

// Only a numeric zero marks an auth event: 0, 0.0 and false do. 0.5 must not be cut to 0, 2^64
// (1.8446744073709552e19) must not wrap to 0, and null or the string "0" do not count. A bad time
// or type number costs only that field, but an event without an object member under "event" is
// dropped. In the last row x is skipped because 1 is no object, and fork wins over exit because it
// comes first.
const EnvelopeCase kEnvelopeCases[] = {
    {"NoTimeIsTheEpoch", R"({"event":{"fork":{}}})", true},
    {"UnparsableTimeIsTheEpoch", R"({"event":{"fork":{}},"time":"2024-5-1T10:20:30Z"})", true},
    {"TimeAsNumberIsTheEpoch", R"({"event":{"fork":{}},"time":1714558830})", true},
    {"ActionTypeZeroIsAuth", R"({"event":{"fork":{}},"action_type":0,"event_type":11})", true, true, 11},
    {"ActionTypeOneIsNotify", R"({"event":{"fork":{}},"action_type":1})", true, false},
    {"ActionTypeFalseIsAuth", R"({"event":{"fork":{}},"action_type":false})", true, true},
    {"ActionTypeZeroDoubleIsAuth", R"({"event":{"fork":{}},"action_type":0.0})", true, true},
    {"ActionTypeFractionIsNotify", R"({"event":{"fork":{}},"action_type":0.5})", true, false},
    {"ActionTypeNullIsNotify", R"({"event":{"fork":{}},"action_type":null})", true, false},
    {"ActionTypeAsStringIsNotify", R"({"event":{"fork":{}},"action_type":"0"})", true, false},
    {"ActionTypeOf2To64IsNotify", R"({"event":{"fork":{}},"action_type":1.8446744073709552e19})", true,
        false},
    {"EventTypeAsStringIsAbsent", R"({"event":{"fork":{}},"event_type":"11"})", true, false},
    {"EmptyEventObject", R"({"event":{},"time":"2024-05-01T10:20:30Z"})", false},
    {"EventNotAnObject", R"({"event":"fork"})", false},
    {"NoEventKey", R"({"time":"2024-05-01T10:20:30Z"})", false},
    {"FirstObjectMemberGivesTheType", R"({"event":{"x":1,"fork":{},"exit":{}}})", true},
};

class EnvelopeCases : public testing::TestWithParam<EnvelopeCase> { };

TEST_P(EnvelopeCases, Decodes)
{
    const auto& c = GetParam();
    const auto event = decodeText(c.json);
    ASSERT_EQ(event.has_value(), c.decodes);
    // The assertion above has already shown that a missing event is what the row wants, so there
    // is nothing left to compare.
    if (!event)
        return;
    // The rows that decode all use fork, so the type is fixed here and not stored in the table. A
    // row with another event type would need a new member.
    EXPECT_EQ(event->type, "fork");
    EXPECT_EQ(event->isAuth, c.isAuth);
    EXPECT_EQ(event->typeNumber, c.typeNumber);
    EXPECT_EQ(event->time, c.time);
    // No row has a version or a thread, so these two lines check the defaults: 0 for the version,
    // absent for the thread.
    EXPECT_EQ(event->version, 0);
    EXPECT_FALSE(event->threadID);
}

INSTANTIATE_TEST_SUITE_P(Envelope, EnvelopeCases, testing::ValuesIn(kEnvelopeCases),
    [](const auto& info) { return std::string(info.param.name); });

// Reads json itself as a process object, without an event around it. The result is returned after
// the document is destroyed, as in decodeText.
std::optional<ESProcessInfo> processOf(std::string_view json)
{
    const JSONTestDocument document(json);
    EXPECT_TRUE(document.ok()) << json;
    return ESParser::process(document.object());
}

TEST(ProcessDecoding, FullObject)
{
    // The values differ where a mix-up would matter: ruid 501 against euid 0, rgid 20 against egid
    // 80, and a different pid for the process, its parent and its responsible process. The raw
    // string keeps the backslashes of "\/usr\/bin\/tool", so the path also checks that JSON
    // escapes are resolved.
    const auto process = processOf(R"({
        "audit_token": {"pid": 14522, "pidversion": 42966, "ruid": 501, "euid": 0, "auid": 501, "rgid": 20,
                        "egid": 80, "asid": 100019},
        "ppid": 14518, "original_ppid": 1, "group_id": 14518, "session_id": 14517,
        "codesigning_flags": 570425859, "is_platform_binary": 1, "is_es_client": false,
        "cdhash": "98C4", "signing_id": "com.example.tool", "team_id": "ABCDE12345",
        "executable": {"path": "\/usr\/bin\/tool", "stat": {"st_ino": 1152921500312525701}},
        "tty": {"path": "/dev/ttys002"}, "start_time": "2023-05-07T14:25:44.366137Z",
        "responsible_audit_token": {"pid": 591}, "parent_audit_token": {"pid": 14518, "pidversion": 42958}})");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->pid, 14522);
    EXPECT_EQ(process->pidversion, 42966);
    EXPECT_EQ(process->ruid, 501u);
    EXPECT_EQ(process->euid, 0u);
    EXPECT_EQ(process->auid, 501u);
    EXPECT_EQ(process->rgid, 20u);
    EXPECT_EQ(process->egid, 80u);
    EXPECT_EQ(process->asid, 100019);
    EXPECT_EQ(process->ppid, 14518);
    EXPECT_EQ(process->originalPPID, 1);
    EXPECT_EQ(process->groupID, 14518);
    EXPECT_EQ(process->sessionID, 14517);
    EXPECT_EQ(process->csFlags, 570425859u);
    EXPECT_TRUE(process->isPlatform); // 1 counts as true
    EXPECT_FALSE(process->isESClient);
    EXPECT_EQ(process->cdhash, "98C4");
    EXPECT_EQ(process->signingID, "com.example.tool");
    EXPECT_EQ(process->teamID, "ABCDE12345");
    EXPECT_EQ(process->path, "/usr/bin/tool");
    EXPECT_EQ(process->tty, "/dev/ttys002");
    // Six fraction digits are microseconds: .366137 is 366'137'000 ns.
    EXPECT_EQ(process->startTime, utc(2023, 5, 7, 14, 25, 44, 366'137'000));
    EXPECT_EQ(process->responsiblePID, 591);
    EXPECT_EQ(process->parentPID, 14518);
    EXPECT_EQ(process->parentPIDVersion, 42958);
}

TEST(ProcessDecoding, MissingAndMistypedValuesKeepDefaults)
{
    // No object gives no process, whereas an object that lacks members, as below, gives a process
    // with defaults.
    EXPECT_FALSE(ESParser::process(std::nullopt));

    const auto bare = processOf(R"({"ppid": 9, "team_id": "", "start_time": "yesterday",
                                    "responsible_audit_token": {}, "parent_audit_token": {"pidversion": 3}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->pid, 0);
    // A missing audit user must not read as 0, because uid 0 is root.
    EXPECT_EQ(bare->auid, kUnsetID);
    EXPECT_EQ(bare->originalPPID, 9); // defaults to ppid
    EXPECT_FALSE(bare->teamID); // an empty team id is no team id
    EXPECT_FALSE(bare->startTime);
    // An empty token and a token without a pid both leave the pid absent. The parent's version is
    // still read on its own, so a version may be present where the pid is not.
    EXPECT_FALSE(bare->responsiblePID);
    EXPECT_FALSE(bare->parentPID);
    EXPECT_EQ(bare->parentPIDVersion, 3);
    EXPECT_EQ(bare->path, "");
    EXPECT_FALSE(bare->tty);

    const auto stringPid = processOf(R"({"audit_token": {"pid": "42", "euid": 501}, "team_id": null})");
    ASSERT_TRUE(stringPid);
    // A pid given as a string is not converted, even when it holds digits. The wrong type affects
    // that member alone: euid from the same token is read.
    EXPECT_EQ(stringPid->pid, 0);
    EXPECT_EQ(stringPid->euid, 501u);
    EXPECT_EQ(stringPid->auid, kUnsetID);
    EXPECT_FALSE(stringPid->teamID);
    EXPECT_NE(stringPid->signer(), SignerKind::developer);
}

// A key the object repeats is read from its first member, as the keyed
// readers do, even when that member is of the wrong kind.
TEST(ProcessDecoding, FirstOfARepeatedMemberWins)
{
    // Each key appears twice with different values, so every assertion shows which member was
    // used. For ppid, team_id and parent_audit_token the first value is unusable and the second is
    // good, which catches a reader that goes on searching after a mistyped value.
    const auto process = processOf(R"({"ppid": "9", "ppid": 9, "team_id": 5, "team_id": "T1",
        "cdhash": "A1", "cdhash": "B2", "signing_id": "first", "signing_id": "second",
        "executable": {"path": "/bin/a"}, "executable": {"path": "/bin/b"},
        "is_platform_binary": true, "is_platform_binary": false, "tty": "/dev/ttys001", "tty": "/dev/ttys002",
        "audit_token": {"pid": 1}, "audit_token": {"pid": 2}, "start_time": "2023-05-07T14:25:44Z",
        "start_time": "2024-01-01T00:00:00Z", "parent_audit_token": [], "parent_audit_token": {"pid": 8}})");
    ASSERT_TRUE(process);
    // The first ppid is the string "9", so the result is the default 0 and not the 9 that follows.
    EXPECT_EQ(process->ppid, 0);
    EXPECT_FALSE(process->teamID);
    EXPECT_EQ(process->cdhash, "A1");
    EXPECT_EQ(process->signingID, "first");
    EXPECT_EQ(process->path, "/bin/a");
    EXPECT_TRUE(process->isPlatform);
    EXPECT_EQ(process->tty, "/dev/ttys001");
    EXPECT_EQ(process->pid, 1);
    EXPECT_EQ(process->startTime, utc(2023, 5, 7, 14, 25, 44, 0));
    // The first parent token is an empty array, which has no pid, and the second token with pid 8
    // must not fill the gap.
    EXPECT_FALSE(process->parentPID);
}

// The audit token as named members or as the kernel's eight integers
// (auid, euid, egid, ruid, rgid, pid, asid, pidversion).
struct TokenCase {
    std::string_view name;
    std::string_view token;
    // The expected values are not in token order: pid, pidversion and asid come first, then the
    // five ids. The array [501,0,20,502,80,21497,100013,38282] is therefore written as 21497,
    // 38282, 100013, 501, 0, 20, 502, 80.
    std::int32_t pid, pidversion, asid;
    std::uint32_t auid, euid, egid, ruid, rgid;
};

// Array elements count by position, so a mistyped one leaves a gap and does not shift the rest: in
// [null,"501",20,{},20,"6",7,8] asid is still 7 and pidversion 8. An array of six ends at the pid,
// leaving asid and pidversion at 0. In each row a field without a readable value shows its
// default, which is kUnsetID for auid and 0 for the others.
const TokenCase kTokenCases[] = {
    {"Object",
        R"({"auid":501,"euid":0,"egid":20,"ruid":502,"rgid":80,"pid":21497,"asid":100013,"pidversion":38282})",
        21497, 38282, 100013, 501, 0, 20, 502, 80},
    {"ArrayOfEight", "[501,0,20,502,80,21497,100013,38282]", 21497, 38282, 100013, 501, 0, 20, 502, 80},
    {"ArrayUnsetAuid", "[4294967295,0,0,0,0,1,100012,1029]", 1, 1029, 100012, kUnsetID, 0, 0, 0, 0},
    {"ArrayNegativeAuidKeepsItsBits", "[-1,0,0,0,0,7,0,3]", 7, 3, 0, kUnsetID, 0, 0, 0, 0},
    {"ShortArrayLeavesDefaults", "[501,501,20,501,20,33]", 33, 0, 0, 501, 501, 20, 501, 20},
    {"EmptyArray", "[]", 0, 0, 0, kUnsetID, 0, 0, 0, 0},
    {"LongerArrayReadsTheFirstEight", "[1,2,3,4,5,6,7,8,9]", 6, 8, 7, 1, 2, 3, 4, 5},
    {"MistypedElementsStayDefault", R"([null,"501",20,{},20,"6",7,8])", 0, 8, 7, kUnsetID, 0, 20, 0, 20},
    {"FirstOfRepeatedKeyWins", R"({"pid":"x","pid":5,"euid":1,"euid":2})", 0, 0, 0, kUnsetID, 1, 0, 0, 0},
    {"StringIsNoToken", R"("501,0,20")", 0, 0, 0, kUnsetID, 0, 0, 0, 0},
};

class AuditTokens : public testing::TestWithParam<TokenCase> { };

TEST_P(AuditTokens, ReadInKernelOrder)
{
    const auto& c = GetParam();
    // The same token is placed under all three keys, so one row covers the three readers. Doubled
    // braces are literal braces in a format string, and {0} repeats the single argument.
    const std::string json = fmt::format(
        R"({{"audit_token":{0},"parent_audit_token":{0},"responsible_audit_token":{0},"ppid":4}})", c.token);
    const auto process = processOf(json);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->pid, c.pid);
    EXPECT_EQ(process->pidversion, c.pidversion);
    EXPECT_EQ(process->asid, c.asid);
    EXPECT_EQ(process->auid, c.auid);
    EXPECT_EQ(process->euid, c.euid);
    EXPECT_EQ(process->egid, c.egid);
    EXPECT_EQ(process->ruid, c.ruid);
    EXPECT_EQ(process->rgid, c.rgid);
    // The parent and responsible tokens take the same forms; a token that is
    // neither an object nor an array leaves their pids absent.
    const bool isToken = c.token.front() == '{' || c.token.front() == '[';
    // A pid of 0 in a row stands for a pid that could not be read, which the parent reports as
    // absent. This holds because no row has a real pid of 0; such a row would need its own flag.
    EXPECT_EQ(process->parentPID.has_value(), isToken && c.pid != 0);
    if (process->parentPID) {
        EXPECT_EQ(process->parentPID, c.pid);
        // The short array has pid 33 but no pidversion. The parent's version is optional, so its
        // absence is compared as the 0 that the process itself reports.
        EXPECT_EQ(process->parentPIDVersion.value_or(0), c.pidversion);
        EXPECT_EQ(process->responsiblePID, c.pid);
    }
}

INSTANTIATE_TEST_SUITE_P(Envelope, AuditTokens, testing::ValuesIn(kTokenCases),
    [](const auto& info) { return std::string(info.param.name); });

// A number keeps its bits when it fits its field's width as a signed or an
// unsigned integer (-1 is 4294967295 as a uid). A number beyond the width
// reads as the field's "unknown": unset for user and group ids, unset for
// pids (kUnsetPID, which no process has, the process's own pid also kept as
// read), 0 for versions and flags, absent for an optional field. Keeping its
// low bits would let a hostile capture name a real process (2^32 + 460 as
// pid 460), and a default of 0 would make an unknown user root and an
// unknown process the kernel.
struct RangeCase {
    std::string_view name;
    // Written without the enclosing braces, which the test adds.
    std::string_view process; // members of the process object
    // A plain function pointer, so the lambdas in the table cannot capture. Each one sets only
    // what should differ from a default process; a field it does not mention must keep its
    // default.
    void (*want)(ESProcessInfo&); // applied to the empty process
};

// Several inputs are picked for the plausible value their low 32 bits would give: 4294967297 would
// become pid 1, 4294967296 pid 0 and 4294967797 uid 501. Others sit on a limit: 2147483647 fits,
// 2147483648 fits only as unsigned and turns negative, and -2147483649 is one below the smallest
// signed value.
const RangeCase kRangeCases[] = {
    // Pids: unknown is unset, kept as read; versions and audit sessions: unknown is 0.
    {"PidAbove32Bits", R"("audit_token":{"pid":4294967756,"euid":501})",
        [](ESProcessInfo& p) {
            p.euid = 501;
            p.pid = kUnsetPID;
            p.pidAsRead = std::string("4294967756");
        }},
    {"PidOf2To32IsUnset", R"("audit_token":{"pid":4294967296})",
        [](ESProcessInfo& p) {
            p.pid = kUnsetPID;
            p.pidAsRead = std::string("4294967296");
        }},
    {"PidOf2To31KeepsItsBits", R"("audit_token":{"pid":2147483648})",
        [](ESProcessInfo& p) { p.pid = -2147483647 - 1; }},
    {"LargestPidFits", R"("audit_token":{"pid":2147483647})", [](ESProcessInfo& p) { p.pid = 2147483647; }},
    {"NegativePidFits", R"("audit_token":{"pid":-5})", [](ESProcessInfo& p) { p.pid = -5; }},
    {"PidBelow32Bits", R"("audit_token":{"pid":-2147483649,"pidversion":-1})",
        [](ESProcessInfo& p) {
            // The neighbour of the bad pid still fits, which shows that each number of a token is
            // judged by itself.
            p.pidversion = -1;
            p.pid = kUnsetPID;
            p.pidAsRead = std::string("-2147483649");
        }},
    {"HugeDoublePid", R"("audit_token":{"pid":4294967756.0,"pidversion":1e300})",
        [](ESProcessInfo& p) {
            p.pid = kUnsetPID;
            // The number was written as a double, yet the kept text has no decimal point. The
            // pidversion of 1e300 reads as 0, the default, and so is not set here.
            p.pidAsRead = std::string("4294967756");
        }},
    {"FractionStillCut", R"("audit_token":{"pid":460.9})", [](ESProcessInfo& p) { p.pid = 460; }},
    {"AsidAbove32Bits", R"("audit_token":{"asid":8589934592,"pid":3})", [](ESProcessInfo& p) { p.pid = 3; }},
    {"ArrayTokenPidAbove32Bits", R"("audit_token":[501,0,20,502,80,4294967756,7,3])",
        [](ESProcessInfo& p) {
            // Only the sixth element is out of range. The euid of 0 was read too but equals the
            // default, so it needs no line.
            p.auid = 501;
            p.egid = 20;
            p.ruid = 502;
            p.rgid = 80;
            p.asid = 7;
            p.pidversion = 3;
            p.pid = kUnsetPID;
            p.pidAsRead = std::string("4294967756");
        }},
    {"ParentsAbove32Bits", R"("ppid":4294967297,"original_ppid":-2147483649,"group_id":2147483648)",
        [](ESProcessInfo& p) {
            // The lowest 32-bit integer is written as a subtraction because 2147483648 does not
            // fit an int, and the minus sign would apply only after that literal.
            p.groupID = -2147483647 - 1;
            // Unlike the process's own pid, an unknown parent pid leaves no text in pidAsRead, and
            // the comparison of the whole struct would show it if it did.
            p.ppid = p.originalPPID = kUnsetPID;
        }},
    {"OriginalParentBeyondIsNotTheParent", R"("ppid":12,"original_ppid":1e12,"session_id":-1)",
        [](ESProcessInfo& p) {
            p.ppid = 12;
            // A missing original parent takes the value of ppid, but one that is present and out
            // of range does not. Showing 12 here would present a guess as something the capture
            // said.
            p.originalPPID = kUnsetPID;
            p.sessionID = -1;
        }},
    {"ParentOfAllBitsSet", R"("ppid":4294967295)", [](ESProcessInfo& p) { p.ppid = p.originalPPID = -1; }},
    // Optional pids: beyond the width they stay absent.
    {"OtherTokensAbove32Bits",
        R"("parent_audit_token":{"pid":4294967297,"pidversion":2},"responsible_audit_token":[0,0,0,0,0,4294967297])",
        [](ESProcessInfo& p) { p.parentPIDVersion = 2; }},
    {"OtherTokensKeepTheirBits",
        R"("parent_audit_token":{"pid":4294967295,"pidversion":-1},"responsible_audit_token":{"pid":-3})",
        [](ESProcessInfo& p) {
            // 4294967295 fits 32 bits as an unsigned number, so it keeps its bits and becomes -1
            // in the signed field.
            p.parentPID = -1;
            p.parentPIDVersion = -1;
            p.responsiblePID = -3;
        }},
    // User and group ids: unknown is unset, never root.
    {"NegativeUidsKeepTheirBits", R"("audit_token":{"ruid":-1,"euid":-1,"auid":-2})",
        [](ESProcessInfo& p) {
            p.ruid = 4294967295u;
            p.euid = 4294967295u;
            p.auid = 4294967294u;
        }},
    {"NegativeDoubleUid", R"("audit_token":{"euid":-1.0,"ruid":-2})",
        [](ESProcessInfo& p) {
            // A negative double with no fraction is treated like the integer: -1.0 gives the same
            // bits as -1.
            p.euid = 4294967295u;
            p.ruid = 4294967294u;
        }},
    {"UidAbove32Bits", R"("audit_token":{"euid":4294967797,"auid":4294967295})",
        [](ESProcessInfo& p) { p.euid = kUnsetID; }},
    {"UidsBeyond32BitsAreUnset", R"("audit_token":{"ruid":1e10,"auid":-2147483649,"euid":0})",
        [](ESProcessInfo& p) { p.ruid = kUnsetID; }},
    {"GidsKeepTheirBitsOrAreUnset", R"("audit_token":{"rgid":-1,"egid":4294967296})",
        [](ESProcessInfo& p) {
            p.rgid = 4294967295u;
            p.egid = kUnsetID;
        }},
    {"ArrayTokenUidsBeyond", "\"audit_token\":[0,8589934592,-1,1e20,5,9,0,0]",
        [](ESProcessInfo& p) {
            // This 0 must be stated because the default of auid is kUnsetID. It shows that a real
            // audit user of root is kept.
            p.auid = 0;
            // 8589934592 is 2^33, whose low 32 bits are all 0. Cutting it to the field's width
            // would turn an unknown user into root.
            p.euid = kUnsetID;
            p.egid = 4294967295u;
            p.ruid = kUnsetID;
            p.rgid = 5;
            p.pid = 9;
        }},
    {"MistypedUidIsMissing", R"("audit_token":{"euid":"-1","ruid":null})", [](ESProcessInfo&) {}},
    // Code-signing flags: all bits of -1, unknown is none.
    {"CodesigningFlagsNegative", R"("codesigning_flags":-1)",
        [](ESProcessInfo& p) { p.csFlags = 0xffffffffu; }},
    {"CodesigningFlagsAbove32Bits", R"("codesigning_flags":4294967297,"session_id":9)",
        [](ESProcessInfo& p) { p.sessionID = 9; }},
};

class NumberRanges : public testing::TestWithParam<RangeCase> { };

TEST_P(NumberRanges, ANumberKeepsItsBitsOrReadsAsUnknown)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "{" + std::string&&.
    std::string json = "{";
    json.append(GetParam().process).append("}");
    const auto process = processOf(json);
    ASSERT_TRUE(process);
    // The expectation starts as a default process and the row then changes it. Comparing whole
    // structs also catches a number that ends up in a field the row never named.
    ESProcessInfo want;
    GetParam().want(want);
    EXPECT_EQ(*process, want);
}

INSTANTIATE_TEST_SUITE_P(Envelope, NumberRanges, testing::ValuesIn(kRangeCases),
    [](const auto& info) { return std::string(info.param.name); });

// The envelope's numbers follow the same rule at their own widths: 64 bits
// for the sequence numbers, versions and the thread.
struct EnvelopeRangeCase {
    std::string_view name;
    std::string_view members;
    // The type number is optional, so out of range means absent here, while the versions and
    // sequence numbers below fall back to 0.
    std::optional<std::int64_t> typeNumber;
    std::int64_t version, schemaVersion;
    std::uint64_t seqNum, globalSeqNum;
    std::optional<std::uint64_t> threadID;
};

// 64-bit fields keep their bits in both directions: -2 becomes 18446744073709551614 as a sequence
// number, and 9223372036854775808 (2^63) becomes the lowest signed value as a version. 1.9e19 and
// 2e19 are just above 2^64, about 1.845e19, and -1.5e19 is below -2^63, so none of them fits
// either way. A fraction is cut towards zero: -3.5 gives -3.
const EnvelopeRangeCase kEnvelopeRangeCases[] = {
    {"NegativeSequenceNumbersKeepTheirBits", R"("seq_num":-1,"global_seq_num":-2,"thread":{"thread_id":-7})",
        std::nullopt, 0, 0, 18446744073709551615u, 18446744073709551614u, 18446744073709551609u},
    {"LargestUnsignedFits", R"("seq_num":18446744073709551615,"version":9223372036854775808)", std::nullopt,
        std::numeric_limits<std::int64_t>::min(), 0, 18446744073709551615u, 0, std::nullopt},
    {"BeyondSixtyFourBits",
        R"("event_type":1e300,"schema_version":-1.5e19,"global_seq_num":1.9e19,"thread":{"thread_id":2e19})",
        std::nullopt, 0, 0, 0, 0, std::nullopt},
    {"NegativeVersionsFit", R"("event_type":-1,"version":-2,"schema_version":-3.5)", -1, -2, -3, 0, 0,
        std::nullopt},
    {"MistypedNumbersAreMissing", R"("seq_num":"5","global_seq_num":null,"version":"8")", std::nullopt, 0, 0,
        0, 0, std::nullopt},
};

class EnvelopeRanges : public testing::TestWithParam<EnvelopeRangeCase> { };

TEST_P(EnvelopeRanges, ANumberKeepsItsBitsOrReadsAsUnknown)
{
    const auto& c = GetParam();
    // The text ends in a comma, so a row must supply at least one member for the JSON to be valid.
    std::string json = R"({"event":{"fork":{}},)";
    json.append(c.members).append("}");
    const auto event = decodeText(json);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->typeNumber, c.typeNumber);
    EXPECT_EQ(event->version, c.version);
    EXPECT_EQ(event->schemaVersion, c.schemaVersion);
    EXPECT_EQ(event->seqNum, c.seqNum);
    EXPECT_EQ(event->globalSeqNum, c.globalSeqNum);
    EXPECT_EQ(event->threadID, c.threadID);
}

INSTANTIATE_TEST_SUITE_P(Envelope, EnvelopeRanges, testing::ValuesIn(kEnvelopeRangeCases),
    [](const auto& info) { return std::string(info.param.name); });

// An effective uid of -1 is the unset id, shown as such, not root.
TEST(EnvelopeDecoding, NegativeEffectiveUidIsUnsetNotRoot)
{
    const auto event = decodeText(
        R"({"event":{"fork":{}},"process":{"audit_token":{"euid":-1},"executable":{"path":"/bin/x"}}})");
    ASSERT_TRUE(event);
    // The dash in the parentheses stands where a user name would be. Searching for the number and
    // the dash together rules out an entry that has the right id but names a user.
    EXPECT_NE(EventFormatter::text(*event, UserResolver::shared()).find("euid=4294967295(\u2014)"),
        std::string::npos)
        << EventFormatter::text(*event, UserResolver::shared());
}

struct FileCase {
    std::string_view name;
    std::string_view value;
    // An empty string and no value are different results: the value "" gives an empty path, while
    // null, a number or an object without a usable path gives none.
    std::optional<std::string> want;
};

// The key path wins over file_path even when it comes later in the object, so the choice goes by
// key and not by position. A nested "file" is followed as deep as it goes and may end in a plain
// string as well as in an object.
const FileCase kFileCases[] = {
    {"PlainString", R"("/bin/ls")", "/bin/ls"},
    {"ObjectWithPath", R"({"path": "/bin/ls", "path_truncated": false})", "/bin/ls"},
    {"ObjectWithFilePath", R"({"file_path": "/bin/ls"})", "/bin/ls"},
    {"PathBeforeFilePath", R"({"file_path": "/b", "path": "/a"})", "/a"},
    {"NestedFile", R"({"file": {"path": "/bin/ls"}})", "/bin/ls"},
    {"DeeplyNestedFile", R"({"file": {"file": {"file": "/bin/ls"}}})", "/bin/ls"},
    {"EmptyString", R"("")", ""},
    {"Null", "null", std::nullopt},
    {"Number", "5", std::nullopt},
    {"PathNotAString", R"({"path": 5})", std::nullopt},
    {"EmptyObject", "{}", std::nullopt},
};

class FileValues : public testing::TestWithParam<FileCase> { };

TEST_P(FileValues, ReadsThePath)
{
    // The value is wrapped in an object under "v", so that null, numbers and strings can be looked
    // up by key just like a member of a real event.
    const JSONTestDocument document("{\"v\":" + std::string(GetParam().value) + "}");
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(ESParser::file(document.object().value("v")), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Envelope, FileValues, testing::ValuesIn(kFileCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileValues, AbsentValue)
{
    // No value at all, as a lookup of a missing key would give, is tested apart from the JSON null
    // in the table.
    EXPECT_FALSE(ESParser::file(std::nullopt));
}

// Reads a whole capture. Binary mode keeps line ends unchanged, which matters where bytesConsumed
// is compared with the size of the text. A file that cannot be opened yields an empty string and
// no error, so a caller notices it only through its own assertions.
std::string readFixture(std::string_view name)
{
    std::ifstream in(std::string(QUESSABRIN_FIXTURES_DIR) + "/real/" + std::string(name), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Genuine eslogger output (tests/fixtures/real, Apache-2.0, see its README).
TEST(RealCaptures, ExecPrettyPrintedSingleObject)
{
    const std::string text = readFixture("esl_testdata_exec.json");
    // Stops here when the fixture is missing, so that the failure is not mistaken for one of
    // parsing.
    ASSERT_FALSE(text.empty());
    const auto result = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    EXPECT_TRUE(result.issues.empty());
    ASSERT_EQ(result.events.size(), 1u);
    const ESEvent& event = result.events[0];
    EXPECT_EQ(event.type, "exec");
    EXPECT_EQ(event.typeNumber, 9);
    EXPECT_EQ(event.version, 6);
    EXPECT_EQ(event.schemaVersion, 1);
    EXPECT_EQ(event.seqNum, 6u);
    EXPECT_EQ(event.globalSeqNum, 6u);
    EXPECT_EQ(event.threadID, 280304u);
    EXPECT_FALSE(event.isAuth);
    // All nine fraction digits of the capture must survive, so the time cannot pass through
    // microseconds or a double.
    EXPECT_EQ(event.time, utc(2023, 5, 7, 14, 25, 44, 366'219'837));
    EXPECT_EQ(event.process->path, "/opt/homebrew/Cellar/fish/3.6.0/bin/fish");
    EXPECT_EQ(event.process->pid, 14522);
    EXPECT_EQ(event.process->pidversion, 42966);
    EXPECT_EQ(event.process->ppid, 14518);
    EXPECT_EQ(event.process->originalPPID, 14518);
    EXPECT_EQ(event.process->euid, 501u);
    EXPECT_EQ(event.process->auid, 501u);
    EXPECT_EQ(event.process->responsiblePID, 591);
    EXPECT_EQ(event.process->parentPIDVersion, 42958);
    EXPECT_EQ(event.process->csFlags, 570425859u);
    EXPECT_FALSE(event.process->isPlatform);
    EXPECT_FALSE(event.process->teamID); // null
    EXPECT_EQ(event.process->tty, "/dev/ttys002");
    EXPECT_EQ(event.process->signingID, "fish-555549443dff2b3271d130f18eb9e6a4d7fdf7a2");
    EXPECT_EQ(event.process->startTime, utc(2023, 5, 7, 14, 25, 44, 366'137'000));
    EXPECT_EQ(result.messageVersions, (std::set<std::int64_t>{6}));

    // The 64-bit inode of the target reads exactly through the accessors.
    const JSONTestDocument document(event.raw.view());
    const auto stat
        = document.object().dict("event")->dict("exec")->dict("target")->dict("executable")->dict("stat");
    ASSERT_TRUE(stat);
    // Doubles of this size are 128 apart, and this inode is no multiple of 128, so a detour
    // through double would return a neighbouring value.
    EXPECT_EQ(stat->uint64("st_ino"), 1152921500312420530ull);
}

TEST(RealCaptures, OpensTwoConcatenatedObjects)
{
    const std::string text = readFixture("esl_testdata_opens.json");
    const auto result = ESParser::parse(text, SourceID{1}, EventID{10}, false, UserResolver::shared(), 2);
    EXPECT_TRUE(result.issues.empty());
    ASSERT_EQ(result.events.size(), 2u);
    // The id passed to parse goes to the first event, and the next event gets the following
    // number.
    EXPECT_EQ(raw(result.events[0].id), 10);
    EXPECT_EQ(raw(result.events[1].id), 11);
    EXPECT_EQ(result.events[0].seqNum, 261u);
    EXPECT_EQ(result.events[1].seqNum, 262u);
    EXPECT_EQ(result.events[1].time, utc(2023, 5, 7, 13, 10, 13, 705'753'532));
    for (const auto& event : result.events) {
        EXPECT_EQ(event.type, "open");
        EXPECT_EQ(event.process->path, "/usr/sbin/cfprefsd");
        EXPECT_EQ(event.process->pid, 547);
        EXPECT_EQ(event.process->euid, 501u);
        EXPECT_EQ(event.process->ppid, 1);
    }
    // Everything up to the end of the file counts as consumed, whether it belongs to an object or
    // lies around one.
    EXPECT_EQ(result.bytesConsumed, static_cast<std::int64_t>(text.size()));
    // Each event keeps only its own part of the text: the first ends at its closing brace and the
    // second starts at its opening one.
    EXPECT_EQ(result.events[0].raw.view().back(), '}');
    EXPECT_EQ(result.events[1].raw.view().front(), '{');
}

TEST(RealCaptures, LookupOfAnUnsetAuditUser)
{
    const std::string text = readFixture("esl_testdata_lookup.json");
    const auto result = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    EXPECT_TRUE(result.issues.empty());
    ASSERT_EQ(result.events.size(), 1u);
    const ESEvent& event = result.events[0];
    EXPECT_EQ(event.type, "lookup");
    EXPECT_EQ(event.typeNumber, 43);
    EXPECT_EQ(event.seqNum, 639u);
    EXPECT_EQ(event.threadID, 266160u);
    EXPECT_EQ(event.process->path, "/usr/sbin/distnoted");
    EXPECT_EQ(event.process->pid, 366);
    EXPECT_EQ(event.process->ruid, 241u);
    EXPECT_EQ(event.process->euid, 241u);
    EXPECT_EQ(event.process->auid, kUnsetID);
    EXPECT_EQ(event.process->ppid, 1);
    EXPECT_TRUE(event.process->isPlatform);
    EXPECT_FALSE(event.process->tty); // null
    EXPECT_EQ(event.process->responsiblePID, 366);
    EXPECT_EQ(event.process->parentPID, 1);

    const JSONTestDocument document(event.raw.view());
    const auto stat = document.object().dict("process")->dict("executable")->dict("stat");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->uint64("st_ino"), 1152921500312429009ull);
    // The inode is below 2^63, so the signed and the unsigned accessor must agree.
    EXPECT_EQ(stat->int64("st_ino"), 1152921500312429009ll);
}

// Genuine eslogger output under GPL-3.0 (mullvad/mullvadvpn-app), read from
// the shared corpus at test time and never copied into this tree: an exit and
// an exec of message version 9, a fork of version 10 whose three audit tokens
// are arrays of eight integers, and an exec of version 11.
TEST(RealCaptures, MullvadLinesOfThreeMessageVersions)
{
    const std::string path
        = std::string(QUESSABRIN_SHARED_CORPUS_DIR) + "/mullvad_process_rs_v9_v10_v11.ndjson";
    std::ifstream in(path, std::ios::binary);
    // A missing capture skips the test and does not fail it, unlike the fixtures read through
    // readFixture.
    if (!in)
        GTEST_SKIP() << "no " << path
                     << ": the GPL-licensed capture is read where it lies, beside the repository";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const auto result = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), 2);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_EQ(result.objectCount, 4);
    // A set, so the two events of version 9 count once and four objects give three versions.
    EXPECT_EQ(result.messageVersions, (std::set<std::int64_t>{9, 10, 11}));
    EXPECT_EQ(result.schemaVersions, (std::set<std::int64_t>{1}));
    ASSERT_EQ(result.events.size(), 4u);

    const ESEvent& exit = result.events[0];
    EXPECT_EQ(exit.type, "exit");
    EXPECT_EQ(exit.version, 9);
    EXPECT_EQ(exit.time, utc(2025, 8, 7, 15, 13, 9, 811'587'464));
    EXPECT_EQ(exit.seqNum, 362u);
    EXPECT_EQ(exit.globalSeqNum, 1103u);
    EXPECT_EQ(exit.threadID, 622243u);
    EXPECT_EQ(exit.process->path, "/usr/sbin/ipconfig");
    EXPECT_EQ(exit.process->pid, 11221);
    EXPECT_EQ(exit.process->pidversion, 170692);
    EXPECT_EQ(exit.process->auid, kUnsetID);
    EXPECT_EQ(exit.process->asid, 100017);
    EXPECT_EQ(exit.process->ppid, 532);
    EXPECT_EQ(exit.process->parentPID, 532);
    EXPECT_EQ(exit.process->responsiblePID, 532);
    EXPECT_EQ(exit.process->startTime, utc(2025, 8, 7, 15, 13, 9, 798'115'000));

    const ESEvent& exec9 = result.events[1];
    EXPECT_EQ(exec9.type, "exec");
    EXPECT_EQ(exec9.time, utc(2025, 8, 7, 13, 21, 35, 880'814'738));
    EXPECT_EQ(exec9.process->path, "/bin/nu");
    EXPECT_EQ(exec9.process->pid, 97391);
    EXPECT_EQ(exec9.process->pidversion, 149091);
    EXPECT_EQ(exec9.process->euid, 501u);
    EXPECT_EQ(exec9.process->parentPID, 58916);
    EXPECT_EQ(exec9.process->parentPIDVersion, 87724);
    EXPECT_EQ(exec9.process->responsiblePID, 938);
    ASSERT_TRUE(exec9.target);
    EXPECT_EQ(exec9.target->path, "/bin/connection-checker");
    EXPECT_EQ(exec9.target->pid, 97391);
    // An exec replaces the program but keeps the pid: process is the state before and target the
    // state after. Only pidversion tells them apart, here 149091 and then 149092, so identifying a
    // process by its pid alone would merge the two.
    EXPECT_EQ(exec9.target->pidversion, 149092);
    EXPECT_EQ(exec9.args, (std::vector<SharedText>{"/bin/connection-checker"}));

    const ESEvent& fork = result.events[2];
    EXPECT_EQ(fork.type, "fork");
    EXPECT_EQ(fork.version, 10);
    EXPECT_EQ(fork.typeNumber, 11);
    EXPECT_EQ(fork.time, utc(2025, 7, 22, 15, 9, 1, 84'030'274));
    EXPECT_EQ(fork.seqNum, 0u);
    EXPECT_EQ(fork.globalSeqNum, 1u);
    EXPECT_EQ(fork.threadID, 227846u);
    const std::string mullvad = "/Applications/Mullvad VPN.app/Contents/MacOS/Mullvad VPN";
    // [501,501,20,501,20,19745,100013,35165]: auid, euid, egid, ruid, rgid, pid, asid, pidversion.
    EXPECT_EQ(fork.process->path, mullvad);
    EXPECT_EQ(fork.process->pid, 19745);
    EXPECT_EQ(fork.process->pidversion, 35165);
    EXPECT_EQ(fork.process->asid, 100013);
    EXPECT_EQ(fork.process->auid, 501u);
    EXPECT_EQ(fork.process->euid, 501u);
    EXPECT_EQ(fork.process->egid, 20u);
    EXPECT_EQ(fork.process->ruid, 501u);
    EXPECT_EQ(fork.process->rgid, 20u);
    EXPECT_EQ(fork.process->ppid, 1);
    EXPECT_EQ(fork.process->parentPID, 1); // [4294967295,0,0,0,0,1,100012,1029]
    EXPECT_EQ(fork.process->parentPIDVersion, 1029);
    EXPECT_EQ(fork.process->responsiblePID, 19745);
    EXPECT_EQ(fork.process->teamID, "CKG9MXH72F");
    EXPECT_EQ(fork.process->startTime, utc(2025, 7, 22, 15, 5, 14, 76'236'000));
    ASSERT_TRUE(fork.target);
    EXPECT_EQ(fork.target->path, mullvad);
    // For a fork the target is the child. It has a pid of its own, and its parent fields must name
    // the forking process by both pid 19745 and pidversion 35165.
    EXPECT_EQ(fork.target->pid, 21497);
    EXPECT_EQ(fork.target->pidversion, 38282);
    EXPECT_EQ(fork.target->ppid, 19745);
    EXPECT_EQ(fork.target->parentPID, 19745);
    EXPECT_EQ(fork.target->parentPIDVersion, 35165);

    const ESEvent& exec11 = result.events[3];
    EXPECT_EQ(exec11.type, "exec");
    EXPECT_EQ(exec11.version, 11);
    EXPECT_EQ(exec11.time, utc(2026, 8, 4, 11, 38, 25, 825'904'694));
    EXPECT_EQ(exec11.process->path, "/usr/libexec/xpcproxy");
    EXPECT_EQ(exec11.process->pid, 11085);
    EXPECT_EQ(exec11.process->pidversion, 25188);
    EXPECT_EQ(exec11.process->auid, kUnsetID);
    ASSERT_TRUE(exec11.target);
    EXPECT_EQ(exec11.target->path,
        "/System/Library/PrivateFrameworks/IntlPreferences.framework/Support/localizationswitcherd");
    // The same rule as for the earlier exec holds in version 11: the pid stays 11085 while
    // pidversion goes from 25188 to 25189.
    EXPECT_EQ(exec11.target->pid, 11085);
    EXPECT_EQ(exec11.target->pidversion, 25189);
}

} // namespace
