/*
 * Decides which suspicious patterns a command line shows, by means of small stateless predicates
 * that take the executable name and the whole line. A constant table ties each predicate to its
 * title, tactic, severity, technique and explanation, and commandRules hands that table out. The
 * keywords are spelled in lower case and compared byte for byte, so the line has to go through
 * lowercaseInto before a predicate sees it. The name must be the bare lower-case file name: "curl"
 * matches, "/usr/bin/curl" does not. The predicates do not depend on one another, so one line can
 * satisfy several.
 */
#include "Analysis/DetectionPass.h"
#include "Support/Ascii.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>

// The command-line rules. Command lines are attacker-controlled, so every test
// is a plain substring or a hand-written scan; each predicate looks at the
// executable name first, since that rules out almost every exec cheaply.

namespace Detections {

namespace {

using detail::contains;

// True at the first word found anywhere in the line, word boundaries ignored. A word that must
// start an argument therefore carries its own leading space in the table.
template <std::size_t N> bool hasAny(std::string_view cmd, const std::array<std::string_view, N>& words)
{
    for (std::string_view word : words) {
        if (contains(cmd, word))
            return true;
    }
    return false;
}

// Compares the whole name, unlike hasAny. Short names such as "id" need this, since as substrings
// they would turn up inside many unrelated names.
template <std::size_t N> bool isOneOf(std::string_view exe, const std::array<std::string_view, N>& names)
{
    for (std::string_view name : names) {
        if (exe == name)
            return true;
    }
    return false;
}

// Sub-commands of `security` that reveal or write out stored items. Looking up a certificate
// counts when -p follows it directly.
constexpr std::array<std::string_view, 5> kKeychainSecretWords = {
    "find-generic-password",
    "find-internet-password",
    "dump-keychain",
    "export",
    "find-certificate -p",
};
// The leading space keeps the opposite verb out: "launchctl unload x" contains "load" but not "
// load".
constexpr std::array<std::string_view, 4> kLaunchdLoadWords = {" load", " bootstrap", " submit", " enable"};
// Executable names for isOneOf, so an entry must be a complete file name, not a fragment.
constexpr std::array<std::string_view, 8> kDiscoveryTools = {
    "whoami",
    "id",
    "sw_vers",
    "uname",
    "system_profiler",
    "hostname",
    "ifconfig",
    "dscacheutil",
};
// Looked for as substrings, so a word inside a longer job label or plist path is enough. Used for
// launchctl, where the job is named by label or path.
constexpr std::array<std::string_view, 10> kAgentsUnload = {
    "xprotect",
    "mrt",
    "falcon",
    "sentinel",
    "jamf",
    "santa",
    "crowdstrike",
    "carbonblack",
    "sophos",
    "defender",
};
// A shorter list than kAgentsUnload, used for killall and pkill: a word found just in the other
// list does not make a kill match.
constexpr std::array<std::string_view, 6> kAgentsKill
    = {"falcon", "sentinel", "santa", "xprotect", "defender", "sophos"};

// Length of a run of 1 to 3 digits at `at`, or 0. A longer run counts as its
// first three digits, as a greedy \d{1,3} would take them.
std::size_t digitRun(std::string_view text, std::size_t at)
{
    // The bounds test comes before the read, so an `at` at or past the end gives 0. For "1234" at
    // 0 the result is 3, and the caller then looks for its dot at the "4".
    std::size_t n = 0;
    while (n < 3 && at + n < text.size() && isAsciiDigit(text[at + n]))
        ++n;
    return n;
}

// The unanchored search for https?://\d{1,3}(\.\d{1,3}){3}: a URL whose host
// is a dotted four-number address.
bool hasURLWithIPv4Host(std::string_view cmd)
{
    // The search resumes one byte after the last "http", so a URL with a named host does not hide
    // a numeric one later in the line.
    for (std::size_t at = cmd.find("http"); at != std::string_view::npos; at = cmd.find("http", at + 1)) {
        std::size_t p = at + 4;
        if (p < cmd.size() && cmd[p] == 's')
            ++p;
        // `p` is at most the line's length here, so substr cannot throw; a line that ends early
        // gives a shorter piece, which fails the comparison.
        if (cmd.substr(p, 3) != "://")
            continue;
        p += 3;
        bool matched = true;
        for (int group = 0; group < 4; ++group) {
            if (group > 0) {
                if (p >= cmd.size() || cmd[p] != '.') {
                    matched = false;
                    break;
                }
                ++p;
            }
            const std::size_t run = digitRun(cmd, p);
            if (run == 0) {
                matched = false;
                break;
            }
            p += run;
        }
        if (matched)
            return true;
    }
    return false;
}

// The name is ignored because the decoder is often one stage of a pipeline inside a shell's -c
// argument. Once the line is lowered, -D reads as -d.
bool encodedPayload(std::string_view, std::string_view cmd)
{
    return contains(cmd, "base64 -d") || contains(cmd, "base64 --decode");
}

bool downloadPipedToShell(std::string_view, std::string_view cmd)
{
    static constexpr std::array<std::string_view, 6> kPipes
        = {"| sh", "|sh", "| bash", "|bash", "| zsh", "|zsh"};
    // A downloader and a pipe into a shell must both occur, in whatever order. The pipe words are
    // listed with and without the space after the bar.
    return (contains(cmd, "curl") || contains(cmd, "wget")) && hasAny(cmd, kPipes);
}

bool toolTransfer(std::string_view exe, std::string_view cmd)
{
    if (exe != "curl" && exe != "wget")
        return false;
    // The space before "/tmp/" asks for an argument that starts there: "-o /tmp/x" matches, a URL
    // ending in "/tmp/x" does not. That space also rules out "/private/tmp/", hence its own test.
    // "/." catches a hidden file or folder in a path.
    return hasURLWithIPv4Host(cmd) || contains(cmd, " /tmp/") || contains(cmd, "/private/tmp/")
        || contains(cmd, "/users/shared/") || contains(cmd, "/.");
}

bool fakePasswordPrompt(std::string_view exe, std::string_view cmd)
{
    return exe == "osascript" && contains(cmd, "dialog")
        && (contains(cmd, "password") || contains(cmd, "hidden answer"));
}

bool appleScriptOneLiner(std::string_view exe, std::string_view cmd)
{
    // Leaves out lines with both "dialog" and "password", which fakePasswordPrompt reports. A
    // dialog with "hidden answer" but no "password" satisfies both rules when run with -e.
    return exe == "osascript" && contains(cmd, " -e")
        && !(contains(cmd, "dialog") && contains(cmd, "password"));
}

bool keychainAccess(std::string_view exe, std::string_view cmd)
{
    return exe == "security" && hasAny(cmd, kKeychainSecretWords);
}

bool gatekeeperBypass(std::string_view exe, std::string_view cmd)
{
    // " -c" also covers combined flags that begin with c, such as -cr. The early return settles
    // xattr here, so the spctl words are never tried on it.
    if (exe == "xattr")
        return contains(cmd, "com.apple.quarantine") || contains(cmd, " -c");
    if (exe == "spctl")
        return contains(cmd, "--master-disable") || contains(cmd, "--global-disable")
            || contains(cmd, "--add");
    return false;
}

bool sipQuery(std::string_view exe, std::string_view cmd)
{
    // sipQuery and sipDisable split csrutil on the word "disable", so exactly one of them holds
    // for a csrutil line. Keep the two tests opposite; "csrutil enable" counts as a query.
    return exe == "csrutil" && !contains(cmd, "disable");
}

bool sipDisable(std::string_view exe, std::string_view cmd)
{
    return exe == "csrutil" && contains(cmd, "disable");
}

bool launchdJobLoaded(std::string_view exe, std::string_view cmd)
{
    return exe == "launchctl" && hasAny(cmd, kLaunchdLoadWords);
}

bool accountManipulation(std::string_view exe, std::string_view cmd)
{
    // Each tool has its own verbs, so a verb counts just with the tool it belongs to. For
    // dseditgroup the group matters instead: a line must mention "admin".
    if (exe == "dscl")
        return contains(cmd, "-create") || contains(cmd, "-append") || contains(cmd, "-passwd");
    if (exe == "sysadminctl")
        return contains(cmd, "-adduser") || contains(cmd, "-resetpasswordfor");
    if (exe == "dseditgroup")
        return contains(cmd, "admin");
    return false;
}

bool userHostDiscovery(std::string_view exe, std::string_view)
{
    return isOneOf(exe, kDiscoveryTools);
}

bool privacyReset(std::string_view exe, std::string_view cmd)
{
    return exe == "tccutil" && contains(cmd, "reset");
}

bool logErasure(std::string_view exe, std::string_view cmd)
{
    if (exe == "log")
        return contains(cmd, "erase");
    // The paths are substrings, so the /private/var spellings match as well.
    if (exe == "rm")
        return contains(cmd, "/var/log") || contains(cmd, "/var/audit")
            || contains(cmd, "/var/db/diagnostics");
    if (exe == "audit")
        return contains(cmd, "-t");
    return false;
}

// Not tied to a name, since history and unset are shell built-ins and show up in the shell's own
// line rather than as a program.
bool historyTampering(std::string_view, std::string_view cmd)
{
    // All four phrases contain "hist", which most command lines lack: one search rules them out.
    if (!contains(cmd, "hist"))
        return false;
    return contains(cmd, "history -c") || contains(cmd, "unset histfile") || contains(cmd, "histsize=0")
        || contains(cmd, "rm ~/.zsh_history");
}

bool reverseShell(std::string_view exe, std::string_view cmd)
{
    // Three separate forms follow. Netcat needs a flag that runs a program; /dev/tcp/ counts under
    // any name, because it is a redirection the shell itself performs; the interpreters need both
    // "socket" and the flag. The prefix test on "python" takes in versioned names such as python3.
    if ((exe == "nc" || exe == "ncat" || exe == "netcat") && (contains(cmd, " -e") || contains(cmd, " -c")))
        return true;
    if (contains(cmd, "/dev/tcp/"))
        return true;
    return (exe.starts_with("python") || exe == "perl" || exe == "ruby") && contains(cmd, "socket")
        && contains(cmd, " -c");
}

bool cronModification(std::string_view exe, std::string_view cmd)
{
    // Listing is the exception, so editing, removing or installing a table from a file all count.
    // "crontab -u bob -l" is still a listing.
    return exe == "crontab" && !contains(cmd, " -l");
}

bool loginHook(std::string_view exe, std::string_view cmd)
{
    return exe == "defaults" && contains(cmd, "loginhook");
}

bool firewallDisabled(std::string_view exe, std::string_view cmd)
{
    return (exe == "pfctl" && contains(cmd, " -d")) || (exe == "socketfilterfw" && contains(cmd, "off"));
}

bool remoteAccessEnabled(std::string_view exe, std::string_view cmd)
{
    // The state is part of the phrase: "-setremotelogin on" matches, "-setremotelogin off" does
    // not.
    return (exe == "systemsetup" && contains(cmd, "setremotelogin on"))
        || (exe == "kickstart" && contains(cmd, "-activate"));
}

bool kextLoadCommand(std::string_view exe, std::string_view cmd)
{
    // kextload matches by name alone, while kmutil has many sub-commands and needs the word.
    return exe == "kextload" || (exe == "kmutil" && contains(cmd, "load"));
}

bool screenCapture(std::string_view exe, std::string_view)
{
    return exe == "screencapture";
}

bool stagedArchive(std::string_view exe, std::string_view cmd)
{
    // "/tmp/" has no leading space here, unlike in toolTransfer, so it covers "/private/tmp/" too.
    return (exe == "zip" || exe == "ditto" || exe == "tar")
        && (contains(cmd, "/tmp/") || contains(cmd, "/.") || contains(cmd, "/users/shared/"));
}

bool securityToolUnloaded(std::string_view exe, std::string_view cmd)
{
    // launchctl needs both an unloading verb and an agent's name, as it unloads ordinary jobs too.
    // For killall and pkill the name suffices, since stopping processes is what they do.
    if (exe == "launchctl")
        return (contains(cmd, " unload") || contains(cmd, " bootout")) && hasAny(cmd, kAgentsUnload);
    if (exe == "killall" || exe == "pkill")
        return hasAny(cmd, kAgentsKill);
    return false;
}

using S = Severity;

// The array size has to follow the number of rows: one row too many does not compile. The
// technique is no unique key, as T1562.001 stands in two rows.
constexpr std::array<CommandRule, 24> kCommandRules = {{
    {"Encoded payload decoded", "Defense Evasion", S::high, "T1140",
        "Decoding base64 inline is a common way to hide commands from casual inspection.", encodedPayload},
    {"Download piped to shell", "Execution", S::high, "T1059.004",
        "Piping remote content straight into a shell executes it without leaving a file.",
        downloadPipedToShell},
    {"Tool transfer to unusual location", "Command and Control", S::medium, "T1105",
        "curl/wget writing into temporary, shared or hidden paths, or fetching from a bare IP, is typical of "
        "payload "
        "staging.",
        toolTransfer},
    {"Fake password prompt", "Credential Access", S::high, "T1056.002",
        "osascript dialogs asking for a password are a hallmark of macOS infostealers.", fakePasswordPrompt},
    {"AppleScript one-liner", "Execution", S::low, "T1059.002",
        "Inline AppleScript is often used to automate UI or evade command-line inspection.",
        appleScriptOneLiner},
    {"Keychain credential access", "Credential Access", S::high, "T1555.001",
        "`security` sub-commands that dump or print secrets expose saved passwords.", keychainAccess},
    {"Gatekeeper bypass command", "Defense Evasion", S::medium, "T1553.001",
        "Removing the quarantine attribute or disabling assessment skips Gatekeeper checks.",
        gatekeeperBypass},
    {"SIP / security posture query", "Discovery", S::low, "T1082",
        "Checking System Integrity Protection status is common reconnaissance.", sipQuery},
    {"SIP disable attempt", "Defense Evasion", S::critical, "T1562.001",
        "Disabling SIP removes core OS protections.", sipDisable},
    {"launchd job loaded", "Persistence", S::medium, "T1543",
        "Loading launchd jobs from the command line is a common way to install persistence.",
        launchdJobLoaded},
    {"Account manipulation command", "Persistence", S::high, "T1136.001",
        "Creating users or adding them to admin from the shell is unusual on a managed Mac.",
        accountManipulation},
    {"User / host discovery", "Discovery", S::info, "T1033", "Common first commands after gaining a shell.",
        userHostDiscovery},
    {"Privacy database reset", "Defense Evasion", S::medium, "T1562",
        "tccutil reset can be used to re-prompt or clear privacy consent.", privacyReset},
    {"Log erasure", "Defense Evasion", S::high, "T1070.002",
        "Erasing unified logs or audit trails destroys evidence.", logErasure},
    {"History tampering", "Defense Evasion", S::medium, "T1070.003",
        "Clearing or disabling shell history hides activity.", historyTampering},
    {"Reverse shell pattern", "Execution", S::critical, "T1059",
        "netcat with -e, /dev/tcp redirection or socket one-liners open interactive remote shells.",
        reverseShell},
    {"Cron modification", "Persistence", S::medium, "T1053.003",
        "crontab entries provide scheduled execution.", cronModification},
    {"Login hook", "Persistence", S::high, "T1037.002", "LoginHook scripts run as root at every login.",
        loginHook},
    {"Firewall disabled", "Defense Evasion", S::high, "T1562.004",
        "Turning off pf or the application firewall weakens network defences.", firewallDisabled},
    {"Remote access enabled", "Lateral Movement", S::medium, "T1021.004",
        "Enabling Remote Login or Screen Sharing opens the Mac to network access.", remoteAccessEnabled},
    {"Kernel extension load command", "Persistence", S::medium, "T1547.006",
        "Loading kernel extensions grants kernel-level code execution.", kextLoadCommand},
    {"Screen capture", "Collection", S::low, "T1113",
        "Command-line screen capture can be used to collect on-screen data.", screenCapture},
    {"Data staged into archive", "Collection", S::low, "T1560.001",
        "Archiving from temporary or hidden locations often precedes exfiltration.", stagedArchive},
    {"Security tool unloaded", "Defense Evasion", S::high, "T1562.001",
        "Unloading or killing security agents disables monitoring.", securityToolUnloaded},
}};

} // namespace

// The span views a constant with static storage, so it stays valid for the whole run and nothing
// is copied.
std::span<const CommandRule> commandRules()
{
    return kCommandRules;
}

} // namespace Detections

namespace Detections::detail {

// Replaces `out` with `text` in lower case. `text` must not view `out`, which is emptied before
// `text` is read. The result can differ in length outside ASCII: the Kelvin sign's three bytes
// become one. The root locale keeps the mapping independent of the user's language; Turkish rules
// would turn "I" into a dotless i and miss keywords.
void lowercaseInto(std::string_view text, std::string& out)
{
    // Needed for the Unicode path as well, because toUTF8String appends to the string it is given.
    out.clear();
    bool ascii = true;
    for (char c : text) {
        // The cast matters where char is signed: there a byte such as 0xC3 is negative and would
        // never reach 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // StringPiece counts in 32 bits; a longer line keeps its non-ASCII bytes as they are.
    if (ascii || text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        // Resizing keeps the capacity `out` already has, so a caller that reuses one buffer seldom
        // allocates.
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Shifts A to Z by 32, so "L" (76) becomes "l" (108). Other bytes, those from 0x80 up
            // included, pass through unchanged.
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        return;
    }
    // Full Unicode mapping, so letters outside ASCII that lower to ASCII ones
    // (the Kelvin sign to "k") cannot hide a keyword.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
}

} // namespace Detections::detail
