/*
 * Tests how monitor alerts are turned into JSON and back, and how their file is written, read and
 * set aside. Two sample alerts, one with the optional fields filled and one without, go through
 * encode and decode, and are compared after their times are cut to whole seconds, as the format
 * stores them. Hand-built records, each with one line changed, show what decode accepts and
 * refuses. The tests on disk use a fresh folder each and check modes, error reports and the names
 * given to files that could not be read.
 */
#include "Alerts/MonitorAlert.h"

#include "Model/Uuid.h"
#include "Support/AtomicFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// The parts are added, so a time before 1970 takes negative seconds and positive millis: at(-1,
// 500) is half a second before the epoch.
TimePoint at(std::int64_t seconds, std::int64_t millis = 0)
{
    return TimePoint{std::chrono::seconds{seconds} + std::chrono::milliseconds{millis}};
}

// Fills the optional technique and process and puts quotes, a line break and parts of a second
// into the fields, so a round trip meets escaping and the cut of times at once.
MonitorAlert findingAlert()
{
    MonitorAlert alert;
    alert.id = *parseUuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
    alert.kind = MonitorAlert::Kind::finding;
    alert.key = "Password brute force|1772373909250|12 failed logins";
    alert.eventTime = at(1772373909, 250); // 2026-03-01T14:05:09.250Z
    // One millisecond short of the next second: rounding to the nearest would give :11, while
    // cutting gives :10.
    alert.raisedAt = at(1772373910, 999);
    alert.severityRaw = 3;
    alert.rule = "Password brute force";
    alert.category = "Credential Access";
    alert.technique = "T1110";
    alert.summary = "12 failed logins \u201cadmin\u201d";
    alert.explanation = "Many failures\nin a row.";
    alert.user = "root";
    alert.process = "sshd (412)";
    alert.evidence = {"2026-03-01T14:05:09.250Z auth FAIL", "line two"};
    return alert;
}

// The counterpart to findingAlert: technique and process stay absent, the evidence is empty and
// acknowledged is true, so the other branch of each is written and read too.
MonitorAlert monitorAlert()
{
    MonitorAlert alert;
    alert.id = *parseUuid("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    alert.kind = MonitorAlert::Kind::monitor;
    alert.key = "monitor|1772373909.5";
    alert.eventTime = at(1772373909);
    alert.raisedAt = at(1772373909);
    alert.severityRaw = 3;
    alert.rule = "Background monitoring stopped";
    alert.category = "Monitor";
    alert.summary = "eslogger exited";
    alert.explanation = "Live capture ended.";
    alert.user = "\u2014";
    alert.acknowledged = true;
    return alert;
}

// The alert as the file gives it back: times cut to whole seconds.
MonitorAlert truncated(MonitorAlert alert)
{
    // floor goes to the earlier second also before 1970, where a cast would go towards zero and so
    // to the later one.
    alert.eventTime = floor<seconds>(alert.eventTime);
    alert.raisedAt = floor<seconds>(alert.raisedAt);
    return alert;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers compare the content with a text that is not empty.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns.
void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// One record in the file's form, with `replace` swapped in for the named
// key's whole line ("" drops the key).
std::string record(const std::string& key = {}, const std::string& replacement = {})
{
    // These are the keys a record must have. The optional technique and process are left out, so
    // record() without arguments is the smallest valid record.
    const std::pair<std::string, std::string> lines[] = {
        {"id", R"("id": "0F8FAD5B-D9CB-469F-A165-70867728950E")"},
        {"kind", R"("kind": "finding")"},
        {"key", R"("key": "k")"},
        {"eventTime", R"("eventTime": "2026-03-01T14:05:09Z")"},
        {"raisedAt", R"("raisedAt": "2026-03-01T14:05:10Z")"},
        {"severityRaw", R"("severityRaw": 3)"},
        {"rule", R"("rule": "r")"},
        {"category", R"("category": "c")"},
        {"summary", R"("summary": "s")"},
        {"explanation", R"("explanation": "e")"},
        {"user", R"("user": "u")"},
        {"evidence", R"("evidence": [])"},
        {"acknowledged", R"("acknowledged": false)"},
    };
    std::string out = "{";
    bool first = true;
    // Puts a comma before each line but the first one written. An empty line is skipped together
    // with its comma, which is how a key is dropped without leaving invalid JSON.
    auto add = [&](const std::string& line) {
        if (line.empty())
            return;
        out += first ? "" : ",";
        out += line;
        first = false;
    };
    bool replaced = false;
    for (const auto& [name, line] : lines) {
        if (name == key) {
            add(replacement);
            replaced = true;
        } else {
            add(line);
        }
    }
    // A key that matches no line adds the replacement at the end. record("", ...) uses this to add
    // members, and record() adds nothing because its replacement is empty.
    if (!replaced)
        add(replacement);
    return out + "}";
}

TEST(MonitorAlert, RoundTripKeepsEveryFieldButPartsOfASecond)
{
    const std::vector<MonitorAlert> alerts = {findingAlert(), monitorAlert()};
    const std::string json = AlertsFile::encode(alerts);
    std::string error;
    const auto back = AlertsFile::decode(json, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0], truncated(alerts[0]));
    EXPECT_EQ((*back)[1], truncated(alerts[1]));
    // The key still holds the milliseconds that eventTime has lost, so it must be read back from
    // the file and not made again from the other fields.
    EXPECT_EQ((*back)[0].key, "Password brute force|1772373909250|12 failed logins");
}

// The member names of each object in the order written.
std::vector<std::vector<std::string>> memberOrder(const std::string& json)
{
    // Reads the layout rather than the JSON: a line starting with two spaces and a brace opens an
    // object, and one with four spaces and a quote holds a member name. Lines indented deeper,
    // such as the evidence texts, match neither and are passed over.
    std::vector<std::vector<std::string>> objects;
    std::size_t at = 0;
    while ((at = json.find('\n', at)) != std::string::npos) {
        // Moves from the line break to the start of the next line; without it the search would
        // find the same break for ever.
        ++at;
        if (json.compare(at, 3, "  {") == 0)
            objects.emplace_back();
        else if (json.compare(at, 5, "    \"") == 0)
            objects.back().push_back(json.substr(at + 5, json.find('"', at + 5) - at - 5));
    }
    return objects;
}

struct KeyOrderCase {
    const char* name;
    AlertsFile::KeyOrder order;
    // Expected for the finding only, since that alert has the optional keys and therefore shows
    // the place of each key.
    std::vector<std::string> findingKeys;
};

class AlertsKeyOrder : public ::testing::TestWithParam<KeyOrderCase> { };

TEST_P(AlertsKeyOrder, WritesTheKeysInItsOrderAndReadsBack)
{
    const KeyOrderCase& c = GetParam();
    const std::vector<MonitorAlert> alerts = {findingAlert(), monitorAlert()};
    const std::string json = AlertsFile::encode(alerts, c.order);
    const auto objects = memberOrder(json);
    // Fatal, because objects[0] is read next and a changed indentation would leave the list empty.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], c.findingKeys);
    std::string error;
    const auto back = AlertsFile::decode(json, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0], truncated(alerts[0]));
    EXPECT_EQ((*back)[1], truncated(alerts[1]));
}

INSTANTIATE_TEST_SUITE_P(MonitorAlert, AlertsKeyOrder,
    ::testing::Values(
        KeyOrderCase{"declared", AlertsFile::KeyOrder::declared,
            {"id", "kind", "key", "eventTime", "raisedAt", "severityRaw", "rule", "category", "technique",
                "summary", "explanation", "user", "process", "evidence", "acknowledged"}},
        KeyOrderCase{"sorted", AlertsFile::KeyOrder::sorted,
            {"acknowledged", "category", "eventTime", "evidence", "explanation", "id", "key", "kind",
                "process", "raisedAt", "rule", "severityRaw", "summary", "technique", "user"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorAlert, JsonFormNamesEveryKeyAndLeavesOutAbsentOptionals)
{
    const std::string finding = AlertsFile::encode(std::vector{findingAlert()});
    // The evidence entry ends in a line break: a filled array is spread over lines, while the
    // empty one further down must stay "[]" on its line.
    for (const char* key : {"\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\"", "\"kind\": \"finding\"",
             "\"eventTime\": \"2026-03-01T14:05:09Z\"", "\"raisedAt\": \"2026-03-01T14:05:10Z\"",
             "\"severityRaw\": 3", "\"technique\": \"T1110\"", "\"process\": \"sshd (412)\"",
             "\"acknowledged\": false", "\"evidence\": [\n"})
        EXPECT_NE(finding.find(key), std::string::npos) << key;

    const std::string monitor = AlertsFile::encode(std::vector{monitorAlert()});
    // The bare words are enough to search for, because no text in monitorAlert() contains them. An
    // absent optional must leave no key at all, not a key with null.
    EXPECT_EQ(monitor.find("technique"), std::string::npos);
    EXPECT_EQ(monitor.find("process"), std::string::npos);
    EXPECT_EQ(monitor.find("null"), std::string::npos);
    EXPECT_NE(monitor.find("\"evidence\": []"), std::string::npos);
    EXPECT_NE(monitor.find("\"kind\": \"monitor\""), std::string::npos);

    EXPECT_EQ(AlertsFile::encode({}), "[]");
}

TEST(MonitorAlert, TextsSurviveEscapingAndInvalidUtf8IsReplaced)
{
    struct Case {
        std::string written;
        std::string readBack;
    };
    // Each invalid case shows how many replacement characters come back. A sequence that starts
    // well but is cut short gives one. In the surrogate, ED may not be followed by A0, so the
    // three bytes are replaced one by one; in the overlong form C0 can start nothing and AF is a
    // stray continuation byte, which makes two. The length 10 is given for the text with a NUL
    // because the constructor would otherwise stop after "nul".
    const Case cases[] = {
        {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {"line\nfeed\ttab\rreturn\x01\x1f\x7f", "line\nfeed\ttab\rreturn\x01\x1f\x7f"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
            "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD"}, // one replacement for the cut sequence
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const Case& c : cases) {
        MonitorAlert alert = monitorAlert();
        alert.summary = c.written;
        // The same text is also put into the evidence, so that strings inside an array are escaped
        // and repaired like those of a plain member.
        alert.evidence = {c.written};
        std::string error;
        const auto back = AlertsFile::decode(AlertsFile::encode(std::vector{alert}), &error);
        ASSERT_TRUE(back) << error << " for " << c.written;
        EXPECT_EQ((*back)[0].summary, c.readBack);
        EXPECT_EQ((*back)[0].evidence, std::vector{c.readBack});
    }
}

// The alert keeps the number as read and derives the severity from it on request. A value such as
// 7 therefore shows as high, but is still 7 after the next save.
TEST(MonitorAlert, OutOfRangeSeverityReadsAsHighAndIsWrittenBackUnchanged)
{
    struct Case {
        std::int64_t raw;
        Severity want;
    };
    // The smallest 64-bit integer checks that the whole signed range passes through both
    // directions, not just small numbers.
    for (const Case c : {Case{0, Severity::info}, Case{2, Severity::medium}, Case{4, Severity::critical},
             Case{7, Severity::high}, Case{-1, Severity::high},
             Case{std::numeric_limits<std::int64_t>::min(), Severity::high}}) {
        const std::string json
            = "[" + record("severityRaw", "\"severityRaw\": " + std::to_string(c.raw)) + "]";
        const auto alerts = AlertsFile::decode(json);
        ASSERT_TRUE(alerts) << c.raw;
        EXPECT_EQ((*alerts)[0].severity(), c.want) << c.raw;
        // Searches the encoded text for the raw number, since comparing severity() could not tell
        // 7 from -1.
        EXPECT_NE(
            AlertsFile::encode(*alerts).find("\"severityRaw\": " + std::to_string(c.raw)), std::string::npos);
    }
}

struct DecodeCase {
    const char* name;
    // An owning string, as most texts are put together by record() at run time.
    std::string json;
    bool ok;
};

// Most refused cases change a single line of a valid record, so the refusal can be put down to
// that line. In "OneRecordWithoutAcknowledged" the faulty record lies between two good ones: one
// bad record refuses the whole file. "SeverityTooLarge" is 2^63, one more than a signed 64-bit
// integer holds, and the id in "IdNotAUuid" is one digit short. 4.0 is taken as a whole number,
// 3.5 is not.
std::vector<DecodeCase> decodeCases()
{
    return {
        {"Minimal", "[" + record() + "]", true},
        {"Empty", "[]", true},
        {"UnknownKeysIgnored", "[" + record("", R"("colour": "red")") + "]", true},
        {"NullOptionalsAreAbsent", "[" + record("", R"("technique": null, "process": null)") + "]", true},
        {"LowerCaseId", "[" + record("id", R"("id": "0f8fad5b-d9cb-469f-a165-70867728950e")") + "]", true},
        {"OffsetDate", "[" + record("eventTime", R"("eventTime": "2026-03-01T15:05:09+01:00")") + "]", true},
        {"WholeFloatSeverity", "[" + record("severityRaw", R"("severityRaw": 4.0)") + "]", true},
        {"NotJson", "[{", false},
        {"NotAnArray", record(), false},
        {"RecordNotAnObject", "[" + record() + ", 3]", false},
        {"OneRecordWithoutAcknowledged",
            "[" + record() + "," + record("acknowledged", "") + "," + record() + "]", false},
        {"FractionalSeconds", "[" + record("eventTime", R"("eventTime": "2026-03-01T14:05:09.250Z")") + "]",
            false},
        {"DateWithoutZone", "[" + record("raisedAt", R"("raisedAt": "2026-03-01T14:05:09")") + "]", false},
        {"DateAsNumber", "[" + record("raisedAt", R"("raisedAt": 1772373909)") + "]", false},
        {"UnknownKind", "[" + record("kind", R"("kind": "warning")") + "]", false},
        {"IdNotAUuid", "[" + record("id", R"("id": "0F8FAD5B-D9CB-469F-A165-70867728950")") + "]", false},
        {"TechniqueNotAString", "[" + record("", R"("technique": 1110)") + "]", false},
        {"SeverityAsText", "[" + record("severityRaw", R"("severityRaw": "3")") + "]", false},
        {"SeverityFraction", "[" + record("severityRaw", R"("severityRaw": 3.5)") + "]", false},
        {"SeverityTooLarge", "[" + record("severityRaw", R"("severityRaw": 9223372036854775808)") + "]",
            false},
        {"EvidenceWithANumber", "[" + record("evidence", R"("evidence": ["a", 2])") + "]", false},
        {"AcknowledgedAsNumber", "[" + record("acknowledged", R"("acknowledged": 0)") + "]", false},
        {"MissingUser", "[" + record("user", "") + "]", false},
    };
}

class AlertsDecode : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(AlertsDecode, AcceptsOnlyWholeValidFiles)
{
    std::string error;
    const auto alerts = AlertsFile::decode(GetParam().json, &error);
    EXPECT_EQ(alerts.has_value(), GetParam().ok) << error;
    if (!GetParam().ok) {
        // A refusal must come with a reason; for accepted files the error text is not checked.
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(MonitorAlert, AlertsDecode, ::testing::ValuesIn(decodeCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorAlert, DatesAreWholeSecondsInUtc)
{
    struct FormatCase {
        TimePoint time;
        const char* want;
    };
    // at(-1, 500) lies half a second before 1970 and must give 23:59:59 of the day before; cutting
    // towards zero would give 1970-01-01T00:00:00Z. The last case is a leap day in a century year
    // that has one.
    for (const FormatCase c : {FormatCase{at(1772373909, 999), "2026-03-01T14:05:09Z"},
             FormatCase{at(0), "1970-01-01T00:00:00Z"}, FormatCase{at(-1, 500), "1969-12-31T23:59:59Z"},
             FormatCase{at(951782400), "2000-02-29T00:00:00Z"}})
        EXPECT_EQ(AlertsFile::formatDate(c.time), c.want);

    struct ParseCase {
        const char* text;
        std::optional<TimePoint> want;
    };
    // An offset is taken off to reach UTC: 16:05:09+02:00 and 12:35:09-01:30 are both 14:05:09Z.
    // The refused texts include dates that do not exist, such as 29 February in 2026, an hour of
    // 24, a second of 60, a lower-case z and an offset without its colon.
    const ParseCase cases[] = {
        {"2026-03-01T14:05:09Z", at(1772373909)},
        {"2026-03-01T16:05:09+02:00", at(1772373909)},
        {"2026-03-01T12:35:09-01:30", at(1772373909)},
        {"1969-12-31T23:59:59Z", at(-1)},
        {"2026-03-01T14:05:09.250Z", std::nullopt},
        {"2026-03-01T14:05:09z", std::nullopt},
        {"2026-03-01 14:05:09Z", std::nullopt},
        {"2026-02-29T14:05:09Z", std::nullopt},
        {"2026-13-01T14:05:09Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T14:05:60Z", std::nullopt},
        {"2026-03-01T14:05:09+0200", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt}, // beyond what nanoseconds since 1970 can hold
        {"", std::nullopt},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(AlertsFile::parseDate(c.text), c.want) << c.text;
}

TEST(MonitorAlert, EqualityAndHashCoverEveryField)
{
    const MonitorAlert a = findingAlert();
    MonitorAlert b = a;
    EXPECT_EQ(a, b);
    // Equal alerts must have equal hashes, or hashed containers would fail to find them.
    EXPECT_EQ(std::hash<MonitorAlert>{}(a), std::hash<MonitorAlert>{}(b));
    b.acknowledged = true;
    EXPECT_NE(a, b);
    b = a;
    // An absent optional differs from one that holds a value.
    b.technique.reset();
    EXPECT_NE(a, b);
    b = a;
    // One nanosecond is enough to differ, which is why the round-trip tests must cut the times of
    // the expected alerts first.
    b.eventTime += nanoseconds{1};
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general; that these two do not shows that the event time
    // goes into it.
    EXPECT_NE(std::hash<MonitorAlert>{}(a), std::hash<MonitorAlert>{}(b));
}

class AlertsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random part keeps test programs that run at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("quessabrin-alerts-" + randomUuid().text());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Removing the entries needs write and search permission on the folder, so the owner's
        // bits are put back first. The error code keeps a failure here from throwing.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_F(AlertsFileOnDisk, WriteCreatesTheFoldersAndAnOwnerOnlyFile)
{
    // Neither "a" nor "b" exists yet, so the write has to make both.
    const fs::path path = m_dir / "a" / "b" / "alerts.json";
    // The returned optional holds an error message, so nullopt means that the write succeeded.
    ASSERT_EQ(AlertsFile::write(path.string(), std::vector{findingAlert()}), std::nullopt);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be
    // set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Replacing keeps it owner-only, even when someone widened it meanwhile.
    ::chmod(path.c_str(), 0644);
    ASSERT_EQ(AlertsFile::write(path.string(), std::vector{findingAlert(), monitorAlert()}), std::nullopt);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const auto read = AlertsFile::read(path.string());
    ASSERT_EQ(read.status, AlertsFile::ReadResult::Status::loaded) << read.error;
    EXPECT_EQ(read.alerts, (std::vector{truncated(findingAlert()), truncated(monitorAlert())}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// The file is never readable by others, not even for a moment under its
// temporary name, and a narrower umask does not lock the owner out.
TEST_F(AlertsFileOnDisk, OwnerOnlyFromTheFirstByteWhateverTheUmask)
{
    const fs::path path = m_dir / "alerts.json";
    std::vector<unsigned> modesWhileWriting;
    // Calls AtomicFile directly, because its callback runs in the middle of the write, when the
    // temporary file can be seen in the folder.
    const auto error = AtomicFile::write(
        path.string(),
        [&](const AtomicFile::Sink& sink) {
            for (const auto& entry : fs::directory_iterator(m_dir)) {
                struct stat info { };
                if (::stat(entry.path().c_str(), &info) == 0)
                    modesWhileWriting.push_back(info.st_mode & 07777);
            }
            // Passes on what the sink returns, so a failed write is not hidden from AtomicFile.
            return sink("[]");
        },
        0600);
    ASSERT_EQ(error, std::nullopt);
    // The folder was empty before, so exactly one entry is expected. An empty list would mean that
    // no file was there to look at, and a wider mode that others could have opened it.
    EXPECT_EQ(modesWhileWriting, std::vector<unsigned>{0600u});

    // 0277 would turn a requested 0600 into 0400, and 0 takes nothing away, so a file made with
    // default permissions would be open to others. The result must be 0600 under all three.
    for (const mode_t mask : {mode_t{0277}, mode_t{0077}, mode_t{0}}) {
        const mode_t old = ::umask(mask);
        // The umask is put back right after this call and before the assertion, which would
        // otherwise return with the changed one still in force.
        const auto failure = AlertsFile::write(path.string(), std::vector{monitorAlert()});
        ::umask(old);
        ASSERT_EQ(failure, std::nullopt) << mask;
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << mask;
    }
}

TEST_F(AlertsFileOnDisk, ReadTellsMissingUnreadableAndUndecodableApart)
{
    using Status = AlertsFile::ReadResult::Status;
    EXPECT_EQ(AlertsFile::read((m_dir / "none.json").string()).status, Status::missing);
    EXPECT_EQ(AlertsFile::read(m_dir.string()).status, Status::unreadable);
    // Tells a path that is no regular file, here a folder, from other reasons for not reading it.
    EXPECT_TRUE(AlertsFile::read(m_dir.string()).notRegular);
    // The first record is valid and the second lacks a key. The list must still come back empty,
    // so that a caller cannot take the readable part for the whole file.
    writeAll(m_dir / "bad.json", "[" + record() + "," + record("acknowledged", "") + "]");
    const auto bad = AlertsFile::read((m_dir / "bad.json").string());
    EXPECT_EQ(bad.status, Status::undecodable);
    EXPECT_TRUE(bad.alerts.empty());
    // The message has to name the missing key.
    EXPECT_NE(bad.error.find("acknowledged"), std::string::npos) << bad.error;
}

TEST_F(AlertsFileOnDisk, LargeFilesLoadWhole)
{
    // The copies are alike at first; each then gets its own id, so the last one can be told from
    // the rest after reading.
    std::vector<MonitorAlert> alerts(1500, monitorAlert());
    for (auto& alert : alerts)
        alert.id = randomUuid();
    const fs::path path = m_dir / "alerts.json";
    ASSERT_EQ(AlertsFile::write(path.string(), alerts), std::nullopt);
    const auto read = AlertsFile::read(path.string());
    ASSERT_EQ(read.status, AlertsFile::ReadResult::Status::loaded);
    EXPECT_EQ(read.alerts.size(), 1500u);
    // Together with the count this shows that the end of the file was read too.
    EXPECT_EQ(read.alerts.back().id, alerts.back().id);
}

TEST_F(AlertsFileOnDisk, WriteFailureIsReported)
{
    // A regular file where the path needs a folder, so "plain/alerts.json" cannot be created.
    writeAll(m_dir / "plain", "a file, not a folder");
    const auto underFile
        = AlertsFile::write((m_dir / "plain" / "alerts.json").string(), std::vector{monitorAlert()});
    ASSERT_TRUE(underFile);
    EXPECT_NE(underFile->find("plain"), std::string::npos) << *underFile;

    // Here the target name itself is taken by a folder, which a file cannot replace.
    fs::create_directories(m_dir / "alerts.json");
    const auto onFolder = AlertsFile::write((m_dir / "alerts.json").string(), std::vector{monitorAlert()});
    ASSERT_TRUE(onFolder);
    EXPECT_NE(onFolder->find("alerts.json"), std::string::npos) << *onFolder;

    // Tested last, so that a run as root still covers the two failures above.
    if (::geteuid() == 0)
        return; // root ignores folder permissions
    const fs::path locked = m_dir / "locked";
    fs::create_directories(locked);
    // The owner may list and enter the folder but not create files in it. It stays empty, so
    // teardown can remove it through its parent.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto denied = AlertsFile::write((locked / "alerts.json").string(), std::vector{monitorAlert()});
    ASSERT_TRUE(denied);
    EXPECT_NE(denied->find("alerts.json"), std::string::npos) << *denied;
}

TEST_F(AlertsFileOnDisk, SetAsideKeepsTheOldFileUnderAStampedName)
{
    const fs::path path = m_dir / "alerts.json";
    const TimePoint now = at(1772373909, 400);
    std::string error;
    // With no file to move the result is nullopt as for a failure; the error text, left empty, is
    // what tells the two apart.
    EXPECT_EQ(AlertsFile::setAside(path.string(), now, &error), std::nullopt);
    EXPECT_EQ(error, ""); // nothing there to keep

    writeAll(path, "not json");
    const auto first = AlertsFile::setAside(path.string(), now, &error);
    ASSERT_TRUE(first) << error;
    // The stamp is the given time in UTC, cut to whole seconds: the 400 milliseconds do not show.
    EXPECT_EQ(*first, path.string() + ".unreadable-20260301T140509Z");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readAll(*first), "not json");

    writeAll(path, "again");
    // Uses the same time on purpose, so the stamped name is already taken. The second file must
    // get "-2" and leave the first one untouched.
    const auto second = AlertsFile::setAside(path.string(), now, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(*second, path.string() + ".unreadable-20260301T140509Z-2");
    EXPECT_EQ(readAll(*first), "not json");
    EXPECT_EQ(readAll(*second), "again");
}

// A name near the longest a file system takes leaves no room for the stamp:
// the kept name is cut to fit instead, so the bad file still moves out of
// the way of the next save, and a second one still gets a name of its own.
TEST_F(AlertsFileOnDisk, SetAsideCutsALongNameToFit)
{
    // The stamp ".unreadable-20260301T140509Z" has 28 characters, so the full name would have 278
    // where 255 are allowed. At most 227 of the 250 can stay, and fewer once a number follows.
    const std::string name(250, 'a');
    const fs::path path = m_dir / name;
    const TimePoint now = at(1772373909, 400);
    // Both rounds use the same name and time, so the cut names collide and the second has to find
    // a free one that also fits.
    for (const std::string content : {"first", "second"}) {
        writeAll(path, content);
        std::string error;
        const auto kept = AlertsFile::setAside(path.string(), now, &error);
        ASSERT_TRUE(kept) << error;
        const std::string keptName = fs::path(*kept).filename().string();
        EXPECT_LE(keptName.size(), 255u) << keptName;
        EXPECT_EQ(fs::path(*kept).parent_path(), m_dir);
        // Compares just 200 characters, which leaves open how many more are cut for the stamp and
        // number.
        EXPECT_EQ(keptName.substr(0, 200), name.substr(0, 200));
        EXPECT_NE(keptName.find(".unreadable-20260301T140509Z"), std::string::npos) << keptName;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readAll(*kept), content);
    }
    // Both kept files and nothing else: the second did not replace the first.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
    // The long name is free again and short enough by itself, so the next save under it must
    // succeed.
    ASSERT_EQ(AlertsFile::write(path.string(), std::vector{monitorAlert()}), std::nullopt);
}

} // namespace
