/*
 * Checks, with fixed inputs, the values derived from process and event records: signer class,
 * names, command line, equality, search hits and text that shows user names. Table-driven tests
 * loop over inputs with their expected results, and the signer table becomes one named test per
 * row. The search tests share a fixture that builds a fresh event for each test but puts a user
 * name into the process-wide resolver once, before the first of them runs. The last test parses
 * two JSON lines with a resolver of its own and follows that resolver through parsing, search and
 * formatting.
 */
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"
#include "Model/TextMatch.h"

#include <gtest/gtest.h>

namespace {

// One row of the signer table: the inputs copied into a process, then the kind and the text it
// must give. An absent identifier and an empty one are separate inputs, which is why both are
// optional strings.
struct SignerCase {
    std::string_view name;
    bool isPlatform;
    std::uint32_t csFlags;
    std::optional<std::string> signingID;
    std::optional<std::string> teamID;
    SignerKind want;
    std::string_view description;
};

// The rows fix the order in which the rules apply. Platform wins even with flags 0. Next, a clear
// 0x1 bit or a missing or empty signing ID means unsigned, whatever the team says. The ad-hoc and
// linker-signed bits then beat a team: 0x20001 with "TEAM" is still ad-hoc. After that a non-empty
// team means developer, and without one a "com.apple." ID gives apple while other IDs fall back to
// ad-hoc.
const SignerCase kSigners[] = {
    {"PlatformWhateverFlags", true, 0, std::nullopt, std::nullopt, SignerKind::platform, "Apple platform"},
    {"NotValid", false, 0x0, "com.apple.ls", "TEAM", SignerKind::unsigned_, "Unsigned"},
    {"NoSigningID", false, 0x1, std::nullopt, "TEAM", SignerKind::unsigned_, "Unsigned"},
    {"EmptySigningID", false, 0x1, "", "TEAM", SignerKind::unsigned_, "Unsigned"},
    {"AdhocBit", false, 0x3, "a.out", std::nullopt, SignerKind::adhoc, "Ad-hoc"},
    {"LinkerSignedBeatsTeam", false, 0x20001, "tool", "TEAM", SignerKind::adhoc, "Ad-hoc"},
    {"Developer", false, 0x1, "com.example.app", "ABCDE12345", SignerKind::developer, "Team ABCDE12345"},
    {"AppleWithoutTeam", false, 0x1, "com.apple.Safari", std::nullopt, SignerKind::apple, "Apple"},
    {"OtherWithoutTeam", false, 0x1, "com.example.tool", std::nullopt, SignerKind::adhoc, "Ad-hoc"},
    {"EmptyTeamIsNoTeam", false, 0x1, "com.example.tool", "", SignerKind::adhoc, "Ad-hoc"},
};

// Adds nothing to its base; TEST_P needs a fixture class that carries the parameter type.
class Signer : public ::testing::TestWithParam<SignerCase> { };

TEST_P(Signer, ClassifiesTheProcess)
{
    const SignerCase& c = GetParam();
    ESProcessInfo process;
    process.isPlatform = c.isPlatform;
    process.csFlags = c.csFlags;
    process.signingID = c.signingID;
    process.teamID = c.teamID;
    EXPECT_EQ(process.signer(), c.want);
    EXPECT_EQ(process.signerDescription(), c.description);
}

// The row's name becomes the last part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Signer, ::testing::ValuesIn(kSigners),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignerKindValues, LabelsTrustAndRawValues)
{
    EXPECT_EQ(label(SignerKind::developer), "Developer ID / App Store");
    EXPECT_FALSE(isUntrusted(SignerKind::apple));
    EXPECT_TRUE(isUntrusted(SignerKind::adhoc));
    EXPECT_TRUE(isUntrusted(SignerKind::unsigned_));
    // Each kind must survive the trip through its integer value. The values 5 and -1 lie just
    // outside the range and must give nothing, not a kind cast from a bad number.
    for (SignerKind kind : kAllSignerKinds)
        EXPECT_EQ(signerKindFromRaw(static_cast<int>(kind)), kind);
    EXPECT_EQ(signerKindFromRaw(5), std::nullopt);
    EXPECT_EQ(signerKindFromRaw(-1), std::nullopt);
}

TEST(ProcessInfo, NameIsTheLastPathComponent)
{
    // A trailing slash is ignored, so "/Applications/X.app/" gives "X.app", yet the root stays "/"
    // and does not become empty.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/usr/bin/ssh", "ssh"},
        {"/Applications/X.app/", "X.app"},
        {"", ""},
        {"tool", "tool"},
        {"/", "/"},
    };
    for (auto [path, name] : cases) {
        ESProcessInfo process;
        process.path = path;
        EXPECT_EQ(process.name(), name) << path;
    }
}

TEST(ProcessInfo, EmptyProcessDefaultsAndEquality)
{
    ESProcessInfo a;
    EXPECT_EQ(a.auid, kUnsetID);
    EXPECT_EQ(a.pid, 0);
    ESProcessInfo b = a;
    EXPECT_EQ(a, b);
    // Equal processes must hash alike, or unordered containers would miss them. The reverse is not
    // asked for: after the tty changes, inequality alone is checked.
    EXPECT_EQ(std::hash<ESProcessInfo>{}(a), std::hash<ESProcessInfo>{}(b));
    b.tty = "/dev/ttys000";
    EXPECT_NE(a, b);
}

TEST(ProcessKeyValue, TextAndHashing)
{
    EXPECT_EQ((ProcessKey{1, 0}).text(), "1.0");
    EXPECT_EQ((ProcessKey{-5, 7}).text(), "-5.7");
    // Swapping the two numbers must change the hash, which rules out a plain sum or XOR of them.
    // In the ordering below, the first number decides before the second: {1, 9} sorts before {2,
    // 0}.
    EXPECT_NE(std::hash<ProcessKey>{}({1, 2}), std::hash<ProcessKey>{}({2, 1}));
    EXPECT_LT((ProcessKey{1, 9}), (ProcessKey{2, 0}));
}

TEST(Event, DerivedValues)
{
    ESEvent event;
    // A type outside the catalogue falls back to the system category and shows its raw name as
    // title. Success that was never set counts as succeeded, and no arguments give no command
    // line.
    event.type = "not_catalogued";
    EXPECT_EQ(event.category(), ESCategory::system);
    EXPECT_EQ(event.typeTitle(), "not_catalogued");
    EXPECT_TRUE(event.succeeded());
    EXPECT_EQ(event.commandLine(), std::nullopt);

    event.type = "btm_launch_item_add";
    EXPECT_EQ(event.category(), ESCategory::security);
    EXPECT_EQ(event.typeTitle(), "BTM Launch Item Add");

    event.success = false;
    EXPECT_FALSE(event.succeeded());

    // One empty argument still is a command line, the empty string, and must not be confused with
    // having none.
    event.args = {""};
    EXPECT_EQ(event.commandLine(), std::optional<std::string>(""));
    event.args = {"/bin/sh", "-c", "echo hi"};
    EXPECT_EQ(event.commandLine(), "/bin/sh -c echo hi");
}

TEST(Event, TargetAndInstigatorCopyDeeplyAndCompareByValue)
{
    ESEvent event;
    EXPECT_EQ(event.target, std::nullopt);
    std::optional<ESProcessInfo> decoded = ESProcessInfo{};
    decoded->path = "/bin/ls";
    event.target = std::move(decoded);
    ASSERT_TRUE(event.target);

    ESEvent copy = event;
    // The copy must get its own target when edited; if the two shared storage, the original's path
    // below would change as well.
    copy.target.edit().path = "/bin/cat";
    EXPECT_EQ(event.target->path, "/bin/ls");
    EXPECT_FALSE(copy.target == event.target);
    // Back to the same path, the two are equal again although they were edited apart, so
    // comparison goes by content and not by address.
    copy.target.edit().path = "/bin/ls";
    EXPECT_TRUE(copy.target == event.target);

    ESEvent moved = std::move(copy);
    EXPECT_EQ(moved.target->path, "/bin/ls");
    // Assigning an empty optional clears the target. After that value() throws as std::optional
    // does, while get() reports the absence with a null pointer.
    event.target = std::optional<ESProcessInfo>();
    EXPECT_FALSE(event.target.has_value());
    EXPECT_THROW((void)event.target.value(), std::bad_optional_access);
    EXPECT_EQ(event.target.get(), nullptr);
}

TEST(Event, FieldFindsTheFirstRowByExactKey)
{
    ESEvent event;
    // Two rows share a key, so the lookup must keep row order and stop at the first: "agent", not
    // "daemon". Case counts here, unlike in the search.
    event.fields = {{"Item type", "agent"}, {"Executable", "/a"}, {"Item type", "daemon"}};
    EXPECT_EQ(event.field("Item type"), "agent");
    EXPECT_EQ(event.field("item type"), std::nullopt);
    EXPECT_EQ(event.field("Missing"), std::nullopt);
}

// One event searched by many queries.
class EventSearch : public ::testing::Test {
protected:
    // Runs once for the suite. User 501 is the effective user set in the constructor, so "alice"
    // can be found only by way of the resolver.
    static void SetUpTestSuite() { UserResolver::shared().setUserName(501, std::string("alice")); }

    // The words "cwdonly", "dyldonly" and "targetonly" occur in one field each, so a hit on one of
    // them would prove that a field meant to be left out is being searched.
    EventSearch()
    {
        event.type = "exec";
        event.process.edit().pid = 412;
        event.process.edit().euid = 501;
        event.process.edit().path = "/bin/zsh";
        event.process.edit().signingID = "com.apple.zsh";
        event.process.edit().teamID = "TEAMZSH";
        ESProcessInfo target;
        target.pid = 9001;
        target.path = "/usr/bin/Curl";
        target.signingID = "com.apple.targetonly";
        event.target = target;
        event.paths = {"/tmp/payload.bin"};
        event.args = {"curl", "-o", "/tmp/payload.bin", "https://Example.org/x"};
        event.fields = {{"Hidden Key", "row value"}};
        event.detail = "detail text";
        event.username = "bob";
        event.address = "203.0.113.9";
        event.cwd = "/Users/cwdonly";
        event.dyldEnv = {"DYLD_INSERT_LIBRARIES=/tmp/dyldonly.dylib"};
    }

    ESEvent event;
};

TEST_F(EventSearch, MatchesEachSearchedFieldAndNothingElse)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"EXE", true}, // type
        {"ex", true}, {"/BIN/Z", true}, // process path, any case
        {"curl", true}, // target path
        {"DETAIL", true}, // detail
        {"payload", true}, // paths and args
        {"example.org", true}, // args
        {"row val", true}, // field values
        {"hidden key", false}, // field keys are not searched
        {"com.apple.zsh", true}, // signing id
        {"teamzsh", true}, // team id
        {"bob", true}, // username
        {"203.0.113", true}, // address
        {"412", true}, // pid, exactly
        {"41", false}, // no partial pid match
        {"9001", true}, // target pid
        {"alice", true}, // the effective user's name
        {"cwdonly", false}, // cwd is not searched
        {"dyldonly", false}, // nor the DYLD_ environment
        {"targetonly", false}, // nor the target's signing fields
        {"", false}, // an empty query matches nothing
    };
    for (auto [query, want] : cases)
        EXPECT_EQ(event.matches(query, UserResolver::shared()), want) << '"' << query << '"';
}

TEST_F(EventSearch, PidMatchIsExact)
{
    // 4120 begins with 412, so a prefix or substring match on the pid would show up. Target and
    // arguments are emptied to leave fewer other places for a hit.
    event.process.edit().pid = 4120;
    event.target.reset();
    event.args.clear();
    EXPECT_FALSE(event.matches("412", UserResolver::shared()));
    // The same digits inside free text do match, as the detail is searched by substring.
    event.detail = "wrote 4121 bytes";
    EXPECT_TRUE(event.matches("412", UserResolver::shared()));
}

TEST_F(EventSearch, UnsetEffectiveUserIsNotLookedUp)
{
    // With the unset ID there is no user to name, so the query that hit through user 501 now finds
    // nothing.
    event.process.edit().euid = kUnsetID;
    EXPECT_FALSE(event.matches("alice", UserResolver::shared()));
}

} // namespace

namespace {

// Names come from the resolver each entry point is handed, not from the
// process's shared one: the reader, the search and the formatter all ask it.
TEST(ResolverParameter, ReaderSearchAndFormatterAskTheResolverTheyAreGiven)
{
    // The name is set on this resolver alone; the shared one must not know user 7401 for the
    // checks below to tell the two apart.
    UserResolver own(UserResolver::platformLookup());
    own.setUserName(7401, std::string("quokka"));
    const std::string lines
        = R"({"event":{"setowner":{"target":{"path":"/tmp/x"},"uid":7401,"gid":0}},"time":"2024-05-01T10:20:30Z",)"
          R"("process":{"audit_token":{"pid":12,"pidversion":1},"executable":{"path":"/bin/chown"}}})"
          "\n"
          R"({"event":{"open":{"file":{"path":"/tmp/y"},"fflag":1}},"time":"2024-05-01T10:20:31Z",)"
          R"("process":{"audit_token":{"pid":13,"pidversion":1,"euid":7401},"executable":{"path":"/bin/cat"}}})";
    const auto parsed = ESParser::parse(lines, SourceID{1}, EventID{1}, false, own, 1);
    ASSERT_EQ(parsed.events.size(), 2u);
    const ESEvent& chown = parsed.events[0];
    EXPECT_EQ(chown.field("Owner"), "quokka (7401) : wheel (0)");
    // The detail names the owner but leaves the group as a number, while the "Owner" field above
    // shows name and number for both.
    EXPECT_EQ(chown.detail, "chown quokka:0 /tmp/x");

    const ESEvent& open = parsed.events[1];
    EXPECT_TRUE(open.matches("QUOKKA", own));
    EXPECT_FALSE(open.matches("quokka", UserResolver::shared()));
    EXPECT_NE(EventFormatter::text(open, own).find(" euid=7401(quokka) "), std::string::npos);
    // Without a name the formatter repeats the number in the brackets. The spaces around the text
    // make sure the whole item is matched.
    EXPECT_NE(
        EventFormatter::text(open, UserResolver::shared()).find(" euid=7401(7401) "), std::string::npos);
}

} // namespace
