#pragma once

// State of one detection pass, shared by the rule families. Internal to the
// Detections module: one Pass lives for one call of Detections::run, on the
// thread that runs it.

#include "Analysis/Detections.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class UserResolver;

namespace Detections::detail {

using R = RuleID;

// Transparent hashing, so dedupe keys and origins are looked up from a
// string_view without building a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Failed authentications of one origin and the ends of its reported bursts.
struct Origin {
    std::string name;
    std::vector<const ESEvent*> failures; // in event order
    std::vector<TimePoint> burstEnds; // ascending
};

class Pass {
public:
    explicit Pass(const UserResolver& resolver);

    // Records a dedupe key rule + "|" + key; false when the pass already holds it.
    bool claim(std::string_view rule, std::string_view key);
    bool claim(RuleID rule, std::string_view key) { return claim(findingRule(rule).title, key); }

    // Appends one finding for the event. Callers that de-duplicate call claim first.
    void add(const ESEvent& event, std::string_view rule, std::string_view category, Severity severity,
        std::optional<std::string_view> technique, std::string summary, std::string explanation,
        std::vector<EventID> related = {});

    // A finding of an event-check rule takes its title, tactic and technique
    // from the rule's row: `fill` fills the title's "{}", `technique` names a
    // narrower one where the event tells.
    struct RuleUse {
        RuleUse(
            RuleID id, std::string_view fill = {}, std::optional<std::string_view> technique = std::nullopt)
            : id(id)
            , fill(fill)
            , technique(technique)
        { }
        RuleID id;
        std::string_view fill;
        std::optional<std::string_view> technique;
    };
    void add(const ESEvent& event, const RuleUse& rule, Severity severity, std::string summary,
        std::string explanation, std::vector<EventID> related = {});

    Origin& originFor(std::string name);
    const Origin* findOrigin(std::string_view name) const;
    std::vector<Origin>& origins() { return m_origins; }

    std::vector<Finding> takeFindings() { return std::move(m_findings); }

    // Scratch buffers of the exec checks, reused so an exec allocates nothing.
    std::string commandLine;
    std::string lowered;
    std::string keyBuffer;

private:
    std::string userText(const ESProcessInfo& process);
    std::string uidText(std::uint32_t uid);
    Uuid uniqueID(std::string_view rule, TimePoint time, const std::vector<EventID>& ids);

    const UserResolver& m_resolver;
    std::vector<Finding> m_findings;
    std::unordered_set<std::string, TextHash, TextEqual> m_dedupeKeys;
    std::unordered_set<Uuid> m_ids;
    std::unordered_map<std::string, std::size_t, TextHash, TextEqual> m_originIndex;
    std::vector<Origin>
        m_origins; // in order of first failure, so the burst findings come out in a fixed order
};

// Event types the pass has rules for; found once per event by one hash lookup.
enum class Kind : std::uint8_t {
    none,
    exec,
    btmLaunchItemAdd,
    fileWrite, // create, rename, write, copyfile, clone, link, setmode, setowner
    profileAdd,
    kextload,
    sudo,
    su,
    setuid, // setuid, seteuid
    odCreateUser,
    odGroupAdd,
    odModifyPassword,
    odAttribute, // od_attribute_set, od_attribute_value_add
    odDeleteUser,
    opensshLogin,
    screensharingAttach,
    authentication, // authentication, login_login
    deleteextattr,
    gatekeeperUserOverride,
    tccModify,
    logRemoval, // unlink, truncate
    signal,
    procSuspendResume,
    settime,
    csInvalidated,
    getTask,
    remoteThreadCreate,
    trace,
    open,
    xpMalwareDetected,
    xpMalwareRemediated,
};
Kind kindOf(std::string_view type);

// Authentication: bursts of failures, logins, single failures.
void collectFailure(Pass& pass, const ESEvent& event);
void scanBursts(Pass& pass);
void checkSSHLogin(Pass& pass, const ESEvent& event);
void checkScreenSharing(Pass& pass, const ESEvent& event);
void checkAuthFailure(Pass& pass, const ESEvent& event);

// Exec: location, signer, injection, suspicious child, command rules.
void checkExec(Pass& pass, const ESEvent& event);

// Every other type with rules.
void checkOther(Pass& pass, const ESEvent& event, Kind kind);

// Full Unicode lower case (root locale), with an ASCII fast path.
void lowercaseInto(std::string_view text, std::string& out);

// Substring test tuned for paths. string_view::find stops at every match of
// the first character (memchr, then memcmp); most patterns here start with "/",
// which a path holds at every component, so for those the first two
// characters are compared inline instead (measured: ~20 ns against ~190 ns per
// test on typical paths). Other patterns keep find, whose memchr skips fast.
inline bool contains(std::string_view text, std::string_view part)
{
    if (part.size() < 2 || part.front() != '/')
        return text.find(part) != std::string_view::npos;
    if (part.size() > text.size())
        return false;
    const char second = part[1];
    const char* data = text.data();
    const std::size_t last = text.size() - part.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (data[i] == '/' && data[i + 1] == second
            && std::memcmp(data + i + 2, part.data() + 2, part.size() - 2) == 0)
            return true;
    }
    return false;
}

bool failed(const ESEvent& event);

} // namespace Detections::detail
