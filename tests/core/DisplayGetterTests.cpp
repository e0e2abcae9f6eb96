/*
 * Checks the getters that turn an event or a finding into display text or a sort key: user label,
 * actor name, result rank, pid and severity rank. The two text getters run over tables, the others
 * have small tests of their own. User names come from a resolver with a fixed lookup, so the
 * accounts of the machine that runs the tests have no influence.
 */
#include "Analysis/Finding.h"
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// root and staff's first user are named; 4242 is a uid the system does not know.
UserResolver makeUsers()
{
    return UserResolver({[](std::uint32_t uid) -> std::optional<std::string> {
                             if (uid == 0)
                                 return "root";
                             if (uid == 501)
                                 return "alice";
                             // No name makes the label fall back to the decimal uid, as the rows
                             // with 4242 expect.
                             return std::nullopt;
                         },
        nullptr});
}

struct UserCase {
    std::string_view name;
    std::uint32_t auid;
    std::uint32_t euid;
    // When false, the test takes root's name away before asking, so uid 0 has to appear as "0".
    bool rootHasName;
    std::string_view want;
};

// The audit user comes first and the effective user after the arrow, but equal users give one name
// and an unset audit user is left out. So 501 and 0 give "alice → root", while unset and 0 give
// just "root". An unset effective user shows as a dash.
const UserCase kUserCases[] = {
    {"AuditUnsetShowsEffectiveName", kUnsetID, 0, true, "root"},
    {"AuditUnsetEffectiveWithoutName", kUnsetID, 0, false, "0"},
    {"EqualUsersGiveOneName", 501, 501, true, "alice"},
    {"BothUnset", kUnsetID, kUnsetID, true, "\u2014"},
    {"NoNameIsDecimal", 4242, 4242, true, "4242"},
    {"DifferentUsersJoinedByArrow", 501, 0, true, "alice \u2192 root"},
    {"EffectiveUnsetIsDash", 501, kUnsetID, true, "alice \u2192 \u2014"},
    {"UnknownAuditToRoot", 4242, 0, true, "4242 \u2192 root"},
};

class UserLabel : public ::testing::TestWithParam<UserCase> { };

TEST_P(UserLabel, JoinsAuditAndEffectiveUser)
{
    const UserCase& c = GetParam();
    UserResolver users = makeUsers();
    if (!c.rootHasName)
        users.setUserName(0, std::nullopt);
    ESEvent event;
    event.process.edit().auid = c.auid;
    event.process.edit().euid = c.euid;
    EXPECT_EQ(event.userLabel(users), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserLabel, ::testing::ValuesIn(kUserCases),
    [](const auto& info) { return std::string(info.param.name); });

struct ActorCase {
    std::string_view name;
    std::string_view type;
    // Without a value the event gets no target at all, which is not the same as a target with an
    // empty path.
    std::optional<std::string> targetPath;
    std::string_view want;
};

const ActorCase kActorCases[] = {
    {"ExecNamesTheNewImage", "exec", "/usr/bin/curl", "curl"},
    {"ExecWithoutTargetNamesTheActor", "exec", std::nullopt, "zsh"},
    {"OtherTypeIgnoresTheTarget", "signal", "/usr/bin/curl", "zsh"},
    {"TypeMustBeExactlyExec", "exec_x", "/usr/bin/curl", "zsh"},
};

class ActorName : public ::testing::TestWithParam<ActorCase> { };

TEST_P(ActorName, NamesTheProgramThatActed)
{
    const ActorCase& c = GetParam();
    ESEvent event;
    event.type = std::string(c.type);
    event.process.edit().path = "/bin/zsh";
    if (c.targetPath) {
        ESProcessInfo target;
        target.path = *c.targetPath;
        event.target = target;
    }
    EXPECT_EQ(event.actorName(), c.want);
    // Holds in each row, even where actorName gives "curl": processName stays with the acting
    // process and ignores the target.
    EXPECT_EQ(event.processName(), "zsh");
}

INSTANTIATE_TEST_SUITE_P(Cases, ActorName, ::testing::ValuesIn(kActorCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayGetters, ResultRankSortsNoOutcomeThenSuccessThenFailure)
{
    ESEvent failed, succeeded, none;
    failed.success = false;
    succeeded.success = true;
    // Starts in the reverse of the wanted order, so a comparison that ranks nothing would leave it
    // wrong and fail. Pointers are compared, which identifies the events themselves.
    std::vector<const ESEvent*> events = {&failed, &succeeded, &none};
    std::stable_sort(events.begin(), events.end(),
        [](const ESEvent* a, const ESEvent* b) { return a->resultRank() < b->resultRank(); });
    EXPECT_EQ(events, (std::vector<const ESEvent*>{&none, &succeeded, &failed}));
    EXPECT_EQ(none.resultRank(), 0);
    EXPECT_EQ(succeeded.resultRank(), 1);
    EXPECT_EQ(failed.resultRank(), 2);
}

TEST(DisplayGetters, PidValueWidensNegativeAndLargePids)
{
    ESEvent event;
    event.process.edit().pid = -1;
    EXPECT_EQ(event.pidValue(), -1);
    // The largest 32-bit signed value; together with -1 above it shows that sign and size survive
    // the conversion.
    event.process.edit().pid = 2147483647;
    EXPECT_EQ(event.pidValue(), 2147483647);
}

TEST(DisplayGetters, SeverityRankIsTheSeverityValue)
{
    Finding finding;
    for (Severity severity : kAllSeverities) {
        finding.severity = severity;
        EXPECT_EQ(finding.severityRank(), raw(severity));
    }
    // The loop would still pass if the severities were renumbered, so both ends are also pinned to
    // literal numbers.
    finding.severity = Severity::critical;
    EXPECT_EQ(finding.severityRank(), 4);
    finding.severity = Severity::info;
    EXPECT_EQ(finding.severityRank(), 0);
}

} // namespace
