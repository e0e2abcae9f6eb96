/*
 * Holds two tables fixed at compile time and the functions that read them. The first gives each
 * rule id its title, tactic and technique, and is indexed directly by id, so its order is part of
 * its meaning. The second is the catalogue, built from the first through row() or from literal
 * text for families. Callers get views and references into these tables, never copies, and nothing
 * changes them at run time. isTitleOf goes the other way, from a finished title back to whether a
 * given rule could have produced it.
 */
#include "Analysis/Detections.h"

#include <array>

// The event-check rules and the reference catalogue built on them: a
// catalogue row that stands for one rule takes its title, tactic and
// technique from that rule; family rows stand for several finding titles.

namespace Detections {

namespace {

using S = Severity;
using R = RuleID;

// Rows must follow the order of the RuleID enum, and a new id needs both a row and a larger array
// size. A "{}" in a title is the hole for a finding's subject, such as a group name. The technique
// is the default; a check may pass its own with the finding. The XProtect rows have none.
constexpr std::array<FindingRule, 42> kFindingRules = {{
    {R::bruteForce, "Password brute force", "Credential Access", "T1110"},
    {R::loginAfterBruteForce, "Login after brute force", "Initial Access", "T1110"},
    {R::rootSSHLogin, "Root SSH login", "Lateral Movement", "T1021.004"},
    {R::remoteSSHLogin, "Remote SSH login", "Lateral Movement", "T1021.004"},
    {R::screenSharing, "Screen sharing session", "Lateral Movement", "T1021.005"},
    {R::authenticationFailure, "Authentication failure", "Credential Access", "T1110"},
    {R::executionFrom, "Execution from {}", "Execution", "T1204.002"},
    {R::unsignedExec, "Unsigned binary executed", "Execution", "T1204.002"},
    {R::adHocExec, "Ad-hoc signed binary executed", "Execution", "T1204.002"},
    {R::libraryInjection, "Dynamic library injection", "Defense Evasion", "T1574.006"},
    {R::suspiciousChild, "Suspicious child of {}", "Execution", "T1204.002"},
    {R::backgroundItem, "Background item added", "Persistence", "T1543"},
    {R::persistenceLocation, "Persistence location modified", "Persistence", "T1543"},
    {R::setuidBit, "Setuid/setgid bit set", "Privilege Escalation", "T1548.001"},
    {R::accountHidden, "Account hidden", "Defense Evasion", "T1564.002"},
    {R::accountUIDZero, "Account given UID 0", "Privilege Escalation", "T1098"},
    {R::addedToGroup, "Added to {} group", "Persistence", "T1098"},
    {R::groupChanged, "Group membership changed", "Persistence", "T1098"},
    {R::privacyGrant, "Privacy permission granted", "Defense Evasion", "T1548.006"},
    {R::logRemoved, "Log or history removed", "Defense Evasion", "T1070"},
    {R::securityToolTerminated, "Security tool terminated", "Defense Evasion", "T1562.001"},
    {R::sensitiveData, "Sensitive data access", "Credential Access", "T1555"},
    {R::profileInstalled, "Configuration profile installed", "Persistence", "T1176"},
    {R::kextLoaded, "Kernel extension loaded", "Persistence", "T1547.006"},
    {R::sudoRejected, "sudo rejected", "Privilege Escalation", "T1548.003"},
    {R::sudo, "sudo", "Privilege Escalation", "T1548.003"},
    {R::suFailed, "su failed", "Privilege Escalation", "T1548"},
    {R::su, "su", "Privilege Escalation", "T1548"},
    {R::elevatedToRoot, "Process elevated to root", "Privilege Escalation", "T1548"},
    {R::accountCreated, "Account created", "Persistence", "T1136.001"},
    {R::passwordChanged, "Account password changed", "Persistence", "T1098"},
    {R::accountDeleted, "Account deleted", "Impact", "T1531"},
    {R::quarantineRemoved, "Quarantine attribute removed", "Defense Evasion", "T1553.001"},
    {R::gatekeeperOverride, "Gatekeeper overridden", "Defense Evasion", "T1553.001"},
    {R::securityToolSuspended, "Security tool suspended", "Defense Evasion", "T1562.001"},
    {R::clockChanged, "System clock changed", "Defense Evasion", "T1070.006"},
    {R::signatureInvalidated, "Code signature invalidated", "Defense Evasion", "T1055"},
    {R::taskPort, "Task port obtained", "Privilege Escalation", "T1055"},
    {R::remoteThread, "Remote thread created", "Privilege Escalation", "T1055"},
    {R::ptraceAttach, "ptrace attach", "Privilege Escalation", "T1055.008"},
    {R::xprotectDetected, "XProtect detected malware", "Execution", std::nullopt},
    {R::xprotectRemediated, "XProtect remediated malware", "Execution", std::nullopt},
}};

// Compares each row's id with its position, so row 0 must hold the id of value 0, and so on. If
// the array size is larger than the list, the extra rows have a zeroed id and fail here as well.
constexpr bool inIDOrder()
{
    for (std::size_t i = 0; i < kFindingRules.size(); ++i) {
        if (static_cast<std::size_t>(kFindingRules[i].id) != i)
            return false;
    }
    return true;
}
// Stops the build when a row is out of place; otherwise a lookup would quietly return another
// rule's title and technique.
static_assert(inIDOrder(), "findingRule() indexes the table by id");

// A catalogue row of one rule.
constexpr EventRule row(RuleID id, Severity severity, std::string_view source, std::string_view why)
{
    // Runs while the constexpr catalogue is being built, so an id beyond the table is a compile
    // error. The title is copied as it stands, hole included, which is why rules with "{}" have
    // literal rows in the catalogue.
    const FindingRule& rule = kFindingRules[static_cast<std::size_t>(id)];
    return {rule.title, rule.category, severity, rule.technique, source, why};
}

// The severities describe a rule in general; the checks pass their own with each finding, so a
// change here alters the catalogue only. For example, a privacy grant is listed as high but may be
// reported as medium or critical. Literal rows don't follow edits to the rule table and must be
// updated by hand. No check guards this table's order, and a size above the number of rows would
// leave blank entries.
constexpr std::array<EventRule, 30> kEventRules = {{
    row(R::bruteForce, S::high, "openssh_login, authentication, login_login, su, sudo",
        "5+ failures from one origin within 10 minutes."),
    row(R::loginAfterBruteForce, S::critical, "openssh_login",
        "A success from an origin shortly after a brute-force burst."),
    {"Remote / root SSH login", "Lateral Movement", S::medium, "T1021.004", "openssh_login",
        "Successful SSH logins."},
    row(R::screenSharing, S::medium, "screensharing_attach", "Successful screen sharing."),
    {"Execution from suspicious location", "Execution", S::high, "T1204.002", "exec",
        "/tmp, temporary folders, /Users/Shared, Downloads, Caches, mounted volumes and hidden files."},
    {"Unsigned / ad-hoc binary executed", "Execution", S::medium, "T1204.002", "exec",
        "Outside package-manager and build locations."},
    {"Suspicious child process", "Execution", S::high, "T1204.002", "exec",
        "Browsers, mail and document apps launching shells, interpreters or curl."},
    row(R::libraryInjection, S::high, "exec", "DYLD_* variables in the environment."),
    row(R::backgroundItem, S::high, "btm_launch_item_add",
        "Launch daemons, agents and login items; critical when the executable is in a suspicious location."),
    row(R::persistenceLocation, S::high, "create, rename, write, copyfile, setmode…",
        "LaunchAgents/Daemons, cron, sudoers, PAM, authorization plugins, shell rc files, authorized_keys."),
    row(R::profileInstalled, S::high, "profile_add", "Any profile install or update."),
    row(R::kextLoaded, S::medium, "kextload", "Non-Apple identifiers."),
    {"Account created / hidden / UID 0", "Persistence", S::high, "T1136.001",
        "od_create_user, od_attribute_set", "Directory service changes."},
    {"Added to admin group", "Persistence", S::critical, "T1098", "od_group_add",
        "admin, wheel, SSH or Screen Sharing access groups."},
    row(R::passwordChanged, S::medium, "od_modify_password", ""),
    {"sudo / su", "Privilege Escalation", S::low, "T1548.003", "sudo, su", "Medium when rejected."},
    row(R::elevatedToRoot, S::high, "setuid, seteuid", "Non-platform processes calling setuid(0)."),
    row(R::setuidBit, S::high, "setmode", ""),
    row(R::taskPort, S::medium, "get_task", "task_for_pid by non-platform processes."),
    row(R::remoteThread, S::critical, "remote_thread_create", ""),
    row(R::ptraceAttach, S::medium, "trace", ""),
    row(R::quarantineRemoved, S::medium, "deleteextattr", "com.apple.quarantine."),
    row(R::gatekeeperOverride, S::medium, "gatekeeper_user_override", ""),
    row(R::privacyGrant, S::high, "tcc_modify",
        "Full Disk Access, Accessibility, Screen Recording, Input Monitoring and other sensitive services."),
    row(R::logRemoved, S::high, "unlink, truncate",
        "/var/log, /var/audit, unified log store, shell history."),
    {"Security tool terminated / suspended", "Defense Evasion", S::critical, "T1562.001",
        "signal, proc_suspend_resume", "Targets flagged is_es_client."},
    row(R::clockChanged, S::medium, "settime", "Outside timed/sntp."),
    row(R::signatureInvalidated, S::medium, "cs_invalidated", ""),
    row(R::sensitiveData, S::medium, "open",
        "Keychains, TCC.db, browser cookies and logins, SSH keys, wallets — by non-platform processes that "
        "don't own "
        "them."),
    {"XProtect detection / remediation", "Execution", S::critical, std::nullopt,
        "xp_malware_detected, xp_malware_remediated", ""},
}};

} // namespace

// The span points at static data, so it stays valid for the whole run and callers may keep it.
std::span<const EventRule> eventRules()
{
    return kEventRules;
}

// In id order, so a position in the span is also the numeric value of that rule's id.
std::span<const FindingRule> findingRules()
{
    return kFindingRules;
}

// Constant-time lookup without a range check: the id must be an enumerator that has a row. The
// reference stays valid for the whole run.
const FindingRule& findingRule(RuleID id)
{
    return kFindingRules[static_cast<std::size_t>(id)];
}

// Tells whether a finished title could come from this rule, by matching the fixed text around the
// hole. What fills the hole is not examined.
bool isTitleOf(const FindingRule& rule, std::string_view title)
{
    const std::size_t hole = rule.title.find("{}");
    // A title without a hole has one possible form, so it must match exactly.
    if (hole == std::string_view::npos)
        return title == rule.title;
    // For "Added to {} group" the hole is at 9, so the head is "Added to " and the tail, taken
    // after the two braces, is " group". A title ending in its hole has an empty tail, which
    // matches any ending.
    const std::string_view head = rule.title.substr(0, hole);
    const std::string_view tail = rule.title.substr(hole + 2);
    // The size test comes first: it keeps the subtraction below from wrapping and stops head and
    // tail from sharing characters. "Added to admin group" has 20 characters against 9 + 6 = 15,
    // leaving 5 for "admin". The comparison is strict, so an empty subject doesn't match.
    return title.size() > head.size() + tail.size() && title.substr(0, head.size()) == head
        && title.substr(title.size() - tail.size()) == tail;
}

} // namespace Detections
