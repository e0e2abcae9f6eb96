#include "Support/FlatIdMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

// Key sets that stress the probing: dense runs (pids with small versions),
// keys that differ only in their top half, keys with every bit set, and
// enough of each to grow the map several times past its first capacity.
struct KeySet {
    const char* name;
    std::vector<std::uint64_t> keys;
};

std::vector<KeySet> keySets()
{
    std::vector<KeySet> sets;
    KeySet dense{"DenseRuns", {}};
    for (std::uint64_t pid = 1; pid <= 3000; ++pid) {
        for (std::uint64_t version = 0; version < 3; ++version)
            dense.keys.push_back(pid << 32 | version);
    }
    sets.push_back(dense);
    KeySet high{"TopHalfOnly", {}};
    for (std::uint64_t i = 0; i < 5000; ++i)
        high.keys.push_back(i << 32);
    sets.push_back(high);
    KeySet extremes{"ExtremesAndZero", {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, 0xFFFFFFFFu, 1}};
    sets.push_back(extremes);
    return sets;
}

TEST(FlatIdMap, FindsWhatWasInsertedAcrossGrowth)
{
    for (const KeySet& set : keySets()) {
        SCOPED_TRACE(set.name);
        FlatIdMap map(4);
        std::map<std::uint64_t, std::int64_t> want;
        for (std::size_t i = 0; i < set.keys.size(); ++i) {
            const auto id = static_cast<std::int64_t>(i);
            auto [stored, inserted] = map.insert(set.keys[i], id);
            EXPECT_TRUE(inserted);
            EXPECT_EQ(stored, id);
            want.emplace(set.keys[i], id);
        }
        EXPECT_EQ(map.size(), want.size());
        for (const auto& [key, id] : want) {
            EXPECT_EQ(map.find(key), id);
            // A second insert keeps the first id and hands it out writable.
            auto [stored, inserted] = map.insert(key, id + 1000000);
            EXPECT_FALSE(inserted);
            EXPECT_EQ(stored, id);
            stored = id + 7;
            EXPECT_EQ(map.find(key), id + 7);
        }
        EXPECT_EQ(map.size(), want.size());
        // Keys never inserted are absent, wherever they fall.
        for (std::uint64_t k = 0; k < 2000; ++k) {
            const std::uint64_t probe = k * 0x9E3779B97F4A7C15ull + 12345;
            if (!want.contains(probe)) {
                EXPECT_EQ(map.find(probe), FlatIdMap::kAbsent);
            }
        }
    }
}

} // namespace
