/*
 * Turns a single event into findings: checkOther picks a family by kind, the family's switch picks
 * a rule, and the rule reads the event's fields, paths and processes before it calls pass.add. The
 * event is only read; the pass is the state that carries over from one call to the next. Rules
 * that could repeat themselves first call pass.claim with a rule and a key, and report just the
 * first time that pair is seen. They apply their exemptions before the claim, because a claim
 * spent on an exempt event would silence a later one with the same key. A missing field either
 * ends the rule or becomes a placeholder.
 */
#include "Analysis/DetectionPass.h"

#include <fmt/format.h>

#include <array>

// Single-event rules of every type other than exec and the authentication types.

namespace Detections::detail {

namespace {

using S = Severity;

// For summaries, where an absent field should still show as something. The result views the
// caller's text or a literal, so it must not outlive the event the field came from.
std::string_view valueOrQuestion(std::optional<std::string_view> value)
{
    return value ? *value : std::string_view("?");
}

// Like valueOrQuestion, this returns a view: into the event's first path when there is one,
// otherwise into the caller's fallback.
std::string_view firstPathOr(const ESEvent& event, std::string_view fallback)
{
    return event.paths.empty() ? fallback : std::string_view(event.paths.front());
}

// Used in claim keys. The pid alone can be reused by a later process; pidversion keeps the two
// apart, so the newcomer gets a finding of its own.
std::string keyText(const ESProcessInfo& process)
{
    return ProcessKey{process.pid, process.pidversion}.text();
}

// "name → target (pid)", shared by the task-port, remote-thread and ptrace rules.
std::string actorToTarget(const ESEvent& event)
{
    // The target is optional and is dereferenced here without a test, so callers must check
    // event.target first, as the three in checkInjection do.
    return fmt::format("{} → {} ({})", event.process->name(), event.target->name(), event.target->pid);
}

// Every added item is reported; the item's type and the place of its executable decide only how
// severe it is and which technique it carries.
void backgroundItem(Pass& pass, const ESEvent& event)
{
    const std::string_view itemType = event.field("Item type").value_or("item");
    // The path comes from the Executable field, else from the event's first path, else stays "?",
    // so an item without a known path is still reported.
    std::string_view executable = "?";
    if (auto field = event.field("Executable"))
        executable = *field;
    else if (!event.paths.empty())
        executable = event.paths.front();

    // Location is tested before type, so a launch agent running from a suspicious place is
    // critical, not medium. Login items and unknown types in ordinary places stay low.
    Severity severity = S::low;
    if (suspiciousLocation(executable))
        severity = S::critical;
    else if (itemType == "launch daemon")
        severity = S::high;
    else if (itemType == "launch agent")
        severity = S::medium;
    // Chosen by type alone, apart from severity: a critical launch daemon still gets T1543.004. It
    // is passed along with the rule in place of the broader T1543 in the rule's table row.
    const std::string_view technique = itemType == "launch daemon" ? "T1543.004"
        : itemType == "launch agent"                               ? "T1543.001"
                                                                   : "T1547.015";
    // Reads "launch agent: /path/tool", with the Item field in brackets after it when the event
    // has one.
    std::string summary = fmt::format("{}: {}", itemType, executable);
    if (auto item = event.field("Item"))
        summary += fmt::format(" ({})", *item);
    pass.add(event, {R::backgroundItem, {}, technique}, severity, std::move(summary),
        "Launch agents, daemons and login items run automatically. macOS registers every one with Background "
        "Task Management, so this catches persistence however it was installed.");
}

// Makes two separate checks on one path, where it lies and which mode bits it was given, so a
// single setmode event can add two findings.
void persistenceWrite(Pass& pass, const ESEvent& event)
{
    if (event.paths.empty())
        return;
    // A mode or owner change is judged by its first path, other writes by their last. With paths
    // {a, b}, a rename is therefore judged by b.
    const bool firstPath = event.type == "setmode" || event.type == "setowner";
    const SharedText& path = firstPath ? event.paths.front() : event.paths.back();

    if (auto location = persistenceLocation(path)) {
        // All three must hold: the location tolerates platform writers, the process is a platform
        // binary, and its name is on the list. The name alone proves nothing, since any program
        // can be called the same.
        const bool sanctioned = location->benignForPlatform && event.process->isPlatform
            && systemWriters().contains(event.process->name());
        // The claim is taken only after the exemption fails. The key is pid and path, as in
        // "412|/etc/sudoers", so repeated writes by one process to one file add one finding, while
        // another file or pid adds its own.
        if (!sanctioned
            && pass.claim(R::persistenceLocation, fmt::format("{}|{}", event.process->pid, path))) {
            // The technique and severity come from the matched location, so they vary from place
            // to place under the same title.
            pass.add(event, {R::persistenceLocation, {}, location->technique}, location->severity,
                fmt::format("{} {} {}", event.process->name(), verb(event.type), path),
                std::string(location->why));
        }
    }

    // Runs whether or not the path was a persistence location, because a setuid file is of
    // interest anywhere.
    if (event.type == "setmode") {
        const auto mode = event.field("Mode");
        const auto value = mode ? parseOctalMode(*mode) : std::nullopt;
        // 06000 is octal for the setuid (04000) and setgid (02000) bits. Mode 4755 leaves 04000
        // and is reported; 0755 and the sticky 1777 leave 0 and are not. A mode that is missing or
        // doesn't parse is skipped.
        if (value && (*value & 06000) != 0) {
            pass.add(event, R::setuidBit, S::high, fmt::format("chmod {:o} {}", *value, path),
                "Setuid binaries run with their owner's privileges; attackers use them as root backdoors.");
        }
    }
}

// Returns false for a missing field and leaves the buffer untouched, so callers may read the
// buffer only after true.
bool inLowerCase(std::optional<std::string_view> text, std::string& buffer)
{
    if (!text)
        return false;
    lowercaseInto(*text, buffer);
    return true;
}

void accountAttribute(Pass& pass, const ESEvent& event)
{
    std::string attribute;
    std::string value;
    // Both fields are needed. From here on the text is in lower case, so the words it is compared
    // with must be too.
    if (!inLowerCase(event.field("Attribute"), attribute) || !inLowerCase(event.field("Value"), value))
        return;
    // The attribute is matched as a substring, which allows for a prefix before its name, but the
    // value must match whole.
    if (contains(attribute, "ishidden") && (value == "1" || value == "yes" || value == "true")) {
        pass.add(event, R::accountHidden, S::high, event.detail.str(),
            "Hidden accounts don't appear at the login window or in Users & Groups.");
    } else if (contains(attribute, "uniqueid") && value == "0") {
        // Reached only when the value is exactly "0": a UID such as 10 or 501 merely contains or
        // lacks that digit and isn't reported.
        pass.add(event, R::accountUIDZero, S::critical, event.detail.str(),
            "A second account with UID 0 is a root backdoor.");
    }
}

// Adds exactly one finding per event: critical for a listed group, low for any other.
void groupAdd(Pass& pass, const ESEvent& event)
{
    static constexpr std::array<std::string_view, 4> kPrivilegedGroups = {
        "admin",
        "wheel",
        "com.apple.access_ssh",
        "com.apple.access_screensharing",
    };
    // A missing group becomes empty text, which matches no listed name and so ends as a plain
    // membership change.
    const std::string_view group = event.field("Group").value_or("");
    const std::string summary = event.detail + instigatorSuffix(event);
    for (std::string_view privileged : kPrivilegedGroups) {
        if (group == privileged) {
            // The group fills the hole in the rule's title, giving "Added to admin group" for
            // admin.
            pass.add(event, {R::addedToGroup, group}, S::critical, summary,
                "Adding an account to an administrative or remote-access group grants lasting privileged "
                "access.");
            // Leaving here keeps the same event from also being reported as a low-severity change
            // below.
            return;
        }
    }
    pass.add(
        event, R::groupChanged, S::low, summary, "Group membership changes alter what an account can do.");
}

// Reports a grant only if it was allowed and concerns a listed service; the reason and the
// identity then set its severity.
void privacyGrant(Pass& pass, const ESEvent& event)
{
    const std::string_view service = event.field("Service").value_or("");
    const std::string_view right = event.field("Right").value_or("");
    const std::string_view reason = event.field("Reason").value_or("");
    // A missing right reads as empty text and is dropped together with denials.
    if (right != "allowed")
        return;
    const auto why = sensitiveTCC().find(service);
    if (why == sensitiveTCC().end())
        return;
    // A missing or unlisted reason counts as not sanctioned, which raises the severity and adds a
    // sentence to the explanation.
    const bool sanctioned = reason == "user consent" || reason == "user set" || reason == "MDM policy";
    const std::string_view identity = valueOrQuestion(event.field("Identity"));
    // Location outranks the reason: a program in a suspicious place is critical even with user
    // consent. Elsewhere, consent gives medium and an unlisted reason high.
    const Severity severity = suspiciousLocation(identity) ? S::critical : sanctioned ? S::medium : S::high;
    std::string explanation(why->second);
    if (!sanctioned)
        explanation += " This grant wasn't made through a user prompt or System Settings.";
    pass.add(event, R::privacyGrant, severity, fmt::format("{} → {} ({})", service, identity, reason),
        std::move(explanation));
}

void logRemoval(Pass& pass, const ESEvent& event)
{
    if (event.paths.empty())
        return;
    const SharedText& path = event.paths.front();
    const auto artifact = logArtifact(path);
    // The path alone is the key, so a log removed again, even by another process, adds nothing.
    // Paths that aren't log artifacts never reach the claim.
    if (!artifact || !pass.claim(R::logRemoved, path))
        return;
    // Any type other than "unlink" is worded as a truncation, so a new event type routed here
    // would need its own verb.
    pass.add(event, {R::logRemoved, {}, artifact->technique}, S::high,
        fmt::format(
            "{} {} {}", event.process->name(), event.type == "unlink" ? "deleted" : "truncated", path),
        std::string(artifact->why));
}

void securityToolSignal(Pass& pass, const ESEvent& event)
{
    const auto signal = event.field("Signal");
    // Signals to programs that aren't Endpoint Security clients end here, as do events lacking a
    // target or a signal name.
    if (!event.target || !signal || !event.target->isESClient)
        return;
    // Tested as prefixes, so text after the signal name does no harm. Signals that neither end nor
    // stop the client, such as SIGCHLD, are ignored.
    if (!signal->starts_with("SIGKILL") && !signal->starts_with("SIGTERM") && !signal->starts_with("SIGSTOP"))
        return;
    // Apple's own processes stop ES clients routinely (launchd at shutdown); only the kill tools count.
    if (event.process->isPlatform) {
        // The names matter only for platform senders; any other process is reported whatever it is
        // called.
        const std::string_view sender = event.process->name();
        if (sender != "kill" && sender != "killall" && sender != "pkill")
            return;
    }
    pass.add(event, R::securityToolTerminated, S::critical,
        fmt::format(
            "{} sent {} to {} ({})", event.process->name(), *signal, event.target->name(), event.target->pid),
        "The target is an Endpoint Security client — an EDR, antivirus or monitoring tool. Killing it blinds "
        "defences.");
}

void sensitiveOpen(Pass& pass, const ESEvent& event)
{
    // The cheap tests come first, ahead of the path lookups below.
    if (event.process->isPlatform || event.paths.empty())
        return;
    const SharedText& path = event.paths.front();
    const auto why = sensitiveData(path);
    // A program reading its own data, such as a browser opening its own cookies, is expected and
    // takes no claim.
    if (!why || ownsSensitive(event.process->path, path))
        return;
    // Keyed by process and path: reopening the same file stays quiet, while a new process or a
    // second file is reported.
    if (!pass.claim(R::sensitiveData, fmt::format("{}|{}", keyText(event.process), path)))
        return;
    pass.add(event, R::sensitiveData, S::medium, fmt::format("{} opened {}", event.process->name(), path),
        std::string(*why));
}

// Persistence: background items, writes to autostart locations, profiles,
// kernel extensions.
void checkPersistence(Pass& pass, const ESEvent& event, Kind kind)
{
    switch (kind) {
    case Kind::btmLaunchItemAdd:
        backgroundItem(pass, event);
        break;
    case Kind::fileWrite:
        persistenceWrite(pass, event);
        break;
    case Kind::profileAdd: {
        std::string summary = event.detail.str();
        // The organization is appended only when present, so the summary has no dangling dash.
        if (auto organization = event.field("Organization"))
            summary += fmt::format(" — {}", *organization);
        pass.add(event, R::profileInstalled, S::high, std::move(summary),
            "Profiles can install certificates, proxies, privacy grants and managed settings. Outside MDM "
            "they're a common adware and malware technique.");
        break;
    }
    case Kind::kextload: {
        const std::string_view identifier = valueOrQuestion(event.field("Identifier"));
        // A missing identifier has become "?", which lacks the Apple prefix, so an extension of
        // unknown identity is reported too.
        if (!identifier.starts_with("com.apple."))
            pass.add(event, R::kextLoaded, S::medium, std::string(identifier),
                "Third-party kernel extensions run with full kernel privileges.");
        break;
    }
    default:
        break;
    }
}

// Changes of identity: sudo, su, a switch to uid 0.
void checkIdentityChange(Pass& pass, const ESEvent& event, Kind kind)
{
    const ESProcessInfo& process = event.process;
    switch (kind) {
    case Kind::sudo:
        // Failure selects a different rule, not just a higher severity, so rejected attempts
        // appear under their own title.
        if (failed(event))
            pass.add(event, R::sudoRejected, S::medium, event.detail.str(),
                "A rejected sudo can indicate someone without the password, or without admin rights, "
                "trying to gain root.");
        else
            pass.add(event, R::sudo, S::low, event.detail.str(),
                "sudo grants root. Review the command and whether this user normally administers the Mac.");
        break;
    case Kind::su:
        pass.add(event, failed(event) ? R::suFailed : R::su, failed(event) ? S::medium : S::low,
            event.detail.str(), "su switches identity to another account, usually root.");
        break;
    case Kind::setuid:
        // Relies on the detail ending in the new uid in brackets: "(0)" matches, "(10)" doesn't. A
        // process whose real and effective uid are both 0 already is skipped, but one with euid 0
        // and ruid 501 still counts.
        if (!process.isPlatform && event.detail.ends_with("(0)") && (process.euid != 0 || process.ruid != 0))
            pass.add(event, R::elevatedToRoot, S::high, fmt::format("{}: {}", process.path, event.detail),
                "A non-Apple process switching to uid 0 is unusual unless it is a known setuid helper.");
        break;
    default:
        break;
    }
}

// Local accounts in Open Directory: created, deleted, changed, hidden, grouped.
void checkAccounts(Pass& pass, const ESEvent& event, Kind kind)
{
    switch (kind) {
    case Kind::odCreateUser:
        // The suffix is joined to the detail so that the summary can also name who asked for the
        // change.
        pass.add(event, R::accountCreated, S::high, event.detail + instigatorSuffix(event),
            "New local accounts are a common way to keep access. Check who created it and whether it is "
            "hidden.");
        break;
    case Kind::odGroupAdd:
        groupAdd(pass, event);
        break;
    case Kind::odModifyPassword:
        pass.add(event, R::passwordChanged, S::medium, event.detail + instigatorSuffix(event),
            "Changing another account's password can lock out its owner or give an attacker a known "
            "credential.");
        break;
    case Kind::odAttribute:
        accountAttribute(pass, event);
        break;
    case Kind::odDeleteUser:
        pass.add(event, R::accountDeleted, S::medium, event.detail + instigatorSuffix(event),
            "Deleting accounts can remove evidence or deny access.");
        break;
    default:
        break;
    }
}

// Defence evasion: Gatekeeper and quarantine, privacy grants, logs, the clock,
// code signatures, and the security tools themselves.
void checkEvasion(Pass& pass, const ESEvent& event, Kind kind)
{
    const ESProcessInfo& process = event.process;
    switch (kind) {
    case Kind::deleteextattr:
        // Compared as an optional, so a missing attribute simply fails to match and needs no test
        // of its own.
        if (event.field("Attribute") == std::optional<std::string_view>("com.apple.quarantine"))
            pass.add(event, R::quarantineRemoved, S::medium,
                fmt::format("{} removed quarantine from {}", process.name(), firstPathOr(event, "?")),
                "Stripping com.apple.quarantine skips Gatekeeper's first-launch checks.");
        break;
    case Kind::gatekeeperUserOverride:
        pass.add(event, R::gatekeeperOverride, S::medium, event.detail.str(),
            "The user chose to open software Gatekeeper blocked — the most common way Mac malware gets its "
            "first run.");
        break;
    case Kind::tccModify:
        privacyGrant(pass, event);
        break;
    case Kind::logRemoval:
        logRemoval(pass, event);
        break;
    case Kind::signal:
        securityToolSignal(pass, event);
        break;
    case Kind::procSuspendResume:
        // Only "suspend" counts, so a resume adds nothing; platform processes may suspend a client
        // without a finding.
        if (event.target && event.target->isESClient
            && event.field("Type") == std::optional<std::string_view>("suspend") && !process.isPlatform)
            pass.add(event, R::securityToolSuspended, S::high,
                fmt::format("{} suspended {} ({})", process.name(), event.target->name(), event.target->pid),
                "Suspending an Endpoint Security client stops it responding to events.");
        break;
    case Kind::settime: {
        const std::string_view name = process.name();
        const bool timeService = name == "timed" || name == "sntp" || name == "systemsetup" || name == "ntpd";
        // Both the platform flag and the name are needed, so a non-platform program named "timed"
        // is still reported.
        if (!(process.isPlatform && timeService))
            pass.add(event, R::clockChanged, S::medium, fmt::format("settime by {}", process.path),
                "Changing the clock disrupts log correlation and timestamps.");
        break;
    }
    case Kind::csInvalidated:
        // One process may lose its signature's validity many times; the key limits it to one
        // finding.
        if (pass.claim(R::signatureInvalidated, keyText(process)))
            pass.add(event, R::signatureInvalidated, S::medium,
                fmt::format("{} ({})", process.path, process.pid),
                "A running process's signature became invalid — often a sign of patching or injection.");
        break;
    default:
        break;
    }
}

// Reaching into another process: its task port, a remote thread, ptrace.
void checkInjection(Pass& pass, const ESEvent& event, Kind kind)
{
    const ESProcessInfo& process = event.process;
    switch (kind) {
    case Kind::getTask: {
        // Skips a process asking for its own port, platform callers, and identity tokens, which
        // identify a task without giving control of it.
        if (!event.target || event.target->pid == process.pid || process.isPlatform
            || event.field("Type") == std::optional<std::string_view>("identity_token"))
            break;
        // The key is ordered, caller then target: A reaching B and B reaching A are two findings,
        // while A polling B is one.
        if (!pass.claim(R::taskPort, keyText(process) + "|" + keyText(*event.target)))
            break;
        // High needs root on both sides; a root caller with an ordinary target stays medium.
        const Severity severity = event.target->euid == 0 && process.euid == 0 ? S::high : S::medium;
        pass.add(event, R::taskPort, severity, actorToTarget(event),
            "task_for_pid gives full control of another process's memory and threads. Debuggers do this; so "
            "does injection malware.");
        break;
    }
    case Kind::remoteThreadCreate:
        // Platform processes are reported here too, at medium, unlike in the neighbouring rules.
        // The pid test leaves out threads a process creates in itself.
        if (event.target && event.target->pid != process.pid)
            pass.add(event, R::remoteThread, process.isPlatform ? S::medium : S::critical,
                actorToTarget(event), "Creating a thread in another process is a code-injection primitive.");
        break;
    case Kind::trace:
        if (event.target && !process.isPlatform)
            pass.add(event, R::ptraceAttach, S::medium, actorToTarget(event),
                "Attaching to another process with ptrace allows reading and modifying it.");
        break;
    default:
        break;
    }
}

// Apple's own malware scanner.
void checkXProtect(Pass& pass, const ESEvent& event, Kind kind)
{
    // Whatever isn't a detection is treated as a remediation, so callers must pass only the two
    // XProtect kinds.
    if (kind == Kind::xpMalwareDetected) {
        pass.add(event, R::xprotectDetected, S::critical, event.detail.str(),
            "Apple's built-in malware scanner matched a known malware signature.");
    } else {
        // A failed remediation may leave the malware in place, so it rises to critical and the
        // summary says so.
        pass.add(event, R::xprotectRemediated, failed(event) ? S::critical : S::high,
            failed(event) ? event.detail + " — remediation failed" : event.detail.str(),
            "XProtect Remediator found and tried to remove malware. Look for how it arrived and what else it "
            "did.");
    }
}

} // namespace

// Each event has one kind, so it reaches exactly one family: the findings come
// out in event order, as the families add them.
void checkOther(Pass& pass, const ESEvent& event, Kind kind)
{
    // A new kind needs a case here and another in its family's switch; with either missing, the
    // event falls to a default and is dropped silently.
    switch (kind) {
    case Kind::btmLaunchItemAdd:
    case Kind::fileWrite:
    case Kind::profileAdd:
    case Kind::kextload:
        checkPersistence(pass, event, kind);
        break;
    case Kind::sudo:
    case Kind::su:
    case Kind::setuid:
        checkIdentityChange(pass, event, kind);
        break;
    case Kind::odCreateUser:
    case Kind::odGroupAdd:
    case Kind::odModifyPassword:
    case Kind::odAttribute:
    case Kind::odDeleteUser:
        checkAccounts(pass, event, kind);
        break;
    case Kind::deleteextattr:
    case Kind::gatekeeperUserOverride:
    case Kind::tccModify:
    case Kind::logRemoval:
    case Kind::signal:
    case Kind::procSuspendResume:
    case Kind::settime:
    case Kind::csInvalidated:
        checkEvasion(pass, event, kind);
        break;
    case Kind::getTask:
    case Kind::remoteThreadCreate:
    case Kind::trace:
        checkInjection(pass, event, kind);
        break;
    case Kind::open:
        sensitiveOpen(pass, event);
        break;
    case Kind::xpMalwareDetected:
    case Kind::xpMalwareRemediated:
        checkXProtect(pass, event, kind);
        break;
    default:
        break;
    }
}

} // namespace Detections::detail
