/*
 * Checks how access events are picked, filtered and counted. Two tables drive the small cases: one
 * asks includes() about a kind and an event type, the other builds a single event and puts it
 * through both isRow() and run(), so the two have to agree. The larger tests hand run() a whole
 * script and compare its rows and its cards, which are counted apart from the query. A script owns
 * its events and the analyses get pointers into it, so it has to outlive the list taken from it.
 */
#include "Analysis/AccessActivity.h"

#include "AnalysisEvents.h"
#include "ES/UserResolver.h"
#include "Model/TextMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using AccessActivity::Kind;
using testevents::process;

const UserResolver& noNames()
{
    // Both lookups answer with no name, so the results cannot depend on the accounts of the
    // machine running the tests. It is static because callers receive a reference.
    static const UserResolver resolver({[](std::uint32_t) { return std::optional<std::string>(); },
        [](std::uint32_t) { return std::optional<std::string>(); }});
    return resolver;
}

struct KindCase {
    // Becomes the last part of the test's name, so gtest needs it unique within the table and made
    // of letters, digits and underscores.
    std::string_view name;
    Kind kind;
    std::string_view type;
    bool want;
};

// The refused entries matter as much as the accepted ones: od_made_up shares its prefix with
// od_create_user, yet both all and accounts must leave it out, so matching on the prefix would
// fail here.
const KindCase kKindCases[] = {
    {"AllTakesCataloguedAuth", Kind::all, "authentication", true},
    {"AllTakesCataloguedAccount", Kind::all, "od_create_user", true},
    {"AllTakesPrivacyOfSecurityCategory", Kind::all, "tcc_modify", true},
    {"AllTakesBackgroundItems", Kind::all, "btm_launch_item_add", true},
    {"AllLeavesProcessEvents", Kind::all, "exec", false},
    {"AllLeavesUncatalogued", Kind::all, "od_made_up", false},
    {"AccountsTakeCataloguedAccount", Kind::accounts, "od_create_user", true},
    {"AccountsLeaveUncatalogued", Kind::accounts, "od_made_up", false},
    {"AccountsLeaveAuth", Kind::accounts, "sudo", false},
    {"LoginsTakeScreenLock", Kind::logins, "lw_session_lock", true},
    {"LoginsLeaveSsh", Kind::logins, "openssh_login", false},
    {"RemoteTakesScreenSharing", Kind::remote, "screensharing_attach", true},
    {"PrivilegeTakesSudo", Kind::privilege, "sudo", true},
    {"PrivilegeIsCaseSensitive", Kind::privilege, "Sudo", false},
    {"PrivilegeTakesAuthorizationJudgement", Kind::privilege, "authorization_judgement", true},
    {"PrivacyTakesProfiles", Kind::privacy, "profile_remove", true},
    {"PrivacyLeavesLogin", Kind::privacy, "login_login", false},
};

class AccessKinds : public testing::TestWithParam<KindCase> { };

TEST_P(AccessKinds, IncludeByTypeAlone)
{
    EXPECT_EQ(AccessActivity::includes(GetParam().kind, GetParam().type), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(AccessActivity, AccessKinds, testing::ValuesIn(kKindCases),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

struct RowCase {
    std::string_view name;
    std::string type;
    // Three states: success, failure, and nullopt for an event that reports no outcome.
    // failuresOnly hides the last just as it hides a success.
    std::optional<bool> success;
    Kind kind;
    bool failuresOnly;
    std::string search;
    bool want;
};

const RowCase kRowCases[] = {
    {"SuccessfulLoginShown", "login_login", true, Kind::all, false, "", true},
    {"FailuresOnlyKeepsAFailedSudo", "sudo", false, Kind::privilege, true, "", true},
    {"FailuresOnlyHidesASuccess", "sudo", true, Kind::privilege, true, "", false},
    {"FailuresOnlyHidesNoOutcome", "od_create_user", std::nullopt, Kind::all, true, "", false},
    {"NoOutcomeShownWithoutTheToggle", "od_create_user", std::nullopt, Kind::accounts, false, "", true},
    {"OtherKindHides", "sudo", false, Kind::logins, false, "", false},
    {"SearchByAddress", "openssh_login", false, Kind::remote, false, "203.0.113", true},
    {"SearchMissing", "openssh_login", false, Kind::remote, false, "198.51", false},
};

class AccessRows : public testing::TestWithParam<RowCase> { };

TEST_P(AccessRows, FollowKindFailuresAndSearch)
{
    const RowCase& c = GetParam();
    testevents::Script script;
    ESEvent& event = script.add(c.type, process(20, 1, 1, "/usr/bin/sudo"));
    event.success = c.success;
    // Set whatever the event type, so the two search cases differ by their text alone: 203.0.113
    // is part of this address, 198.51 is not.
    event.address = "203.0.113.7";
    const AccessActivity::Query query{c.kind, c.failuresOnly, c.search};
    EXPECT_EQ(AccessActivity::isRow(event, query, TextQuery(c.search), noNames()), c.want);
    const std::vector<const ESEvent*> events{&event};
    // The arguments after the names ask for no cards, give no cancel flag and allow one worker.
    // With one event in the list, the count must be 1 exactly where isRow() said yes.
    const auto result = AccessActivity::run(events, query, noNames(), false, nullptr, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count(), c.want ? 1u : 0u);
    EXPECT_FALSE(result->cards);
}

INSTANTIATE_TEST_SUITE_P(AccessActivity, AccessRows, testing::ValuesIn(kRowCases),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// Flattens the items to "key=count" in the order given, so a comparison checks the ranking as well
// as the numbers.
std::vector<std::string> keys(const std::vector<CountItem>& items)
{
    std::vector<std::string> result;
    for (const CountItem& item : items)
        result.push_back(item.key + "=" + std::to_string(item.count));
    return result;
}

// Access events for the cards: failed logins from two addresses and one
// without an address, sudo by several users, and an exec that is no access event.
testevents::Script cardScript()
{
    testevents::Script script;
    const ESProcessInfo sshd = process(30, 1, 1, "/usr/sbin/sshd");
    for (int i = 0; i < 3; ++i) {
        ESEvent& e = script.add("openssh_login", sshd);
        e.success = false;
        e.address = "203.0.113.7";
        e.username = "root";
    }
    ESEvent& other = script.add("openssh_login", sshd);
    other.success = false;
    other.address = "198.51.100.2";
    other.username = "admin";
    // No address is set, so this failure is expected under "local" in failuresByOrigin.
    ESEvent& local = script.add("authentication", process(31, 1, 1, "/usr/libexec/opendirectoryd"));
    local.success = false;
    local.username = "alice";
    // Accounts: "" (no user at all) three times, in the top six.
    for (int i = 0; i < 3; ++i)
        script.add("tcc_modify", process(32, 1, 1, "/usr/libexec/tccd"));
    // These succeed, so they add no failure. They count for the target user: the card's alice=1
    // comes from the authentication event, not from the five sudo events. With ties in name order
    // and "" holding one of six places, dave, erin and frank fall off the end.
    for (const char* user : {"bob", "carol", "dave", "erin", "frank"}) {
        ESEvent& e = script.add("sudo", process(33, 1, 1, "/usr/bin/sudo"));
        e.success = true;
        e.username = "alice";
        e.targetUser = user;
    }
    script.add("exec", process(34, 1, 1, "/bin/ls")).username = "zed";
    return script;
}

TEST(AccessActivity, CardsCountAllAccessEventsWhateverTheQuery)
{
    const testevents::Script script = cardScript();
    const std::vector<const ESEvent*> events = script.list();
    const auto all = AccessActivity::run(events, {}, noNames(), true, nullptr, 1);
    ASSERT_TRUE(all && all->cards);
    // 3 + 1 ssh logins, 1 authentication, 3 tcc_modify and 5 sudo events make 13; the exec is left
    // out.
    EXPECT_EQ(all->count(), 13u);
    EXPECT_EQ(keys(all->cards->failuresByOrigin),
        (std::vector<std::string>{"203.0.113.7=3", "198.51.100.2=1", "local=1"}));
    // "" is among the six most frequent keys and is removed afterwards.
    EXPECT_EQ(keys(all->cards->accounts),
        (std::vector<std::string>{"root=3", "admin=1", "alice=1", "bob=1", "carol=1"}));
    // The 13 events are of four types: openssh_login, authentication, tcc_modify and sudo.
    EXPECT_EQ(all->cards->activity.size(), 4u);

    // Kind, toggle and text all narrow the rows, down to none, while the cards must stay equal to
    // those of the default query.
    const AccessActivity::Query narrow{Kind::privilege, true, "nothing-like-this"};
    const auto searched = AccessActivity::run(events, narrow, noNames(), true, nullptr, 1);
    ASSERT_TRUE(searched && searched->cards);
    EXPECT_EQ(searched->count(), 0u);
    EXPECT_EQ(*searched->cards, *all->cards);
}

TEST(AccessActivity, OneAndManyWorkersGiveTheSameResultAndACancelGivesNone)
{
    testevents::Script script;
    const char* types[] = {"sudo", "openssh_login", "exec", "tcc_modify", "od_create_user", "authentication"};
    for (int i = 0; i < 60'000; ++i) {
        ESEvent& e = script.add(types[i % 6], process(40 + i % 7, 1, 1, "/usr/bin/p"));
        // Sudo and tcc_modify fall on multiples of 3 and get no outcome. Of the rest, odd
        // positions fail, which are the openssh_login and authentication events, so failuresOnly
        // leaves 20,000 of the 60,000 as rows.
        if (i % 3 != 0)
            e.success = i % 2 == 0;
        if (i % 4 == 0)
            e.address = "10.0.0." + std::to_string(i % 11);
        e.username = "u" + std::to_string(i % 8);
    }
    const std::vector<const ESEvent*> events = script.list();
    const AccessActivity::Query query{Kind::all, true, ""};
    const auto one = AccessActivity::run(events, query, noNames(), true, nullptr, 1);
    const auto many = AccessActivity::run(events, query, noNames(), true, nullptr, 4);
    ASSERT_TRUE(one && many);
    EXPECT_GT(one->count(), 0u);
    EXPECT_EQ(one->rows, many->rows);
    EXPECT_EQ(one->cards, many->cards);

    // Set before the run starts, so the outcome does not hang on timing: the result must be empty,
    // not a partial count.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(AccessActivity::run(events, query, noNames(), true, &cancelled, 4));
}

TEST(AccessActivity, KindsAreFoundOnlyByTheirExactTitles)
{
    // The round trip also proves the titles distinct, since two kinds sharing one could not both
    // come back.
    for (const Kind kind : AccessActivity::kAllKinds)
        EXPECT_EQ(AccessActivity::kindFromTitle(AccessActivity::title(kind)), kind);
    EXPECT_FALSE(AccessActivity::kindFromTitle("all"));
}

} // namespace
