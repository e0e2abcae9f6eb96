/*
 * Turns a span of events into findings sorted by time, and implements the state that one pass
 * shares between its rule checks. Events are first classified by type and failed authentications
 * grouped by origin; bursts are then scanned, and only after that does each event go to its rule
 * check, because the login checks read the failures and burst ends gathered earlier. Findings are
 * appended through Pass::add, which settles the actor, the user text and an id hashed from the
 * finding's content. Pass also holds the dedupe keys, the ids already given out and the origin
 * list with its name index.
 */
#include "Analysis/DetectionPass.h"

#include "ES/UserResolver.h"
#include "Support/Prefetch.h"
#include "Support/SplitMix64.h"

#include <algorithm>
#include <cstring>

namespace Detections::detail {

namespace {

// Two independent FNV-1a lanes give the 128 bits of a finding id.
struct IdHasher {
    // The second seed is the first with its 32-bit halves swapped; together with the constant
    // added per byte in the second lane, it keeps the two lanes from producing the same value.
    std::uint64_t a = 0xcbf29ce484222325ull;
    std::uint64_t b = 0x84222325cbf29ce4ull;

    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            a = (a ^ p[i]) * 0x100000001b3ull;
            b = (b ^ p[i]) * 0x100000001b3ull + 0x9e37;
        }
    }
    // Feeds the eight bytes in memory order, so the resulting id depends on the machine's byte
    // order.
    void number(std::int64_t value) { bytes(&value, sizeof value); }

    Uuid finish() const
    {
        // Version 8: vendor-defined, derived from content.
        return Uuid{SplitMix64::mix(a), SplitMix64::mix(b ^ 0x5851f42d4c957f2dull)}.withVersion(8);
    }
};

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace

Pass::Pass(const UserResolver& resolver)
    : m_resolver(resolver)
{ }

// Builds the key in keyBuffer, overwriting it, so neither argument may be a view into that buffer.
// Rule "X" with key "/tmp/a" becomes "X|/tmp/a". A repeated key is found through a view and costs
// no new string; only a new one is copied into the set.
bool Pass::claim(std::string_view rule, std::string_view key)
{
    keyBuffer.assign(rule);
    keyBuffer += '|';
    keyBuffer += key;
    if (m_dedupeKeys.find(std::string_view(keyBuffer)) != m_dedupeKeys.end())
        return false;
    m_dedupeKeys.insert(keyBuffer);
    return true;
}

// The unset id is tested before the resolver is asked, so it shows as a dash and not as a number.
// An id without a name falls back to its decimal text.
std::string Pass::uidText(std::uint32_t uid)
{
    if (uid == kUnsetID)
        return "—";
    if (auto name = m_resolver.sharedName(uid))
        return *name;
    return decimal(uid);
}

// Compares the resolved texts, not the ids. Audit user alice running as root gives "alice → root";
// equal texts appear once, and an unset audit id leaves just the effective user.
std::string Pass::userText(const ESProcessInfo& process)
{
    std::string audit = uidText(process.auid);
    std::string effective = uidText(process.euid);
    if (audit == effective)
        return audit;
    if (audit == "—")
        return effective;
    return audit + " → " + effective;
}

// Ids are derived from content, not drawn at random, so a finding keeps its id
// when the live monitor re-runs the pass over the same events, and tests and
// reports are reproducible. Within one pass (rule, time, event ids) already
// tells findings apart; the counter only guards against a hash collision.
Uuid Pass::uniqueID(std::string_view rule, TimePoint time, const std::vector<EventID>& ids)
{
    for (std::int64_t salt = 0;; ++salt) {
        IdHasher hasher;
        hasher.bytes(rule.data(), rule.size());
        hasher.number(time.time_since_epoch().count());
        for (EventID id : ids)
            hasher.number(raw(id));
        // The first attempt leaves the salt out, so the usual id rests on content alone. If that
        // id is already taken in this pass, salts 1, 2 and so on are hashed in until an insert
        // succeeds.
        if (salt != 0)
            hasher.number(salt);
        const Uuid id = hasher.finish();
        if (m_ids.insert(id).second)
            return id;
    }
}

void Pass::add(const ESEvent& event, std::string_view rule, std::string_view category, Severity severity,
    std::optional<std::string_view> technique, std::string summary, std::string explanation,
    std::vector<EventID> related)
{
    // The process named in the finding is the instigator if there is one, else the new image of an
    // exec, else the event's own process. The user text below is taken from the event's process
    // whichever is chosen.
    const ESProcessInfo* actor = event.process.get();
    if (event.instigator)
        actor = &*event.instigator;
    else if (event.type == "exec" && event.target)
        actor = &*event.target;

    Finding finding;
    finding.rule.assign(rule);
    finding.category.assign(category);
    finding.severity = severity;
    if (technique)
        finding.technique.emplace(*technique);
    finding.time = event.time;
    finding.summary = std::move(summary);
    finding.explanation = std::move(explanation);
    // A caller's list replaces the event's own id instead of adding to it, so a caller that passes
    // one must include this event itself, as reportBurst does.
    finding.eventIDs = related.empty() ? std::vector<EventID>{event.id} : std::move(related);
    finding.user = userText(event.process);
    finding.process.assign(actor->name());
    finding.process += " (";
    finding.process += decimal(actor->pid);
    finding.process += ')';
    // Must follow the assignments of rule, time and event ids, since these are what the id hashes.
    finding.id = uniqueID(finding.rule, finding.time, finding.eventIDs);
    m_findings.push_back(std::move(finding));
}

void Pass::add(const ESEvent& event, const RuleUse& use, Severity severity, std::string summary,
    std::string explanation, std::vector<EventID> related)
{
    const FindingRule& rule = findingRule(use.id);
    std::string title(rule.title);
    // Only the first "{}" is replaced, and an empty fill simply removes it. The filled title is
    // what gets hashed, so two fills of one rule lead to different hash input.
    if (const std::size_t hole = title.find("{}"); hole != std::string::npos)
        title.replace(hole, 2, use.fill);
    add(event, title, rule.category, severity, use.technique ? use.technique : rule.technique,
        std::move(summary), std::move(explanation), std::move(related));
}

// The returned reference lasts only until another origin is added, because the vector may
// reallocate; the index stores positions instead of pointers for the same reason.
Origin& Pass::originFor(std::string name)
{
    // The name is copied into the map here, which leaves it intact for the move into the new
    // Origin. The size before the push is the position that Origin will get.
    auto [it, inserted] = m_originIndex.try_emplace(name, m_origins.size());
    if (inserted)
        m_origins.push_back(Origin{std::move(name), {}, {}});
    return m_origins[it->second];
}

// Null means no origin of that name was recorded.
const Origin* Pass::findOrigin(std::string_view name) const
{
    auto it = m_originIndex.find(name);
    return it == m_originIndex.end() ? nullptr : &m_origins[it->second];
}

Kind kindOf(std::string_view type)
{
    // The keys view string literals, which live as long as the program. The match is exact and
    // case-sensitive.
    static const std::unordered_map<std::string_view, Kind> kKinds = {
        {"exec", Kind::exec},
        {"btm_launch_item_add", Kind::btmLaunchItemAdd},
        {"create", Kind::fileWrite},
        {"rename", Kind::fileWrite},
        {"write", Kind::fileWrite},
        {"copyfile", Kind::fileWrite},
        {"clone", Kind::fileWrite},
        {"link", Kind::fileWrite},
        {"setmode", Kind::fileWrite},
        {"setowner", Kind::fileWrite},
        {"profile_add", Kind::profileAdd},
        {"kextload", Kind::kextload},
        {"sudo", Kind::sudo},
        {"su", Kind::su},
        {"setuid", Kind::setuid},
        {"seteuid", Kind::setuid},
        {"od_create_user", Kind::odCreateUser},
        {"od_group_add", Kind::odGroupAdd},
        {"od_modify_password", Kind::odModifyPassword},
        {"od_attribute_set", Kind::odAttribute},
        {"od_attribute_value_add", Kind::odAttribute},
        {"od_delete_user", Kind::odDeleteUser},
        {"openssh_login", Kind::opensshLogin},
        {"screensharing_attach", Kind::screensharingAttach},
        {"authentication", Kind::authentication},
        {"login_login", Kind::authentication},
        {"deleteextattr", Kind::deleteextattr},
        {"gatekeeper_user_override", Kind::gatekeeperUserOverride},
        {"tcc_modify", Kind::tccModify},
        {"unlink", Kind::logRemoval},
        {"truncate", Kind::logRemoval},
        {"signal", Kind::signal},
        {"proc_suspend_resume", Kind::procSuspendResume},
        {"settime", Kind::settime},
        {"cs_invalidated", Kind::csInvalidated},
        {"get_task", Kind::getTask},
        {"remote_thread_create", Kind::remoteThreadCreate},
        {"trace", Kind::trace},
        {"open", Kind::open},
        {"xp_malware_detected", Kind::xpMalwareDetected},
        {"xp_malware_remediated", Kind::xpMalwareRemediated},
    };
    auto it = kKinds.find(type);
    return it == kKinds.end() ? Kind::none : it->second;
}

// An event without a recorded outcome does not count as failed, so checkSSHLogin treats it as a
// login.
bool failed(const ESEvent& event)
{
    return event.success.has_value() && !*event.success;
}

namespace {

// Failed su and sudo count towards an origin's bursts too, although their own findings come from
// checkOther.
bool isAuthKind(Kind kind)
{
    return kind == Kind::opensshLogin || kind == Kind::authentication || kind == Kind::screensharingAttach
        || kind == Kind::su || kind == Kind::sudo;
}

} // namespace

} // namespace Detections::detail

namespace Detections {

std::vector<Finding> run(std::span<const ESEvent* const> events, const UserResolver& users)
{
    using namespace detail;
    Pass pass(users);

    // Phase 1: failed authentications by origin. The kind of every event is
    // kept so phase 3 dispatches without hashing the type again.
    std::vector<Kind> kinds(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ESEvent& event = *events[i];
        kinds[i] = kindOf(event.type);
        // Origins keep pointers to these events, in span order, which the sliding window of
        // scanBursts builds on.
        if (isAuthKind(kinds[i]) && failed(event))
            collectFailure(pass, event);
    }

    // Phase 2: bursts of failures per origin.
    scanBursts(pass);

    // Phase 3: per-event rules, in event order. The fields the rules read lie
    // lines apart, so this phase waits on memory more than it computes: asking
    // for the next rule-bearing events' lines a few steps ahead measured ~15%
    // faster over a million events. Phase 1 reads one line per event and gains
    // nothing from it.
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Adding to the index, not subtracting from the size, keeps the test right for spans
        // shorter than the look-ahead, where an unsigned subtraction would wrap.
        if (i + Prefetch::kAhead < events.size() && kinds[i + Prefetch::kAhead] != Kind::none) {
            const ESEvent& ahead = *events[i + Prefetch::kAhead];
            Prefetch::line(&ahead.process->isPlatform);
            Prefetch::line(&ahead.process->path);
            Prefetch::line(&ahead.paths);
            Prefetch::line(&ahead.fields);
        }
        const ESEvent& event = *events[i];
        switch (kinds[i]) {
        case Kind::none:
            break;
        case Kind::exec:
            checkExec(pass, event);
            break;
        case Kind::opensshLogin:
            checkSSHLogin(pass, event);
            break;
        case Kind::screensharingAttach:
            checkScreenSharing(pass, event);
            break;
        // This check reads the origin's failure total for the whole span, so with five failures
        // even the first gets no isolated-failure finding.
        case Kind::authentication:
            checkAuthFailure(pass, event);
            break;
        default:
            checkOther(pass, event, kinds[i]);
            break;
        }
    }

    std::vector<Finding> findings = pass.takeFindings();
    // Burst findings were appended before all per-event ones: a burst ending at time 50 precedes
    // an exec finding at time 10 until this sort. Stability keeps a burst ahead of per-event
    // findings with the same time.
    std::stable_sort(
        findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.time < b.time; });
    return findings;
}

} // namespace Detections
