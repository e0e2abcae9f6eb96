/*
 * Answers user name requests in up to three steps: sharedName tries the calling thread's own
 * copies, then the mutex-guarded cache in lookup, which asks the account functions last. Group
 * requests go straight to lookup. A generation number ties the first two steps together: replacing
 * or dropping a user name stores a new one, and a thread that sees it discards its copies on its
 * next request.
 */
#include "ES/UserResolver.h"

#include "Model/ESEvent.h"
#include "Platform/MacAccounts.h"

#include <fmt/format.h>

#if defined(__APPLE__)
#include <grp.h>
#include <pwd.h>
#endif

UserResolver& UserResolver::shared()
{
    static UserResolver resolver(platformLookup());
    return resolver;
}

UserResolver::Lookup UserResolver::platformLookup()
{
#if defined(__APPLE__)
    auto userLookup = [](std::uint32_t uid) {
        // Tries 1024, 2048 and so on up to 1 MiB, 11 sizes at most. The name is copied out because
        // pw_name points into the buffer, which is freed after each attempt.
        return lookupWithGrowingBuffer(
            1024, 1 << 20, [uid](std::vector<char>& buffer, std::optional<std::string>& out) {
                passwd entry{};
                passwd* result = nullptr;
                const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
                // An id without an account gives error 0 and a null result, so `out` stays empty
                // and reads as unknown.
                if (error == 0 && result && result->pw_name)
                    out = std::string(result->pw_name);
                return error;
            });
    };
    auto groupLookup = [](std::uint32_t gid) {
        return lookupWithGrowingBuffer(
            4096, 1 << 22, [gid](std::vector<char>& buffer, std::optional<std::string>& out) {
                struct group entry { };
                struct group* result = nullptr;
                const int error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result);
                if (error == 0 && result && result->gr_name)
                    out = std::string(result->gr_name);
                return error;
            });
    };
    return {userLookup, groupLookup};
#else
    auto user = [](std::uint32_t uid) -> std::optional<std::string> {
        if (auto found = MacAccounts::userName(uid))
            return std::string(*found);
        return std::nullopt;
    };
    auto group = [](std::uint32_t gid) -> std::optional<std::string> {
        if (auto found = MacAccounts::groupName(gid))
            return std::string(*found);
        return std::nullopt;
    };
    return {user, group};
#endif
}

namespace {

std::uint64_t nextGeneration()
{
    // Counting starts at 1, so no resolver matches the 0 of a fresh ThreadNames. Relaxed order is
    // enough for distinct values.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

UserResolver::UserResolver(Lookup lookup)
    : m_lookup(std::move(lookup))
    , m_generation(nextGeneration())
{ }

std::shared_ptr<const std::string> UserResolver::lookup(
    Cache& cache, const NameLookup& lookup, std::uint32_t id) const
{
    // Held while the lookup function runs, so that function must not call back into this resolver:
    // the mutex is not recursive.
    std::lock_guard guard(m_lock);
    if (auto it = cache.find(id); it != cache.end())
        return it->second;
    std::shared_ptr<const std::string> name;
    if (lookup) {
        if (auto found = lookup(id))
            name = std::make_shared<const std::string>(std::move(*found));
    }
    // A null name is stored too, so a miss, or an empty lookup function, is remembered like a
    // name.
    cache.emplace(id, name);
    return name;
}

std::shared_ptr<const std::string> UserResolver::sharedName(std::uint32_t uid) const
{
    if (uid == kUnsetID) // never looked up, never cached
        return nullptr;
    // A text search over a million events asks every worker for the same few
    // names. Each thread keeps its own copies, so those requests touch neither
    // the shared lock nor a shared reference count: contended, they cost more
    // than the search itself (8 workers were slower than 1).
    struct ThreadNames {
        std::uint64_t generation = 0;
        std::unordered_map<std::uint32_t, std::shared_ptr<const std::string>> names;
    };
    // One per thread, not per resolver: a thread that switches resolvers finds another generation
    // and starts afresh.
    thread_local ThreadNames local;
    // Read before the shared lookup. If a name changes in between, the copy is filed under the old
    // generation and dropped on the next call.
    const std::uint64_t generation = m_generation.load(std::memory_order_acquire);
    if (local.generation != generation) {
        local.names.clear();
        local.generation = generation;
    }
    if (auto it = local.names.find(uid); it != local.names.end())
        return it->second;
    auto shared = lookup(m_users, m_lookup.user, uid);
    // A new string rather than the shared pointer, so later requests count references on this
    // thread's own object.
    auto copy = shared ? std::make_shared<const std::string>(*shared) : nullptr;
    local.names.emplace(uid, copy);
    return copy;
}

std::optional<std::string> UserResolver::name(std::uint32_t uid) const
{
    if (auto found = sharedName(uid))
        return *found;
    return std::nullopt;
}

std::optional<std::string> UserResolver::groupName(std::uint32_t gid) const
{
    if (auto found = lookup(m_groups, m_lookup.group, gid))
        return *found;
    return std::nullopt;
}

std::string UserResolver::shortName(std::uint32_t uid) const
{
    // Tested here because sharedName returns null for both an unset and an unknown uid.
    if (uid == kUnsetID)
        return "\u2014";
    if (auto found = sharedName(uid))
        return *found;
    return std::to_string(uid);
}

std::string UserResolver::describe(std::uint32_t uid) const
{
    if (uid == kUnsetID)
        return "unset (-1)";
    if (auto found = sharedName(uid))
        return fmt::format("{} ({})", *found, uid);
    return std::to_string(uid);
}

std::string UserResolver::describeGroup(std::uint32_t gid) const
{
    if (auto found = lookup(m_groups, m_lookup.group, gid))
        return fmt::format("{} ({})", *found, gid);
    return std::to_string(gid);
}

void UserResolver::setUserName(std::uint32_t uid, std::optional<std::string> name)
{
    auto entry = name ? std::make_shared<const std::string>(std::move(*name)) : nullptr;
    std::lock_guard guard(m_lock);
    m_users.insert_or_assign(uid, std::move(entry));
    // Stored under the lock, so a thread that sees the new generation waits in lookup and cannot
    // file the old name under it.
    m_generation.store(nextGeneration(), std::memory_order_release);
}

void UserResolver::forgetUserName(std::uint32_t uid)
{
    std::lock_guard guard(m_lock);
    // Thread copies of other uids go as well, but they refill from m_users without a new account
    // lookup.
    m_users.erase(uid);
    m_generation.store(nextGeneration(), std::memory_order_release);
}
