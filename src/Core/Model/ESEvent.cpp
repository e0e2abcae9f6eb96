/*
 * Answers the questions that the filter, sort and tables ask of an event and its processes: names,
 * labels, signer, outcome rank and text search. Nothing here changes an event. Everything is
 * worked out on each call from the stored fields, with titles and categories looked up in the
 * shared ESCatalog and user names in the UserResolver passed in. ESEvent::matches takes a prepared
 * TextQuery so that a pass over many events parses the text once. The hashes at the end must stay
 * consistent with the defaulted equality operators.
 */
#include "Model/ESEvent.h"

#include "ES/UserResolver.h"
#include "Model/TextMatch.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>

namespace {

// Folds one more value into a running hash. The old seed is shifted and mixed in, so order
// matters: swapping a key and its value gives a different sequence of steps.
template <class T> void combine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// The decimal text of a pid equals the query exactly (no partial pid match).
bool pidEquals(std::int32_t pid, std::string_view query)
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 are enough.
    char digits[16];
    auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), pid);
    return error == std::errc{} && std::string_view(digits, static_cast<std::size_t>(end - digits)) == query;
}

} // namespace

std::string_view label(SignerKind kind)
{
    switch (kind) {
    case SignerKind::platform:
        return "Apple platform";
    case SignerKind::apple:
        return "Apple";
    case SignerKind::developer:
        return "Developer ID / App Store";
    case SignerKind::adhoc:
        return "Ad-hoc";
    case SignerKind::unsigned_:
        return "Unsigned";
    }
    return "Unsigned";
}

bool isUntrusted(SignerKind kind)
{
    return kind == SignerKind::adhoc || kind == SignerKind::unsigned_;
}

std::optional<SignerKind> signerKindFromRaw(int raw)
{
    // The bounds mirror the enum's explicit values, 0 to 4. A new kind needs a new upper bound, or
    // its raw value is rejected.
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<SignerKind>(raw);
}

// The returned view points into `path`, so it must not outlive that text.
std::string_view ESProcessInfo::name() const
{
    std::string_view text = path;
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    // An empty path and a path of slashes only ("///" is trimmed to "/") have no last component
    // and are returned as they are.
    if (text.size() <= 1)
        return text;
    // memrchr rather than rfind: a table repaints this for every row it
    // shows, and a hostile 10 MB name without a slash is scanned whole each time.
    const void* slash = memrchr(text.data(), '/', text.size());
    if (!slash)
        return text;
    // In "/usr/bin/ls" the last slash is at offset 8, so the name starts at 9 and is "ls".
    return text.substr(static_cast<std::size_t>(static_cast<const char*>(slash) - text.data()) + 1);
}

std::string ESProcessInfo::pidText() const
{
    if (pidAsRead)
        return "unset (" + *pidAsRead + ")";
    return std::to_string(pid);
}

// The first test that applies decides, so the order is part of the result. A platform binary is
// platform whatever its flags say, and a team id is tested before the "com.apple." prefix, so a
// process with both counts as developer.
SignerKind ESProcessInfo::signer() const
{
    if (isPlatform)
        return SignerKind::platform;
    if ((csFlags & 0x1) == 0)
        return SignerKind::unsigned_;
    if (!signingID || signingID->empty())
        return SignerKind::unsigned_;
    if ((csFlags & 0x20002) != 0) // adhoc or linker-signed
        return SignerKind::adhoc;
    if (teamID && !teamID->empty())
        return SignerKind::developer;
    if (signingID->starts_with("com.apple."))
        return SignerKind::apple;
    // Signed, but with neither a team nor an Apple identifier: it is grouped with ad-hoc, which
    // isUntrusted() counts as untrusted.
    return SignerKind::adhoc;
}

std::string ESProcessInfo::signerDescription() const
{
    const SignerKind kind = signer();
    // signer() gives developer only for a non-empty team id, so the "?" is just a guard for the
    // dereference.
    if (kind == SignerKind::developer)
        return fmt::format("Team {}", teamID ? teamID->view() : "?");
    return std::string(label(kind));
}

std::string ProcessKey::text() const
{
    return std::to_string(pid) + "." + std::to_string(version);
}

ESCategory ESEvent::category() const
{
    const ESEventType* row = ESCatalog::shared().find(type);
    return row ? row->category : ESCategory::system;
}

std::optional<std::string> ESEvent::commandLine() const
{
    if (args.empty())
        return std::nullopt;
    // Arguments are joined without quoting, so the text cannot be split back: "sh", "-c", "ls -l"
    // becomes "sh -c ls -l".
    return fmt::format("{}", fmt::join(args, " "));
}

std::optional<std::string_view> ESEvent::field(std::string_view key) const
{
    for (const KV& row : fields) {
        if (row.key == key)
            return std::string_view(row.value);
    }
    return std::nullopt;
}

std::string_view ESEvent::typeTitle() const
{
    const ESEventType* row = ESCatalog::shared().find(type);
    return row ? std::string_view(row->title()) : std::string_view(type);
}

int ESEvent::resultRank() const
{
    if (!success)
        return 0;
    return *success ? 1 : 2;
}

std::string ESEvent::userLabel(const UserResolver& users) const
{
    std::string audit = users.shortName(process->auid);
    std::string effective = users.shortName(process->euid);
    // The dash is compared as text, so it must stay the same string that shortName() gives for an
    // unset id. With both ids unset the label is a single dash.
    if (audit == "\u2014")
        return effective;
    if (audit == effective)
        return audit;
    // Audit user "ana" running as "root" gives "ana → root".
    return audit + " \u2192 " + effective;
}

std::string_view ESEvent::actorName() const
{
    if (type == "exec" && target)
        return target->name();
    return process->name();
}

bool ESEvent::matches(std::string_view query, const UserResolver& users) const
{
    return matches(TextQuery(query), users);
}

bool ESEvent::matches(const TextQuery& query, const UserResolver& users) const
{
    // An empty query finds nothing here, whereas an empty filter text lets every event through.
    // EventFilter::matches therefore tests for empty text before it calls this.
    if (query.empty())
        return false;
    auto found = [&](std::string_view text) { return query.foundIn(text); };
    auto foundOptional = [&](const auto& text) { return text && found(*text); };

    if (found(type) || found(typeTitle()) || found(process->path))
        return true;
    if (target && found(target->path))
        return true;
    if (found(detail))
        return true;
    for (const SharedText& path : paths) {
        if (found(path))
            return true;
    }
    for (const SharedText& arg : args) {
        if (found(arg))
            return true;
    }
    // Only the values are searched. A query equal to a row's key does not find the event by that
    // key.
    for (const KV& row : fields) {
        if (found(row.value))
            return true;
    }
    if (foundOptional(process->signingID) || foundOptional(process->teamID) || foundOptional(username)
        || foundOptional(targetUser) || foundOptional(address))
        return true;
    // Pids match only as a whole: "41" does not find pid 412, though it may still match one of the
    // texts above.
    if (pidEquals(process->pid, query.text()))
        return true;
    if (target && pidEquals(target->pid, query.text()))
        return true;
    // Only the effective user's name is searched, not the audit user's. This is the last test, so
    // its outcome is the answer.
    if (auto user = users.sharedName(process->euid))
        return found(*user);
    return false;
}

std::size_t std::hash<KV>::operator()(const KV& kv) const noexcept
{
    std::size_t seed = 0;
    combine(seed, kv.key);
    combine(seed, kv.value);
    return seed;
}

// Combines every compared field except `pidAsRead`. Processes that differ only there share a hash
// but stay unequal, which a hash table allows. A field left out of operator== must not be added
// here, or equal processes could hash differently.
std::size_t std::hash<ESProcessInfo>::operator()(const ESProcessInfo& p) const noexcept
{
    std::size_t seed = 0;
    combine(seed, p.pid);
    combine(seed, p.pidversion);
    combine(seed, p.ppid);
    combine(seed, p.originalPPID);
    combine(seed, p.parentPID);
    combine(seed, p.parentPIDVersion);
    combine(seed, p.responsiblePID);
    combine(seed, p.groupID);
    combine(seed, p.sessionID);
    combine(seed, p.asid);
    combine(seed, p.ruid);
    combine(seed, p.euid);
    combine(seed, p.auid);
    combine(seed, p.rgid);
    combine(seed, p.egid);
    combine(seed, p.path);
    combine(seed, p.signingID);
    combine(seed, p.teamID);
    combine(seed, p.cdhash);
    combine(seed, p.csFlags);
    combine(seed, p.isPlatform);
    combine(seed, p.isESClient);
    // An absent start time hashes as -1. A real time with that count would merely collide, as
    // equality still tells the two apart.
    combine(seed, p.startTime ? p.startTime->time_since_epoch().count() : std::int64_t{-1});
    combine(seed, p.tty);
    return seed;
}
