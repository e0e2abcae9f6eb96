/*
 * Checks the texts the event inspector shows and copies: it builds ESEvent and ESProcessInfo
 * values in memory and compares what the InspectorText functions return with literal rows, titles
 * and strings. Tables of cases feed the parameterized tests, and a case's name or event type
 * becomes part of the test's name; the remaining tests build their events inline. Events start
 * from one helper that fixes the acting process, and expected user names come from a resolver with
 * made-up accounts, so results don't depend on the machine's own. The last suite covers texts
 * longer than the preview size, where a shortened value and the whole one must agree.
 */
#include "Components/InspectorText.h"
#include "ES/UserResolver.h"
#include "LayoutChecks.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace InspectorText {
// GoogleTest finds this printer by the namespace of its argument, so it must stand beside Row and
// not in the unnamed namespace below. A failed comparison then reads "Path: /etc/hosts (mono)" and
// not a dump of bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.key.toStdString() << ": " << row.value.toStdString() << (row.monospaced ? " (mono)" : "");
}
} // namespace InspectorText

namespace {

using InspectorText::CodeSection;
using InspectorText::Copy;
using InspectorText::Row;

// The acting process is pid 100, version 1. The instigator cases further down are written against
// this pair, so changing it here changes what they test.
ESEvent event(std::string type)
{
    ESEvent made;
    made.type = std::move(type);
    made.process.edit().pid = 100;
    made.process.edit().pidversion = 1;
    return made;
}

// Knows users 0 and 501 and groups 0 and 20; any other id has no name. The expected "root (0) /
// staff (20)" and "alice (501)" come from here.
UserResolver& users()
{
    static UserResolver resolver({[](std::uint32_t uid) -> std::optional<std::string> {
                                      if (uid == 0)
                                          return "root";
                                      if (uid == 501)
                                          return "alice";
                                      return std::nullopt;
                                  },
        [](std::uint32_t gid) -> std::optional<std::string> {
            if (gid == 0)
                return "wheel";
            if (gid == 20)
                return "staff";
            return std::nullopt;
        }});
    return resolver;
}

// An empty `want` means the event gets no section at all.
struct SectionCase {
    const char* name;
    const char* type;
    std::vector<std::string> args;
    std::string detail;
    std::optional<CodeSection> want;
};

// Arguments are joined with single spaces and without quotes, so "/bin/ls", "-l", "a b" reads
// "/bin/ls -l a b" and the last argument's bounds are lost. The first case also has a detail,
// which must not appear. The title depends on the type: su says "Arguments", exec "Command line".
const SectionCase kSectionCases[] = {
    {"ArgumentsWinOverTheDetail", "exec", {"/bin/ls", "-l", "a b"}, "ls -l",
        CodeSection{QStringLiteral("Command line"), QStringLiteral("/bin/ls -l a b")}},
    {"SuTitlesItsArguments", "su", {"su", "-", "root"}, "",
        CodeSection{QStringLiteral("Arguments"), QStringLiteral("su - root")}},
    {"DetailWithoutArguments", "open", {}, "/etc/hosts (read)",
        CodeSection{QStringLiteral("Summary"), QStringLiteral("/etc/hosts (read)")}},
    {"Neither", "open", {}, "", std::nullopt},
};

class InspectorSection : public testing::TestWithParam<SectionCase> { };

TEST_P(InspectorSection, ShowsTheCommandLineOrTheSummaryNeverBoth)
{
    ESEvent made = event(GetParam().type);
    made.args.assign(GetParam().args.begin(), GetParam().args.end());
    made.detail = GetParam().detail;
    // Comparing the optionals covers title, text and the absence of a section in one step.
    EXPECT_EQ(InspectorText::commandSection(made), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(InspectorText, InspectorSection, testing::ValuesIn(kSectionCases),
    [](const auto& info) { return std::string(info.param.name); });

// The number of labels also sets how many paths the event is given.
struct PathCase {
    const char* type;
    std::vector<const char*> labels;
};

// Position in the event's path list decides the label. Types without names of their own count up
// from "Path", with no number on the first, and a type outside the catalog is treated the same
// way.
const PathCase kPathCases[] = {
    {"rename", {"Source", "Destination"}},
    {"copyfile", {"Source", "Destination"}},
    {"clone", {"Source", "Destination"}},
    {"link", {"Source", "Destination"}},
    {"exchangedata", {"File 1", "File 2"}},
    {"exec", {"Executable", "Script"}},
    {"open", {"Path", "Path 2", "Path 3"}},
    {"not_in_catalog", {"Path", "Path 2"}},
};

class InspectorPaths : public testing::TestWithParam<PathCase> { };

TEST_P(InspectorPaths, LabelsEachPathByTheEventType)
{
    ESEvent made = event(GetParam().type);
    // Paths are numbered from zero, so with "rename" the row "Source" must show /p0 and
    // "Destination" /p1; swapped paths would fail.
    for (std::size_t i = 0; i < GetParam().labels.size(); ++i)
        made.paths.push_back("/p" + std::to_string(i));
    std::vector<Row> want;
    for (std::size_t i = 0; i < GetParam().labels.size(); ++i)
        want.push_back({QString::fromUtf8(GetParam().labels[i]), QStringLiteral("/p%1").arg(i), true});
    // The whole list is compared, so an extra row fails as well as a wrong label, and a path that
    // isn't monospaced fails too.
    EXPECT_EQ(InspectorText::detailRows(made), want);
}

INSTANTIATE_TEST_SUITE_P(InspectorText, InspectorPaths, testing::ValuesIn(kPathCases),
    [](const auto& info) { return std::string(info.param.type); });

TEST(InspectorText, DetailRowsInOrderWithTheirTypeface)
{
    // The members are set so that each kind of row appears once, followed by the two free fields
    // in the order given. Those two differ in typeface: the word "read" is in ordinary type, the
    // path "/Local/Default" is monospaced.
    ESEvent made = event("authentication");
    made.paths = {"/etc/sudoers"};
    made.username = "alice";
    made.targetUser = "root";
    made.address = "10.0.0.1";
    made.failureReason = "bad password";
    made.fields = {{"Mode", "read"}, {"Node", "/Local/Default"}};
    const std::vector<Row> want = {
        {QStringLiteral("Path"), QStringLiteral("/etc/sudoers"), true},
        {QStringLiteral("User"), QStringLiteral("alice"), false},
        {QStringLiteral("Target user"), QStringLiteral("root"), false},
        {QStringLiteral("Source address"), QStringLiteral("10.0.0.1"), true},
        {QStringLiteral("Failure"), QStringLiteral("bad password"), false},
        {QStringLiteral("Mode"), QStringLiteral("read"), false},
        {QStringLiteral("Node"), QStringLiteral("/Local/Default"), true},
    };
    EXPECT_EQ(InspectorText::detailRows(made), want);
    // An account event names its target user the account.
    ESEvent account = event("od_create_user");
    // The same member gave the "Target user" row above; here the event's type changes the label.
    account.targetUser = "bob";
    EXPECT_EQ(InspectorText::detailRows(account),
        (std::vector<Row>{{QStringLiteral("Account"), QStringLiteral("bob"), false}}));
}

// "Details" is shown whenever it has a row: a failure alone is never hidden.
TEST(InspectorText, AFailureAloneMakesDetails)
{
    ESEvent made = event("authentication");
    // The list is empty before the reason is set, so the row checked below can come from nothing
    // but the failure.
    EXPECT_TRUE(InspectorText::detailRows(made).empty());
    made.failureReason = "denied";
    EXPECT_EQ(InspectorText::detailRows(made),
        (std::vector<Row>{{QStringLiteral("Failure"), QStringLiteral("denied"), false}}));
}

// `target` and `instigator` say which further processes the event gets beside the acting one.
struct CardCase {
    const char* name;
    const char* type;
    bool target;
    std::optional<ProcessKey> instigator;
    std::vector<std::pair<const char*, bool>> want; // title, collapsed
};

// An exec's target is the new image, so it comes first and the replaced one starts collapsed;
// without a target a single "Process" card is left. An instigator gets a card when its key differs
// from the acting process's 100/1: 100/2 has the same pid but another version, so it counts as
// another process.
const CardCase kCardCases[] = {
    {"ExecWithTarget", "exec", true, {}, {{"New image", false}, {"Replaced image", true}}},
    {"ExecWithoutTarget", "exec", false, {}, {{"Process", false}}},
    {"Fork", "fork", true, {}, {{"Process", false}, {"Child", false}}},
    {"Petition", "authorization_petition", true, {}, {{"Process", false}, {"Petitioner", false}}},
    {"Judgement", "authorization_judgement", true, {}, {{"Process", false}, {"Petitioner", false}}},
    {"LaunchItem", "btm_launch_item_add", true, {}, {{"Process", false}, {"App", false}}},
    {"Tcc", "tcc_modify", true, {}, {{"Process", false}, {"Responsible", false}}},
    {"Signal", "signal", true, {}, {{"Process", false}, {"Target", false}}},
    {"SameInstigator", "open", false, ProcessKey{100, 1}, {{"Process", false}}},
    {"SamePidOtherVersion", "open", false, ProcessKey{100, 2}, {{"Process", false}, {"Instigator", false}}},
    {"OtherPid", "open", false, ProcessKey{7, 1}, {{"Process", false}, {"Instigator", false}}},
};

class InspectorCards : public testing::TestWithParam<CardCase> { };

TEST_P(InspectorCards, ChoosesTheCardsOfTheProcessesInvolved)
{
    ESEvent made = event(GetParam().type);
    const auto process = [](std::int32_t pid, std::int32_t version) {
        ESProcessInfo info;
        info.pid = pid;
        info.pidversion = version;
        return info;
    };
    // Pid 200 differs from the acting process and from the instigators in the table, so the target
    // can't be taken for either.
    if (GetParam().target)
        made.target = process(200, 3);
    if (GetParam().instigator)
        made.instigator = process(GetParam().instigator->pid, GetParam().instigator->version);
    std::vector<std::pair<QString, bool>> got;
    for (const auto& card : InspectorText::processCards(made))
        got.emplace_back(card.title, card.collapsed);
    std::vector<std::pair<QString, bool>> want;
    for (const auto& [title, collapsed] : GetParam().want)
        want.emplace_back(QString::fromUtf8(title), collapsed);
    // Order counts here as well as titles and collapsed states.
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(InspectorText, InspectorCards, testing::ValuesIn(kCardCases),
    [](const auto& info) { return std::string(info.param.name); });

class InspectorHeader : public UiTest { };

TEST_F(InspectorHeader, Lines)
{
    // The type number is still unset, which the line shows as "?". Once it is 9, the same place
    // shows 9.
    ESEvent made = event("exec");
    EXPECT_EQ(InspectorText::typeLine(made), QStringLiteral("exec \u00b7 event_type ? \u00b7 Process"));
    made.typeNumber = 9;
    EXPECT_EQ(InspectorText::typeLine(made), QStringLiteral("exec \u00b7 event_type 9 \u00b7 Process"));
    // A type outside the catalog still gets a full line, with its own number and the category
    // "System & kernel", and the summary line says that it isn't known.
    ESEvent unknown = event("brand_new");
    unknown.typeNumber = 4000;
    EXPECT_EQ(InspectorText::typeLine(unknown),
        QStringLiteral("brand_new \u00b7 event_type 4000 \u00b7 System & kernel"));
    EXPECT_EQ(InspectorText::summaryLine(unknown), QStringLiteral("Event type not in this build's catalog."));
    // The outcome has three states. An event that reports no result has no text, which differs
    // from "Failed".
    EXPECT_EQ(InspectorText::outcomeText(made), std::nullopt);
    made.success = true;
    EXPECT_EQ(InspectorText::outcomeText(made), QStringLiteral("Success"));
    made.success = false;
    EXPECT_EQ(InspectorText::outcomeText(made), QStringLiteral("Failed"));
    const TimePoint time = TimePoint(std::chrono::milliseconds(1790527450933)); // 2026-09-27 16:44:10.933 UTC
    EXPECT_EQ(InspectorText::timeLine(time), QStringLiteral("Sun, Sep 27, 2026, 4:44:10.933 PM UTC"));
}

TEST(InspectorText, RawHeaderCountsBytes)
{
    ESEvent made = event("open");
    // The letter é takes two bytes in UTF-8, so the text has 9 characters but 10 bytes, and the
    // header must give the bytes.
    made.raw = SharedBytes(std::string("{\"a\":\"\xc3\xa9\"}"));
    EXPECT_EQ(InspectorText::rawHeader(made), QStringLiteral("eslogger JSON (10 bytes)"));
}

TEST(InspectorText, CopyItemsAndTheirTexts)
{
    ESEvent made = event("open");
    // The byte 0xFF can't occur in valid UTF-8. The keys are out of alphabetical order on purpose
    // for the two copy formats: the line keeps "b" before "a", the JSON text sorts them.
    made.raw = SharedBytes(std::string("{\"b\":1,\"a\":\"x\xff\"}"));
    // Without arguments or paths the last two copy items are not offered; both appear at the end
    // of the list once they are set below.
    EXPECT_EQ(InspectorText::copyItems(made), (std::vector<Copy>{Copy::json, Copy::line, Copy::summary}));
    // Bytes that are not valid UTF-8 are repaired with U+FFFD, once per bad sequence.
    EXPECT_EQ(InspectorText::copyText(made, Copy::line, UserResolver::shared()).text,
        QStringLiteral("{\"b\":1,\"a\":\"x\ufffd\"}"));
    // Replaced by valid text before the JSON copy is checked: that copy comes out with sorted keys
    // and an indent of two spaces.
    made.raw = SharedBytes(std::string("{\"b\":1,\"a\":\"x\"}"));
    EXPECT_EQ(InspectorText::copyText(made, Copy::json, UserResolver::shared()).text,
        QStringLiteral("{\n  \"a\": \"x\",\n  \"b\": 1\n}"));
    // Both lists hold a value with a space. The command line joins with spaces, so "a b" blends in
    // as "cat a b"; paths go one to a line, so "/b c" stays distinct.
    made.args = {"cat", "a b"};
    made.paths = {"/a", "/b c"};
    EXPECT_EQ(InspectorText::copyItems(made),
        (std::vector<Copy>{Copy::json, Copy::line, Copy::summary, Copy::commandLine, Copy::paths}));
    EXPECT_EQ(InspectorText::copyText(made, Copy::commandLine, UserResolver::shared()).text,
        QStringLiteral("cat a b"));
    EXPECT_EQ(
        InspectorText::copyText(made, Copy::paths, UserResolver::shared()).text, QStringLiteral("/a\n/b c"));
    EXPECT_EQ(InspectorText::copyTitle(Copy::json), QStringLiteral("Copy as JSON"));
    EXPECT_EQ(InspectorText::copyTitle(Copy::line), QStringLiteral("Copy eslogger Line"));
    EXPECT_EQ(InspectorText::copyTitle(Copy::summary), QStringLiteral("Copy Summary"));
    EXPECT_EQ(InspectorText::copyTitle(Copy::commandLine), QStringLiteral("Copy Command Line"));
    EXPECT_EQ(InspectorText::copyTitle(Copy::paths), QStringLiteral("Copy Paths"));
}

// Keeps the order and any repeats, so comparing the result checks which rows exist and how they
// are arranged.
std::vector<QString> keys(const std::vector<Row>& rows)
{
    std::vector<QString> out;
    for (const Row& row : rows)
        out.push_back(row.key);
    return out;
}

// Gives the first row with that key, or null when there is none. The pointer leads into `rows`, so
// the vector must outlive it.
const Row* rowOf(const std::vector<Row>& rows, const QString& key)
{
    for (const Row& row : rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

class InspectorProcessRows : public UiTest { };

TEST_F(InspectorProcessRows, EveryRowWithItsCondition)
{
    // The values are chosen so that each conditional row appears: the parent differs from the
    // original one (88 and 1), the responsible process isn't the process itself, and the real user
    // 501 isn't the effective user 0.
    ESProcessInfo process;
    process.path = "/Applications/Tool.app/Contents/MacOS/Tool";
    process.pid = 12345;
    process.pidversion = 7;
    process.ppid = 88;
    process.originalPPID = 1;
    process.responsiblePID = 4321;
    process.euid = 0;
    process.egid = 20;
    process.ruid = 501;
    process.auid = 501;
    process.asid = 100008;
    process.tty = "/dev/ttys001";
    // The same second as the time in the header test, here without milliseconds, so the row reads
    // 4:44:10 PM.
    process.startTime = TimePoint(std::chrono::seconds(1790527450));
    process.signingID = "com.example.tool";
    process.teamID = "ABCDE12345";
    process.cdhash = "0123abcd";
    // Flags are printed as eight hex digits followed by the names of the set bits, so 0x1 becomes
    // "0x00000001 (valid)".
    process.csFlags = 0x1;
    const std::vector<Row> want = {
        {QStringLiteral("Executable"), QStringLiteral("/Applications/Tool.app/Contents/MacOS/Tool"), true},
        {QStringLiteral("PID"), QStringLiteral("12345  (version 7)"), false},
        {QStringLiteral("Parent PID"), QStringLiteral("88 (originally 1)"), false},
        {QStringLiteral("Responsible PID"), QStringLiteral("4321"), false},
        {QStringLiteral("Effective user"), QStringLiteral("root (0) / staff (20)"), false},
        {QStringLiteral("Real user"), QStringLiteral("alice (501)"), false},
        {QStringLiteral("Audit user"), QStringLiteral("alice (501)"), false},
        {QStringLiteral("Audit session"), QStringLiteral("100008"), false},
        {QStringLiteral("TTY"), QStringLiteral("/dev/ttys001"), true},
        {QStringLiteral("Started"), QStringLiteral("Sep 27, 2026, 4:44:10 PM"), false},
        {QStringLiteral("Signer"), QStringLiteral("Team ABCDE12345"), false},
        {QStringLiteral("Signing ID"), QStringLiteral("com.example.tool"), true},
        {QStringLiteral("Team ID"), QStringLiteral("ABCDE12345"), true},
        {QStringLiteral("CDHash"), QStringLiteral("0123abcd"), true},
        {QStringLiteral("CS flags"), QStringLiteral("0x00000001 (valid)"), true},
    };
    EXPECT_EQ(InspectorText::processRows(process, users()), want);
}

TEST_F(InspectorProcessRows, LeavesOutWhatDoesNotApply)
{
    // The opposite of the test above: equal parents, a process responsible for itself, equal
    // users, and no terminal, start time, team or hash. Of the fifteen rows, six drop out:
    // responsible PID, real user, TTY, start, team ID and CDHash.
    ESProcessInfo process;
    process.path = "/bin/sh";
    process.pid = 412;
    process.pidversion = 7;
    process.ppid = 88;
    process.originalPPID = 88;
    process.responsiblePID = 412; // itself
    process.ruid = 501;
    process.euid = 501;
    process.rgid = 0; // groups differ, users do not
    process.egid = 20;
    // The unset marker must be shown as "unset (-1)" and not looked up as a user or printed as a
    // large number.
    process.auid = kUnsetID;
    const auto rows = InspectorText::processRows(process, users());
    EXPECT_EQ(keys(rows),
        (std::vector<QString>{QStringLiteral("Executable"), QStringLiteral("PID"),
            QStringLiteral("Parent PID"), QStringLiteral("Effective user"), QStringLiteral("Audit user"),
            QStringLiteral("Audit session"), QStringLiteral("Signer"), QStringLiteral("Signing ID"),
            QStringLiteral("CS flags")}));
    // The parent is shown alone, without "(originally ...)", because both parent ids are 88.
    EXPECT_EQ(rowOf(rows, QStringLiteral("Parent PID"))->value, QStringLiteral("88"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("PID"))->value, QStringLiteral("412  (version 7)"));
    // A missing signing ID keeps its row and shows a dash, whereas a missing team ID loses its
    // row.
    EXPECT_EQ(rowOf(rows, QStringLiteral("Signing ID"))->value, QStringLiteral("\u2014"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Audit user"))->value, QStringLiteral("unset (-1)"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Signer"))->value, QStringLiteral("Unsigned"));
}

// A capture text past the preview size is converted by its beginning only
// (a 10 MB path took tens of milliseconds), cut before a whole character and
// marked with "…"; the whole is converted on demand, exactly.
struct LongTextCase {
    const char* name;
    std::string unit; // repeated past the preview size
};

// One case for each length a UTF-8 character can have, since the cut may fall at any byte inside
// it. The three-byte case is a bidi override, and the rows are expected to keep it as it is, not
// as an escape.
const LongTextCase kLongTextCases[] = {
    {"ascii", "p"},
    {"twoBytes", "\u00e9"},
    {"threeBytes", "\u202e"},
    {"fourBytes", "\U0001F600"},
};

class InspectorLongText : public testing::TestWithParam<LongTextCase> { };

TEST_P(InspectorLongText, RowsAndSectionsShowTheBeginningAndKeepTheWhole)
{
    // The single "/" shifts the repeated units by one byte, so their ends don't simply line up
    // with multiples of their length. The loop runs until the text is more than 8 bytes past the
    // limit, so it has to be cut.
    std::string huge = "/";
    while (huge.size() <= InspectorText::kPreviewBytes + 8)
        huge += GetParam().unit;
    const QString whole = QString::fromStdString(huge);
    const QString command = QStringLiteral("/bin/tool ") + whole;
    // Checks a shortened text: a true beginning of the path or the command line, then "…". The
    // part before the mark may be at most three bytes under the limit, the most a whole character
    // can force. With a limit of 10 and four-byte units, the slash and two units make 9 bytes, and
    // a third unit wouldn't fit.
    const auto checkBeginning = [&](const QString& shown) {
        // This assertion leaves only the lambda, so the test goes on with its other checks after a
        // failure.
        ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
        const QString begin = shown.chopped(1);
        EXPECT_TRUE(whole.startsWith(begin) || command.startsWith(begin));
        EXPECT_FALSE(begin.isEmpty());
        // A character above U+FFFF is two UTF-16 units, and ending on the first would leave half
        // of it. This matters for the four-byte case.
        EXPECT_FALSE(begin.back().isHighSurrogate());
        EXPECT_FALSE(begin.contains(QChar(0xFFFD))); // no character cut in two
        EXPECT_LE(static_cast<std::size_t>(begin.toUtf8().size()), InspectorText::kPreviewBytes);
        EXPECT_GT(static_cast<std::size_t>(begin.toUtf8().size()), InspectorText::kPreviewBytes - 4);
    };

    ESEvent made = event("open");
    // The short path between the two long values shows that a text below the limit is left
    // unmarked and that shortening applies row by row.
    made.paths = {huge, "/etc/hosts"};
    made.fields = {{"Long", huge}};
    const auto rows = InspectorText::detailRows(made);
    // The rows are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ(rows.size(), 3u);
    checkBeginning(rows[0].value);
    EXPECT_EQ(rows[0].wholeValue(), whole);
    EXPECT_EQ(rows[1], (Row{QStringLiteral("Path 2"), QStringLiteral("/etc/hosts"), true}));
    EXPECT_EQ(rows[1].wholeValue(), QStringLiteral("/etc/hosts"));
    checkBeginning(rows[2].value);
    EXPECT_EQ(rows[2].wholeValue(), whole);

    made.process.edit().path = huge;
    // The executable is the first process row, so front() is the one with the long path.
    const Row executable = InspectorText::processRows(made.process, users()).front();
    checkBeginning(executable.value);
    EXPECT_EQ(executable.wholeValue(), whole);

    // The command line is cut inside the long argument; the short one before it stays whole.
    made.args = {"/bin/tool", huge};
    const auto section = InspectorText::commandSection(made);
    ASSERT_TRUE(section);
    // The flag tells that more text exists; the whole is then fetched through wholeCommandText,
    // and copying gives the complete command as well.
    EXPECT_TRUE(section->cut);
    EXPECT_TRUE(section->text.startsWith(QStringLiteral("/bin/tool /")));
    checkBeginning(section->text);
    EXPECT_EQ(InspectorText::wholeCommandText(made), command);
    EXPECT_EQ(InspectorText::copyText(made, Copy::commandLine, users()).text, command);

    // With the arguments gone the detail takes their place, under the title "Summary", and is
    // shortened by the same rule.
    made.args.clear();
    made.detail = huge;
    const auto summary = InspectorText::commandSection(made);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, QStringLiteral("Summary"));
    EXPECT_TRUE(summary->cut);
    checkBeginning(summary->text);
    // With no arguments the whole text is the detail, without the "/bin/tool " that preceded it
    // above.
    EXPECT_EQ(InspectorText::wholeCommandText(made), whole);
}

INSTANTIATE_TEST_SUITE_P(InspectorText, InspectorLongText, testing::ValuesIn(kLongTextCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
