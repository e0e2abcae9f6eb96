/*
 * Checks which findings the detections raise for single event types, and which they must not
 * raise. Each row of a table holds events and the lines wanted; one parameterized test sends the
 * events through runOn, formats the findings with lines and compares the two lists whole, order
 * included. An event that should stay silent is therefore tested by its absence from the wanted
 * lines. Explanations are not part of those lines, so a separate test reads them from the
 * findings.
 */
#include "DetectionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace detection_test;

// One row of the table. To add a rule's case, put the triggering events and their near misses in
// the same row: a surplus finding fails the comparison just as a lacking one does.
struct Case {
    // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits
    // and underscores, as GoogleTest demands.
    std::string_view name;
    // Run together in one call, so earlier events can suppress later ones. In
    // SameWriterSamePathOnce two writes by pid 100 to one path give one finding, and the create by
    // pid 101 gives another. Events built without an id share id 1, and the actor defaults to pid
    // 100, so a row that needs distinct processes must give the pids itself.
    std::vector<ESEvent> events;
    // Full lines in the order the findings come back. One event may account for two of them: the
    // setmode with 4755 on a LaunchDaemons path raises the persistence finding first and the
    // setuid finding second. An empty list means that none of the events may raise anything.
    std::vector<std::string> want;
};

// A process marked as an Endpoint Security client, the target in the signal and suspend cases. The
// default path and pid show up in the wanted text as "falcond (300)", so changing either default
// breaks those lines.
ESProcessInfo esClient(std::string path = "/Library/CS/falcond", std::int32_t pid = 300)
{
    ESProcessInfo p = process(std::move(path), pid);
    // This flag makes the difference, not the pid or the signal: SIGKILL to /usr/bin/x, also pid
    // 300 but without the flag, must raise nothing.
    p.isESClient = true;
    return p;
}

// Takes a process by value and returns it with root as effective and real user, so it can wrap the
// other helpers. The audit user stays 501, as for a user's process that has gained root.
ESProcessInfo root(ESProcessInfo p)
{
    // ElevationToRoot relies on this: a seteuid(0) by a process that is root already is no
    // elevation and must stay silent. In TaskPorts, root on both sides turns the wanted severity
    // from medium to high.
    p.euid = 0;
    p.ruid = 0;
    return p;
}

// Must stand above kCases, which copies it while it is initialized; within one source file that
// happens from top to bottom. The wanted lines spell the path out, so a change here must be
// repeated there.
const std::string kDaemon = "/Library/LaunchDaemons/com.x.plist";

// Many rows set a trigger beside events that differ from it in one respect. ElevationToRoot has
// five events and one finding: the others come from a root process, from a platform login, or ask
// for uid 501 or 10, and "setuid(10)" also ends in "0)", which a loose text match would take for
// root. In PrivacyGrants the severity varies: ScreenCapture by "user set" is medium, Accessibility
// by "service policy" is high, SystemPolicyAllFiles for a program under /tmp is critical, while a
// denied right and the Reminders service give nothing. Absent values appear as "?" or as an empty
// reason.
const Case kCases[] = {
    // Background items
    {"LaunchDaemonInSharedIsCritical",
        {Ev("btm_launch_item_add").row("Item type", "launch daemon").row("Executable", "/Users/Shared/x")},
        {"Background item added [critical] T1543.004: launch daemon: /Users/Shared/x"}},
    {"LaunchAgentWithItem",
        {Ev("btm_launch_item_add")
                .row("Item type", "launch agent")
                .row("Executable", "/Applications/A.app/Contents/MacOS/a")
                .row("Item", "file:///Library/LaunchAgents/a.plist")},
        {"Background item added [medium] T1543.001: launch agent: /Applications/A.app/Contents/MacOS/a "
         "(file:///Library/LaunchAgents/a.plist)"}},
    {"LoginItemFromThePath",
        {Ev("btm_launch_item_add").row("Item type", "login item").path("/Applications/X.app")},
        {"Background item added [low] T1547.015: login item: /Applications/X.app"}},
    {"BackgroundItemWithNothing", {Ev("btm_launch_item_add")},
        {"Background item added [low] T1547.015: item: ?"}},
    // Persistence writes
    {"RenameUsesTheDestination",
        {Ev("rename").path("/Users/a/Library/LaunchAgents/com.x.plist").path("/tmp/elsewhere"),
            Ev("rename", 2).path("/tmp/a.plist").path("/Users/a/Library/LaunchAgents/com.x.plist")},
        {"Persistence location modified [medium] T1543.001: tool moved to "
         "/Users/a/Library/LaunchAgents/com.x.plist"}},
    {"SetmodeUsesTheFirstPathAndFlagsSetuid",
        {Ev("setmode").path(kDaemon).path("/tmp/x").row("Mode", "4755")},
        {"Persistence location modified [high] T1543.004: tool chmod'd /Library/LaunchDaemons/com.x.plist",
            "Setuid/setgid bit set [high] T1548.001: chmod 4755 /Library/LaunchDaemons/com.x.plist"}},
    {"SetgidOutsidePersistence", {Ev("setmode").path("/tmp/x").row("Mode", "2755")},
        {"Setuid/setgid bit set [high] T1548.001: chmod 2755 /tmp/x"}},
    {"PlainOrBadModes",
        {Ev("setmode").path("/tmp/x").row("Mode", "755"), Ev("setmode").path("/tmp/x").row("Mode", "rwx"),
            Ev("setmode").row("Mode", "4755")},
        {}},
    {"SameWriterSamePathOnce",
        {Ev("write", 1).path(kDaemon), Ev("write", 2).path(kDaemon),
            Ev("create", 3).by(process("/usr/local/bin/tool", 101)).path(kDaemon)},
        {"Persistence location modified [high] T1543.004: tool wrote /Library/LaunchDaemons/com.x.plist",
            "Persistence location modified [high] T1543.004: tool created "
            "/Library/LaunchDaemons/com.x.plist"}},
    {"SystemWriterOnBenignLocation",
        {Ev("write").by(platform("/usr/libexec/installd")).path(kDaemon),
            Ev("write").by(platform("/usr/libexec/installd")).path("/Users/a/.ssh/authorized_keys"),
            Ev("write").by(process("/tmp/installd", 101)).path(kDaemon)},
        {"Persistence location modified [high] T1098.004: installd wrote /Users/a/.ssh/authorized_keys",
            "Persistence location modified [high] T1543.004: installd wrote "
            "/Library/LaunchDaemons/com.x.plist"}},
    {"WriteWithoutPaths", {Ev("write")}, {}},
    // Profiles and kernel extensions
    {"ProfileWithOrganization",
        {Ev("profile_add").detail("installed profile Corp").row("Organization", "Evil Inc"),
            Ev("profile_add").detail("installed profile X")},
        {"Configuration profile installed [high] T1176: installed profile Corp — Evil Inc",
            "Configuration profile installed [high] T1176: installed profile X"}},
    {"KernelExtensions",
        {Ev("kextload").row("Identifier", "com.apple.driver.X"),
            Ev("kextload").row("Identifier", "com.evil.kext"), Ev("kextload")},
        {"Kernel extension loaded [medium] T1547.006: com.evil.kext",
            "Kernel extension loaded [medium] T1547.006: ?"}},
    // sudo, su, setuid
    {"SudoAndSu",
        {Ev("sudo").detail("sudo a → root: ls"), Ev("su").ok(true).detail("su a → root"),
            Ev("su").ok(false).detail("su a → root — failed")},
        {"sudo [low] T1548.003: sudo a → root: ls", "su [low] T1548: su a → root",
            "su failed [medium] T1548: su a → root — failed"}},
    {"ElevationToRoot",
        {Ev("setuid").detail("setuid(0)"),
            Ev("seteuid").detail("seteuid(0)").by(root(process("/usr/local/bin/tool"))),
            Ev("setuid").detail("setuid(0)").by(platform("/usr/bin/login")),
            Ev("setuid").detail("setuid(501)"), Ev("setuid").detail("setuid(10)")},
        {"Process elevated to root [high] T1548: /usr/local/bin/tool: setuid(0)"}},
    // Accounts
    {"AccountCreatedByInstigator",
        {Ev("od_create_user").detail("create user bob").instigator(platform("/usr/bin/dscl", 55))},
        {"Account created [high] T1136.001: create user bob by dscl (55)"}},
    {"GroupAdds",
        {Ev("od_group_add").row("Group", "admin").detail("add bob to admin"),
            Ev("od_group_add").row("Group", "staff").detail("add bob to staff"),
            Ev("od_group_add").detail("add ? to ?")},
        {"Added to admin group [critical] T1098: add bob to admin",
            "Group membership changed [low] T1098: add bob to staff",
            "Group membership changed [low] T1098: add ? to ?"}},
    {"PasswordAndDeletion",
        {Ev("od_modify_password").detail("password changed for bob"),
            Ev("od_delete_user").detail("delete user bob")},
        {"Account password changed [medium] T1098: password changed for bob",
            "Account deleted [medium] T1531: delete user bob"}},
    {"AttributeChanges",
        {Ev("od_attribute_set").row("Attribute", "IsHidden").row("Value", "YES").detail("bob.IsHidden = YES"),
            Ev("od_attribute_value_add")
                .row("Attribute", "dsAttrTypeStandard:UniqueID")
                .row("Value", "0")
                .detail("bob.UniqueID = 0"),
            Ev("od_attribute_set").row("Attribute", "UniqueID").row("Value", "501"),
            Ev("od_attribute_set").row("Attribute", "IsHidden").row("Value", "0")},
        {"Account hidden [high] T1564.002: bob.IsHidden = YES",
            "Account given UID 0 [critical] T1098: bob.UniqueID = 0"}},
    // Quarantine, Gatekeeper, privacy
    {"QuarantineRemoved",
        {Ev("deleteextattr").row("Attribute", "com.apple.quarantine").path("/Users/a/Downloads/x.dmg"),
            Ev("deleteextattr").row("Attribute", "com.apple.FinderInfo").path("/x"),
            Ev("deleteextattr").row("Attribute", "com.apple.quarantine")},
        {"Quarantine attribute removed [medium] T1553.001: tool removed quarantine from "
         "/Users/a/Downloads/x.dmg",
            "Quarantine attribute removed [medium] T1553.001: tool removed quarantine from ?"}},
    {"GatekeeperOverride", {Ev("gatekeeper_user_override").detail("Gatekeeper override: /x")},
        {"Gatekeeper overridden [medium] T1553.001: Gatekeeper override: /x"}},
    {"PrivacyGrants",
        {Ev("tcc_modify")
                .row("Service", "ScreenCapture")
                .row("Identity", "com.example.editor")
                .row("Right", "allowed")
                .row("Reason", "user set"),
            Ev("tcc_modify")
                .row("Service", "Accessibility")
                .row("Identity", "com.x")
                .row("Right", "allowed")
                .row("Reason", "service policy"),
            Ev("tcc_modify")
                .row("Service", "SystemPolicyAllFiles")
                .row("Identity", "/tmp/agent")
                .row("Right", "allowed")
                .row("Reason", "user consent"),
            Ev("tcc_modify").row("Service", "Camera").row("Right", "allowed"),
            Ev("tcc_modify")
                .row("Service", "ScreenCapture")
                .row("Identity", "x")
                .row("Right", "denied")
                .row("Reason", "user set"),
            Ev("tcc_modify")
                .row("Service", "Reminders")
                .row("Identity", "x")
                .row("Right", "allowed")
                .row("Reason", "user set")},
        {"Privacy permission granted [medium] T1548.006: ScreenCapture → com.example.editor (user set)",
            "Privacy permission granted [high] T1548.006: Accessibility → com.x (service policy)",
            "Privacy permission granted [critical] T1548.006: SystemPolicyAllFiles → /tmp/agent (user "
            "consent)",
            "Privacy permission granted [high] T1548.006: Camera → ? ()"}},
    // Logs
    {"LogRemovalOncePerPath",
        {Ev("unlink").by(platform("/bin/rm")).path("/var/log/system.log"),
            Ev("unlink").path("/var/log/system.log"), Ev("truncate").path("/Users/a/.zsh_history"),
            Ev("unlink").path("/var/log/system.log.0.gz"), Ev("unlink")},
        {"Log or history removed [high] T1070.002: rm deleted /var/log/system.log",
            "Log or history removed [high] T1070.003: tool truncated /Users/a/.zsh_history"}},
    // Security tools
    {"SecurityToolSignals",
        {Ev("signal").by(platform("/bin/kill")).on(esClient()).row("Signal", "SIGKILL (9)"),
            Ev("signal").by(platform("/sbin/launchd", 1)).on(esClient()).row("Signal", "SIGKILL (9)"),
            Ev("signal").on(esClient()).row("Signal", "SIGTERM (15)"),
            Ev("signal").on(esClient()).row("Signal", "SIGHUP (1)"),
            Ev("signal").on(process("/usr/bin/x", 300)).row("Signal", "SIGKILL (9)"),
            Ev("signal").on(esClient())},
        {"Security tool terminated [critical] T1562.001: kill sent SIGKILL (9) to falcond (300)",
            "Security tool terminated [critical] T1562.001: tool sent SIGTERM (15) to falcond (300)"}},
    {"SecurityToolSuspended",
        {Ev("proc_suspend_resume").on(esClient()).row("Type", "suspend"),
            Ev("proc_suspend_resume").on(esClient()).row("Type", "resume"),
            Ev("proc_suspend_resume").by(platform("/usr/bin/x")).on(esClient()).row("Type", "suspend")},
        {"Security tool suspended [high] T1562.001: tool suspended falcond (300)"}},
    // Clock, signatures, task ports, threads, ptrace
    {"ClockChanges",
        {Ev("settime").by(platform("/usr/libexec/timed")), Ev("settime").by(platform("/bin/date")),
            Ev("settime").by(process("/usr/local/bin/timed"))},
        {"System clock changed [medium] T1070.006: settime by /bin/date",
            "System clock changed [medium] T1070.006: settime by /usr/local/bin/timed"}},
    {"CodeSignatureOncePerProcess",
        {Ev("cs_invalidated"), Ev("cs_invalidated"),
            Ev("cs_invalidated").by(process("/usr/local/bin/tool", 101))},
        {"Code signature invalidated [medium] T1055: /usr/local/bin/tool (100)",
            "Code signature invalidated [medium] T1055: /usr/local/bin/tool (101)"}},
    {"TaskPorts",
        {Ev("get_task").on(process("/usr/bin/victim", 300)).row("Type", "task_for_pid"),
            Ev("get_task").on(process("/usr/bin/victim", 300)).row("Type", "task_for_pid"),
            Ev("get_task")
                .by(root(process("/usr/local/bin/tool", 101)))
                .on(root(process("/usr/bin/victim", 300))),
            Ev("get_task").on(process("/usr/bin/victim", 301)).row("Type", "identity_token"),
            Ev("get_task").on(process("/usr/local/bin/tool", 100)),
            Ev("get_task").by(platform("/usr/bin/lldb")).on(process("/usr/bin/victim", 302))},
        {"Task port obtained [medium] T1055: tool → victim (300)",
            "Task port obtained [high] T1055: tool → victim (300)"}},
    {"RemoteThreadsAndPtrace",
        {Ev("remote_thread_create").by(platform("/usr/libexec/x")).on(process("/usr/bin/victim", 300)),
            Ev("remote_thread_create").on(process("/usr/bin/victim", 300)),
            Ev("remote_thread_create").on(process("/usr/local/bin/tool", 100)),
            Ev("trace").on(process("/usr/bin/victim", 300)),
            Ev("trace").by(platform("/usr/bin/lldb")).on(process("/usr/bin/victim", 300))},
        {"Remote thread created [medium] T1055: x → victim (300)",
            "Remote thread created [critical] T1055: tool → victim (300)",
            "ptrace attach [medium] T1055.008: tool → victim (300)"}},
    // Sensitive data
    {"SensitiveOpens",
        {Ev("open").path("/Users/a/Library/Keychains/login.keychain-db"),
            Ev("open").path("/Users/a/Library/Keychains/login.keychain-db"),
            Ev("open")
                .by(process("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"))
                .path("/Users/a/Library/Application Support/Google/Chrome/Default/Cookies"),
            Ev("open")
                .by(platform("/usr/sbin/securityd"))
                .path("/Users/a/Library/Keychains/login.keychain-db"),
            Ev("open").path("/Users/a/notes.txt")},
        {"Sensitive data access [medium] T1555: tool opened /Users/a/Library/Keychains/login.keychain-db"}},
    // XProtect
    {"XProtect",
        {Ev("xp_malware_detected").detail("OSX.Foo: /tmp/x"),
            Ev("xp_malware_remediated").detail("OSX.Foo: /tmp/x"),
            Ev("xp_malware_remediated").ok(false).detail("OSX.Foo: /tmp/x")},
        {"XProtect detected malware [critical] -: OSX.Foo: /tmp/x",
            "XProtect remediated malware [high] -: OSX.Foo: /tmp/x",
            "XProtect remediated malware [critical] -: OSX.Foo: /tmp/x — remediation failed"}},
    {"TypesWithoutRules", {Ev("close").path(kDaemon), Ev("fork"), Ev("Exec").on(unsignedProcess("/tmp/x"))},
        {}},
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state, so rows don't affect each other through the fixture. They do share the resolver
// that runOn takes from UserResolver::shared().
class TypeRules : public ::testing::TestWithParam<Case> { };

// Runs once for each row, and one failing row doesn't stop the others.
TEST_P(TypeRules, RaiseTheExpectedFindings)
{
    // Comparing whole vectors checks number, order and text in one step, and a failure prints both
    // lists as readable lines. The parameter outlives the statement, so the event pointers made
    // inside runOn stay valid throughout the run.
    EXPECT_EQ(lines(runOn(GetParam().events)), GetParam().want);
}

// The last argument replaces GoogleTest's running numbers with the row names, which gives names
// such as Cases/TypeRules.RaiseTheExpectedFindings/SudoAndSu. Such a name still fits its row after
// others are inserted, and it can be used in a test filter. The name is a string_view, hence the
// explicit conversion to std::string.
INSTANTIATE_TEST_SUITE_P(Cases, TypeRules, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// The explanation is missing from the formatted lines, so the table can't catch a change in it.
// This test compares two grants that are alike in service, identity and right and differ only in
// the reason, which ties the extra sentence to the reason alone.
TEST(PrivacyGrant, UnsanctionedGrantExtendsTheExplanation)
{
    const auto findings = runOn({
        Ev("tcc_modify")
            .row("Service", "ListenEvent")
            .row("Identity", "x")
            .row("Right", "allowed")
            .row("Reason", "MDM policy"),
        Ev("tcc_modify")
            .row("Service", "ListenEvent")
            .row("Identity", "x")
            .row("Right", "allowed")
            .row("Reason", "entitled"),
    });
    // Stops the test here if a finding is lacking, since the lines below index into the vector. It
    // also shows that two grants of the same right to the same identity are not merged when their
    // reasons differ.
    ASSERT_EQ(findings.size(), 2u);
    // Findings come in event order, so the first belongs to "MDM policy", which adds nothing to
    // the explanation of the service.
    EXPECT_EQ(findings[0].explanation, "Input Monitoring lets an app read keystrokes.");
    // For "entitled" the same explanation stays in front and the sentence about the missing prompt
    // follows after one space.
    EXPECT_EQ(findings[1].explanation,
        "Input Monitoring lets an app read keystrokes. This grant wasn't made through a "
        "user prompt or System Settings.");
}

} // namespace
