#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Resolves uids and gids to names, caching every answer (a miss included) for
// the life of the process. The one object shared between threads: one mutex
// guards both caches and is held across the cache test, the lookup and the
// store, so the same id is never looked up twice.
class UserResolver {
public:
    using NameLookup = std::function<std::optional<std::string>(std::uint32_t)>;
    struct Lookup {
        NameLookup user;
        NameLookup group;
    };

    // The process's resolver. Only `main` and the models reach for it; the
    // decoders, the search, the formatters and the analyses are handed a
    // `const UserResolver&` by their caller.
    static UserResolver& shared();
    // The account database of the platform (on other systems than macOS, a
    // table of macOS's standard accounts, since captures come from a Mac).
    static Lookup platformLookup();

    explicit UserResolver(Lookup lookup);

    // Lookups are const for their callers: the caches they fill are this
    // object's own business, guarded by its mutex.
    std::optional<std::string> name(std::uint32_t uid) const;
    std::optional<std::string> groupName(std::uint32_t gid) const;

    // The same answer without copying the name (null when unknown).
    std::shared_ptr<const std::string> sharedName(std::uint32_t uid) const;

    // "—" for the unset id, else the name or the decimal uid.
    std::string shortName(std::uint32_t uid) const;
    // "unset (-1)", "root (0)" or the bare decimal uid.
    std::string describe(std::uint32_t uid) const;
    // "wheel (0)" or the bare decimal gid.
    std::string describeGroup(std::uint32_t gid) const;

    // Puts a name (or a known miss) in the user cache, replacing what it held.
    void setUserName(std::uint32_t uid, std::optional<std::string> name);
    // Drops the cached answer for the uid, so the next request asks the lookup again.
    void forgetUserName(std::uint32_t uid);

private:
    using Cache = std::unordered_map<std::uint32_t, std::shared_ptr<const std::string>>;
    std::shared_ptr<const std::string> lookup(Cache& cache, const NameLookup& lookup, std::uint32_t id) const;

    Lookup m_lookup;
    mutable std::mutex m_lock;
    mutable Cache m_users;
    mutable Cache m_groups;
    // Changes whenever a cached user name is replaced or dropped; unique
    // across resolvers, so a thread's copy of the names never outlives them.
    std::atomic<std::uint64_t> m_generation;
};

// Runs a re-entrant lookup such as getpwuid_r with a zero-filled buffer of
// `initialSize` bytes, doubling it while the lookup answers ERANGE (a large
// group must not read as unknown), up to `maxSize`. `attempt(buffer)` returns
// 0 and the name, or an error number.
template <class Attempt>
std::optional<std::string> lookupWithGrowingBuffer(
    std::size_t initialSize, std::size_t maxSize, Attempt attempt)
{
    for (std::size_t size = initialSize; size <= maxSize; size *= 2) {
        std::vector<char> buffer(size, '\0');
        std::optional<std::string> found;
        const int error = attempt(buffer, found);
        if (error == ERANGE)
            continue;
        return error == 0 ? found : std::nullopt;
    }
    return std::nullopt;
}
