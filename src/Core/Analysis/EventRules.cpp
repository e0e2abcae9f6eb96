#include "Analysis/Detections.h"

#include <array>

// The reference catalogue of the event rules, as the reference screen lists it.
// The pass does not read it: family rows stand for several finding titles.

namespace Detections {

namespace {

using S = Severity;

constexpr std::array<EventRule, 30> kEventRules = {{
    {"Password brute force", "Credential Access", S::high, "T1110",
        "openssh_login, authentication, login_login, su, sudo",
        "5+ failures from one origin within 10 minutes."},
    {"Login after brute force", "Initial Access", S::critical, "T1110", "openssh_login",
        "A success from an origin shortly after a brute-force burst."},
    {"Remote / root SSH login", "Lateral Movement", S::medium, "T1021.004", "openssh_login",
        "Successful SSH logins."},
    {"Screen sharing session", "Lateral Movement", S::medium, "T1021.005", "screensharing_attach",
        "Successful screen sharing."},
    {"Execution from suspicious location", "Execution", S::high, "T1204.002", "exec",
        "/tmp, temporary folders, /Users/Shared, Downloads, Caches, mounted volumes and hidden files."},
    {"Unsigned / ad-hoc binary executed", "Execution", S::medium, "T1204.002", "exec",
        "Outside package-manager and build locations."},
    {"Suspicious child process", "Execution", S::high, "T1204.002", "exec",
        "Browsers, mail and document apps launching shells, interpreters or curl."},
    {"Dynamic library injection", "Defense Evasion", S::high, "T1574.006", "exec",
        "DYLD_* variables in the environment."},
    {"Background item added", "Persistence", S::high, "T1543", "btm_launch_item_add",
        "Launch daemons, agents and login items; critical when the executable is in a suspicious location."},
    {"Persistence location modified", "Persistence", S::high, "T1543",
        "create, rename, write, copyfile, setmode…",
        "LaunchAgents/Daemons, cron, sudoers, PAM, authorization plugins, shell rc files, authorized_keys."},
    {"Configuration profile installed", "Persistence", S::high, "T1176", "profile_add",
        "Any profile install or update."},
    {"Kernel extension loaded", "Persistence", S::medium, "T1547.006", "kextload", "Non-Apple identifiers."},
    {"Account created / hidden / UID 0", "Persistence", S::high, "T1136.001",
        "od_create_user, od_attribute_set", "Directory service changes."},
    {"Added to admin group", "Persistence", S::critical, "T1098", "od_group_add",
        "admin, wheel, SSH or Screen Sharing access groups."},
    {"Account password changed", "Persistence", S::medium, "T1098", "od_modify_password", ""},
    {"sudo / su", "Privilege Escalation", S::low, "T1548.003", "sudo, su", "Medium when rejected."},
    {"Process elevated to root", "Privilege Escalation", S::high, "T1548", "setuid, seteuid",
        "Non-platform processes calling setuid(0)."},
    {"Setuid/setgid bit set", "Privilege Escalation", S::high, "T1548.001", "setmode", ""},
    {"Task port obtained", "Privilege Escalation", S::medium, "T1055", "get_task",
        "task_for_pid by non-platform processes."},
    {"Remote thread created", "Privilege Escalation", S::critical, "T1055", "remote_thread_create", ""},
    {"ptrace attach", "Privilege Escalation", S::medium, "T1055.008", "trace", ""},
    {"Quarantine attribute removed", "Defense Evasion", S::medium, "T1553.001", "deleteextattr",
        "com.apple.quarantine."},
    {"Gatekeeper overridden", "Defense Evasion", S::medium, "T1553.001", "gatekeeper_user_override", ""},
    {"Privacy permission granted", "Defense Evasion", S::high, "T1548.006", "tcc_modify",
        "Full Disk Access, Accessibility, Screen Recording, Input Monitoring and other sensitive services."},
    {"Log or history removed", "Defense Evasion", S::high, "T1070", "unlink, truncate",
        "/var/log, /var/audit, unified log store, shell history."},
    {"Security tool terminated / suspended", "Defense Evasion", S::critical, "T1562.001",
        "signal, proc_suspend_resume", "Targets flagged is_es_client."},
    {"System clock changed", "Defense Evasion", S::medium, "T1070.006", "settime", "Outside timed/sntp."},
    {"Code signature invalidated", "Defense Evasion", S::medium, "T1055", "cs_invalidated", ""},
    {"Sensitive data access", "Credential Access", S::medium, "T1555", "open",
        "Keychains, TCC.db, browser cookies and logins, SSH keys, wallets — by non-platform processes that "
        "don't own "
        "them."},
    {"XProtect detection / remediation", "Execution", S::critical, std::nullopt,
        "xp_malware_detected, xp_malware_remediated", ""},
}};

} // namespace

std::span<const EventRule> eventRules()
{
    return kEventRules;
}

} // namespace Detections
