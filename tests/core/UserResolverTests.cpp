/*
 * Checks how user and group ids become names, through a resolver given one lookup function for
 * each kind and through the helper that retries a lookup with a larger buffer. Most tests put a
 * small account table behind the resolver and count the calls that reach it, which tells a cached
 * answer from a fresh one. Names can also be put in or forgotten by hand, and such a change must
 * reach threads that have already read the old name.
 */
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

namespace {

// A resolver over a small fixed account table that counts its lookups.
struct CountingResolver {
    std::map<std::uint32_t, std::string> users{{0, "root"}, {501, "alice"}};
    std::map<std::uint32_t, std::string> groups{{0, "wheel"}, {20, "staff"}};
    // Atomic because the concurrent test may run lookups for different ids on several threads at
    // once. The maps need no lock as long as a test fills them before its threads start, since a
    // lookup only reads them.
    std::atomic<int> userLookups{0};
    std::atomic<int> groupLookups{0};
    // Both functions hold `this`, so the struct must stay where it was made; its atomic members
    // already rule out copying and moving. The resolver is declared last and so is destroyed
    // first, before the tables its functions read.
    UserResolver resolver{{
        [this](std::uint32_t uid) -> std::optional<std::string> {
            ++userLookups;
            auto it = users.find(uid);
            return it == users.end() ? std::nullopt : std::optional(it->second);
        },
        [this](std::uint32_t gid) -> std::optional<std::string> {
            ++groupLookups;
            auto it = groups.find(gid);
            return it == groups.end() ? std::nullopt : std::optional(it->second);
        },
    }};
};

TEST(UserResolver, NamesAndDescriptions)
{
    CountingResolver r;
    EXPECT_EQ(r.resolver.name(0), "root");
    EXPECT_EQ(r.resolver.shortName(501), "alice");
    EXPECT_EQ(r.resolver.describe(0), "root (0)");
    EXPECT_EQ(r.resolver.describe(777), "777");
    EXPECT_EQ(r.resolver.shortName(777), "777");
    EXPECT_EQ(r.resolver.groupName(20), "staff");
    EXPECT_EQ(r.resolver.describeGroup(0), "wheel (0)");
    EXPECT_EQ(r.resolver.describeGroup(99), "99");
}

// A miss is kept like a hit: three different calls for 777 cost one lookup between them. The two
// calls for 0 add one more, which makes 2. Groups are counted apart and follow the same rule.
TEST(UserResolver, CachesHitsAndMisses)
{
    CountingResolver r;
    EXPECT_EQ(r.resolver.name(777), std::nullopt);
    EXPECT_EQ(r.resolver.describe(777), "777");
    EXPECT_EQ(r.resolver.shortName(777), "777");
    EXPECT_EQ(r.userLookups, 1);
    r.resolver.name(0);
    r.resolver.name(0);
    EXPECT_EQ(r.userLookups, 2);
    r.resolver.groupName(99);
    r.resolver.describeGroup(99);
    EXPECT_EQ(r.groupLookups, 1);
}

TEST(UserResolver, UnsetUserIsNeverLookedUp)
{
    CountingResolver r;
    // The table does hold a name for this id, so a resolver that asked would give itself away by
    // the name as well as by the count.
    r.users[kUnsetID] = "should-not-be-used";
    EXPECT_EQ(r.resolver.name(kUnsetID), std::nullopt);
    EXPECT_EQ(r.resolver.shortName(kUnsetID), "\u2014");
    EXPECT_EQ(r.resolver.describe(kUnsetID), "unset (-1)");
    EXPECT_EQ(r.userLookups, 0);
}

// For groups the same id is an ordinary number: it is looked up, and without a name it prints as
// unsigned decimal, not as "unset (-1)".
TEST(UserResolver, UnsetGroupIsLookedUpLikeAnyOther)
{
    CountingResolver r;
    EXPECT_EQ(r.resolver.describeGroup(kUnsetID), "4294967295");
    EXPECT_EQ(r.groupLookups, 1);
    r.groups[kUnsetID] = "nogroup";
    // A second resolver is needed because the first has already cached that this group has no
    // name.
    CountingResolver known;
    known.groups[kUnsetID] = "nogroup";
    EXPECT_EQ(known.resolver.describeGroup(kUnsetID), "nogroup (4294967295)");
}

// A name put in by hand wins over a cached miss (600) and over the table itself: 0 is set to no
// name and stays nameless although the table says "root". The one lookup counted is the first call
// for 600.
TEST(UserResolver, PutNamesReplaceCachedAnswers)
{
    CountingResolver r;
    EXPECT_EQ(r.resolver.name(600), std::nullopt);
    r.resolver.setUserName(600, std::string("sampleuser"));
    EXPECT_EQ(r.resolver.name(600), "sampleuser");
    r.resolver.setUserName(0, std::nullopt);
    EXPECT_EQ(r.resolver.name(0), std::nullopt);
    EXPECT_EQ(r.userLookups, 1);
}

// Forgetting is not the same as setting no name. It drops the cached entry, so the next call asks
// the table again and "alice" returns at the cost of one lookup.
TEST(UserResolver, ForgottenNamesAreLookedUpAgain)
{
    CountingResolver r;
    r.resolver.setUserName(501, std::string("wrenfold"));
    EXPECT_EQ(r.resolver.name(501), "wrenfold");
    EXPECT_EQ(r.userLookups, 0);
    r.resolver.forgetUserName(501);
    EXPECT_EQ(r.resolver.name(501), "alice");
    EXPECT_EQ(r.userLookups, 1);
    r.resolver.forgetUserName(9999); // nothing cached: no effect
    EXPECT_EQ(r.resolver.name(501), "alice");
    EXPECT_EQ(r.userLookups, 1);
}

// The two promises fix the order: the worker reads the old name, this thread replaces it, and only
// then does the worker read again. Without them the worker could make its first read after the
// change, and a stale copy would go untested. `before` and `after` are plain variables, read here
// only after the join.
TEST(UserResolver, AnotherThreadSeesReplacedNames)
{
    CountingResolver r;
    std::promise<void> replaced;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::promise<void> looked;
    std::thread worker([&] {
        before = r.resolver.name(501); // now in this thread's copies
        looked.set_value();
        replaced.get_future().wait();
        after = r.resolver.name(501);
    });
    looked.get_future().wait();
    r.resolver.setUserName(501, std::string("wrenfold"));
    replaced.set_value();
    worker.join();
    EXPECT_EQ(before, "alice");
    EXPECT_EQ(after, "wrenfold");

    // A resolver made later never answers from an earlier one's copies.
    CountingResolver other;
    // Changed before the first call, since a name once looked up would be answered from the cache.
    other.users[501] = "bob";
    EXPECT_EQ(other.resolver.name(501), "bob");
}

// Eight threads ask for ids 0 to 9 a hundred times each, 8000 calls of each kind, yet each id may
// reach the table once. Only id 0 is in either table, so this mostly tests that misses are shared.
TEST(UserResolver, ConcurrentLookupsOfOneIdLookUpOnce)
{
    CountingResolver r;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                r.resolver.name(static_cast<std::uint32_t>(i % 10));
                r.resolver.groupName(static_cast<std::uint32_t>(i % 10));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(r.userLookups, 10);
    EXPECT_EQ(r.groupLookups, 10);
}

TEST(UserResolver, PlatformLookupNamesMacAccounts)
{
    // Ids are unsigned 32-bit numbers, so the Mac's nobody (-2) appears as 4294967294 and nogroup
    // (-1) as 4294967295.
    UserResolver resolver(UserResolver::platformLookup());
    const std::pair<std::uint32_t, std::string_view> users[] = {
        {0, "root"},
        {1, "daemon"},
        {70, "_www"},
        {75, "_sshd"},
        {88, "_windowserver"},
        {241, "_distnote"},
        {4294967294u, "nobody"},
    };
    for (auto [uid, name] : users)
        EXPECT_EQ(resolver.name(uid), name) << uid;
    EXPECT_EQ(resolver.name(501), std::nullopt); // the Mac's own users are not known here

    const std::pair<std::uint32_t, std::string_view> groups[] = {
        {0, "wheel"},
        {12, "everyone"},
        {20, "staff"},
        {80, "admin"},
        {4294967295u, "nogroup"},
    };
    for (auto [gid, name] : groups)
        EXPECT_EQ(resolver.groupName(gid), name) << gid;
}

TEST(GrowingBuffer, RetriesOnERANGEUntilTheEntryFits)
{
    std::vector<std::size_t> sizes;
    auto found = lookupWithGrowingBuffer(
        1024, 1 << 20, [&](std::vector<char>& buffer, std::optional<std::string>& out) {
            sizes.push_back(buffer.size());
            // 1024, 2048 and 4096 are too small, so the buffer doubles after each ERANGE until
            // 8192 holds the entry.
            if (buffer.size() < 5000)
                return ERANGE;
            out = "biggroup";
            return 0;
        });
    EXPECT_EQ(found, "biggroup");
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 2048, 4096, 8192}));
}

// The limit itself is still tried: 1024, 2048 and 4096 make three calls, and then the answer is no
// entry. Any error other than ERANGE also gives no entry, even when the callback has already
// filled `out`, because the return code decides.
TEST(GrowingBuffer, GivesUpAtTheLimitAndOnOtherErrors)
{
    int calls = 0;
    auto tooBig = lookupWithGrowingBuffer(1024, 4096, [&](std::vector<char>&, std::optional<std::string>&) {
        ++calls;
        return ERANGE;
    });
    EXPECT_EQ(tooBig, std::nullopt);
    EXPECT_EQ(calls, 3);
    auto failed
        = lookupWithGrowingBuffer(1024, 4096, [](std::vector<char>&, std::optional<std::string>& out) {
              out = "ignored";
              return EIO;
          });
    EXPECT_EQ(failed, std::nullopt);
}

} // namespace
