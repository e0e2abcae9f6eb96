#pragma once

#include "Analysis/Finding.h"
#include "Model/ESEvent.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class UserResolver;

// The detection pass and its rules. Every function here is pure: no state
// survives a call, the tables are immutable after their one-time creation, and
// user names come from the resolver the caller hands in (whose caches are its
// own, behind its mutex), so any number of passes (store, live monitor,
// headless report) may run at once.
namespace Detections {

// All findings of the events (in capture order), sorted by time; equal times
// keep the order of creation. Linear in the number of events. User names come
// from `users`.
std::vector<Finding> run(std::span<const ESEvent* const> events, const UserResolver& users);

// Where an authentication came from: the address, "ssh", or "local (…)".
std::string origin(const ESEvent& event);

// One command-line rule. `match` gets the executable's file name (case kept)
// and the lowercased command line; it is pure and may run on any thread.
struct CommandRule {
    std::string_view title;
    std::string_view category;
    Severity severity;
    std::string_view technique;
    std::string_view why;
    bool (*match)(std::string_view exe, std::string_view cmd);
};

// The 24 command rules, in evaluation order.
std::span<const CommandRule> commandRules();

// The rules of the event checks, one per finding title.
enum class RuleID : std::uint8_t {
    bruteForce,
    loginAfterBruteForce,
    rootSSHLogin,
    remoteSSHLogin,
    screenSharing,
    authenticationFailure,
    executionFrom,
    unsignedExec,
    adHocExec,
    libraryInjection,
    suspiciousChild,
    backgroundItem,
    persistenceLocation,
    setuidBit,
    accountHidden,
    accountUIDZero,
    addedToGroup,
    groupChanged,
    privacyGrant,
    logRemoved,
    securityToolTerminated,
    sensitiveData,
    profileInstalled,
    kextLoaded,
    sudoRejected,
    sudo,
    suFailed,
    su,
    elevatedToRoot,
    accountCreated,
    passwordChanged,
    accountDeleted,
    quarantineRemoved,
    gatekeeperOverride,
    securityToolSuspended,
    clockChanged,
    signatureInvalidated,
    taskPort,
    remoteThread,
    ptraceAttach,
    xprotectDetected,
    xprotectRemediated,
};

// One event-check rule: the finding title ("{}" stands for what the event
// fills in, e.g. the folder of "Execution from {}"), the ATT&CK tactic and
// the technique its findings carry unless the event names a narrower one.
struct FindingRule {
    RuleID id;
    std::string_view title;
    std::string_view category;
    std::optional<std::string_view> technique;
};

// Every event-check rule, in RuleID order.
std::span<const FindingRule> findingRules();
const FindingRule& findingRule(RuleID id);
// Whether `title` is a finding title of `rule` (its "{}" filled with at least
// one character).
bool isTitleOf(const FindingRule& rule, std::string_view title);

// One row of the reference catalogue of event rules, as the reference screen
// lists it. A row stands for one event-check rule or for a family of them
// ("sudo / su").
struct EventRule {
    std::string_view title;
    std::string_view category;
    Severity severity;
    std::optional<std::string_view> technique;
    std::string_view source;
    std::string_view why;
};

std::span<const EventRule> eventRules();

// ---- Location classifiers (exact, case-sensitive text tests) ----

// Why running a program from this path is suspicious ("/tmp", "Downloads",
// "hidden path", …), or nothing.
std::optional<std::string_view> suspiciousLocation(std::string_view path);
// Package-manager, toolchain and build folders, where unsigned code is normal.
bool isDeveloperLocation(std::string_view path);

struct PersistenceLocation {
    Severity severity;
    std::string_view technique;
    std::string_view why;
    bool benignForPlatform; // Apple's own installers write here routinely
};
std::optional<PersistenceLocation> persistenceLocation(std::string_view path);

struct LogArtifact {
    std::string_view technique;
    std::string_view why;
};
std::optional<LogArtifact> logArtifact(std::string_view path);

// Why opening this path matters (credential stores, keys, wallets), or nothing.
std::optional<std::string_view> sensitiveData(std::string_view path);
// Whether the opener is the program that owns that store (Chrome reading its cookies).
bool ownsSensitive(std::string_view processPath, std::string_view openedPath);
// Browsers, mail, office and chat apps, whose shell children are suspicious.
bool isParentApp(std::string_view parentPath);

// Past-tense verb of a file event type ("created", "moved to", …); other types unchanged.
std::string_view verb(std::string_view type);
// " by name (pid)" of the event's instigator, or "".
std::string instigatorSuffix(const ESEvent& event);
// A mode text read as base 8 ("4755" → 2541); nothing for anything else.
std::optional<std::int64_t> parseOctalMode(std::string_view text);

// ---- Lookup sets ----

// Event types whose failures count towards password guessing.
const std::unordered_set<std::string_view>& authTypes();
// Apple installers and daemons whose writes to benign locations are not reported.
const std::unordered_set<std::string_view>& systemWriters();
// Children that make a parent app's exec suspicious.
const std::unordered_set<std::string_view>& childInterpreters();
// Privacy service → why a grant of it matters.
const std::unordered_map<std::string_view, std::string_view>& sensitiveTCC();

} // namespace Detections
