#include "Model/RowOrder.h"
#include "Support/ParallelSort.h"
#include "Support/SplitMix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_view_literals;

// An item with a key that many items share and its place in the input, so a
// result shows both the order and whether ties kept their input order.
struct Item {
    std::uint32_t key = 0;
    std::uint32_t place = 0;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(std::size_t count, std::uint32_t distinct, std::uint64_t seed)
{
    SplitMix64 random{seed};
    std::vector<Item> result(count);
    for (std::size_t i = 0; i < count; ++i)
        result[i] = {static_cast<std::uint32_t>(random.below(distinct)), static_cast<std::uint32_t>(i)};
    return result;
}

struct SortCase {
    std::string_view name;
    std::size_t count;
    std::uint32_t distinct; // keys drawn from this many values
    std::size_t run; // items a sorted run
};

// Run lengths that leave a short last run, an odd number of runs (a pair
// without a partner in some rounds), one run, and no merge at all.
const SortCase kSortCases[] = {
    {"Empty", 0, 1, 4},
    {"One", 1, 1, 4},
    {"AllTied", 1000, 1, 7},
    {"FewKeysOddRuns", 1000, 3, 7},
    {"ManyKeysShortRuns", 5000, 1000, 3},
    {"RunLongerThanInput", 100, 10, 1000},
    {"ExactPowerOfTwoRuns", 4096, 17, 256},
    {"RunOfOne", 257, 5, 1},
};

void PrintTo(const SortCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParallelStableSort : public ::testing::TestWithParam<SortCase> { };

TEST_P(ParallelStableSort, EqualsStdStableSortForAnyWorkers)
{
    const SortCase& c = GetParam();
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    std::vector<Item> want = items(c.count, c.distinct, 7);
    std::stable_sort(want.begin(), want.end(), byKey);
    for (unsigned workers : {1u, 3u, 8u}) {
        std::vector<Item> got = items(c.count, c.distinct, 7);
        ASSERT_TRUE(ParallelSort::stableSort(got, byKey, workers, nullptr, c.run));
        EXPECT_EQ(got, want) << "workers " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelStableSort, ::testing::ValuesIn(kSortCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParallelStableSortCancel, ACancelledSortSaysSoAndKeepsEveryItem)
{
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    std::atomic<bool> cancelled{true};
    std::vector<Item> got = items(1000, 10, 3);
    EXPECT_FALSE(ParallelSort::stableSort(got, byKey, 4, &cancelled, 16));
    std::sort(got.begin(), got.end(), [](const Item& a, const Item& b) { return a.place < b.place; });
    EXPECT_EQ(got, items(1000, 10, 3));

    // A cancel seen between rounds: the comparator sets it during the runs.
    // 500 items make five rounds (the runs are sorted in the spare), 1000 six.
    for (std::size_t count : {500u, 1000u}) {
        std::atomic<bool> later{false};
        std::vector<Item> half = items(count, 10, 3);
        const auto cancelling = [&](const Item& a, const Item& b) {
            later = true;
            return a.key < b.key;
        };
        EXPECT_FALSE(ParallelSort::stableSort(half, cancelling, 1, &later, 16));
        std::sort(half.begin(), half.end(), [](const Item& a, const Item& b) { return a.place < b.place; });
        EXPECT_EQ(half, items(count, 10, 3)) << count;
    }
}

struct RankCase {
    std::string_view name;
    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> want;
};

// Byte order: unsigned bytes, a text before its continuations, NUL a byte
// like any other; equal texts share a rank and the ranks leave no gap.
const RankCase kRankCases[] = {
    {"Nothing", {}, {}},
    {"EmptyTextFirst", {"b"sv, ""sv, "a"sv, ""sv}, {2, 0, 1, 0}},
    {"CaseIsBytes", {"a"sv, "B"sv, "A"sv, "b"sv}, {2, 1, 0, 3}},
    {"PrefixBeforeContinuations", {"ab"sv, "a"sv, "a\0"sv, "abc"sv}, {2, 0, 1, 3}},
    {"EmbeddedNulsCount", {"x\0b"sv, "x\0a"sv, "x"sv, "x\0a"sv}, {2, 1, 0, 1}},
    {"HighBytesAfterAscii", {"\xC3\xA9"sv, "z"sv, "\xFF"sv, "\x7F"sv}, {2, 0, 3, 1}},
    {"AllEqual", {"same"sv, "same"sv, "same"sv}, {0, 0, 0}},
};

void PrintTo(const RankCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextRanks : public ::testing::TestWithParam<RankCase> { };

TEST_P(TextRanks, RankInByteOrder)
{
    const RankCase& c = GetParam();
    for (unsigned workers : {1u, 4u}) {
        std::vector<std::uint64_t> ranks(c.texts.size(), 99);
        ASSERT_TRUE(textRanks(c.texts, ranks, workers));
        EXPECT_EQ(ranks, c.want) << "workers " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextRanks, ::testing::ValuesIn(kRankCases),
    [](const auto& info) { return std::string(info.param.name); });

// Enough texts for many chunks and every hash part, drawn from a few
// thousand with shared prefixes: the ranks are those of an ordered map.
TEST(TextRanksLarge, AgreeWithAnOrderedMapForAnyWorkers)
{
    SplitMix64 random{11};
    std::vector<std::string> pool;
    for (int i = 0; i < 3000; ++i) {
        std::string text = "/Users/alice/Library/" + std::to_string(random.below(100000));
        if (i % 7 == 0)
            text += '\0';
        if (i % 11 == 0)
            text += "\xE2\x80\x94";
        pool.push_back(text);
    }
    pool.emplace_back();
    std::vector<std::string_view> texts;
    for (int i = 0; i < 200000; ++i)
        texts.emplace_back(pool[random.below(pool.size())]);
    std::map<std::string_view, std::uint64_t> order;
    for (std::string_view text : texts)
        order.emplace(text, 0);
    std::uint64_t rank = 0;
    for (auto& [text, value] : order)
        value = rank++;
    std::vector<std::uint64_t> want;
    for (std::string_view text : texts)
        want.push_back(order.at(text));

    for (unsigned workers : {1u, 8u}) {
        std::vector<std::uint64_t> ranks(texts.size());
        ASSERT_TRUE(textRanks(texts, ranks, workers));
        EXPECT_EQ(ranks, want) << "workers " << workers;
    }
    std::atomic<bool> cancelled{true};
    std::vector<std::uint64_t> ranks(texts.size());
    EXPECT_FALSE(textRanks(texts, ranks, 4, &cancelled));
}

struct KeysCase {
    std::string_view name;
    std::vector<KeyColumn> columns;
    std::vector<std::uint32_t> want;
};

constexpr std::uint64_t kTop = ~std::uint64_t{0};
constexpr std::uint64_t kBit39 = std::uint64_t{1} << 39;

const KeysCase kKeysCases[] = {
    {"NoColumnsIsThePositions", {}, {0, 1, 2}},
    {"OneColumnStable", {{2, 1, 2, 1}}, {1, 3, 0, 2}},
    {"LaterColumnBreaksTies", {{1, 0, 1, 0}, {5, 9, 4, 9}}, {1, 3, 2, 0}},
    {"ComplementedIsDescending", {{~std::uint64_t{3}, ~std::uint64_t{7}, ~std::uint64_t{3}}}, {1, 0, 2}},
    {"ConstantColumnIgnored", {{8, 8, 8}, {3, 1, 2}}, {1, 2, 0}},
    // Two full-width columns cannot share a word: the second is compared on ties.
    {"WideColumnsCompareOnTies", {{kTop, 0, kTop, 0}, {1, kTop, 0, 2}}, {3, 1, 2, 0}},
    // A rising and a falling column are renumbered to fit beside a 40-bit one.
    {"RisingColumnRenumbered", {{kBit39, 0, kBit39, 0, 0}, {10, 1u << 30, kTop - 5, kTop - 5, kTop}},
        {1, 3, 4, 0, 2}},
    {"FallingColumnRenumbered", {{0, kBit39, 0, kBit39}, {kTop, kTop, 7, 0}}, {2, 0, 3, 1}},
    {"RisingBesideFullWidth", {{kTop, 0, kTop, 0, 0}, {10, 1u << 30, kTop - 5, kTop - 5, kTop}},
        {1, 3, 4, 0, 2}},
    {"WideThenNarrowThenWide", {{kTop, 1, kTop, 1}, {0, 1, 0, 0}, {3, kTop, 2, 0}}, {3, 1, 2, 0}},
};

void PrintTo(const KeysCase& c, std::ostream* out)
{
    *out << c.name;
}

class OrderByKeys : public ::testing::TestWithParam<KeysCase> { };

TEST_P(OrderByKeys, OrdersByEachColumnInTurn)
{
    const KeysCase& c = GetParam();
    for (unsigned workers : {1u, 4u}) {
        const auto got = orderByKeys(c.columns, c.want.size(), workers);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.want) << "workers " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OrderByKeys, ::testing::ValuesIn(kKeysCases),
    [](const auto& info) { return std::string(info.param.name); });

// Many rows with three columns too wide to pack until the one rising along
// the positions is renumbered: the order is std::stable_sort's on the tuples.
TEST(OrderByKeysLarge, AgreesWithAStableSortOfTheTuples)
{
    SplitMix64 random{5};
    const std::size_t count = 150000;
    std::vector<KeyColumn> columns(3, KeyColumn(count));
    for (std::size_t i = 0; i < count; ++i) {
        columns[0][i] = random.below(40) << 40;
        columns[1][i] = (i / 3) << 30; // rising, 47 bits wide
        columns[2][i] = random.below(3);
    }
    std::vector<std::uint32_t> want(count);
    for (std::uint32_t i = 0; i < count; ++i)
        want[i] = i;
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tie(columns[0][a], columns[1][a], columns[2][a])
            < std::tie(columns[0][b], columns[1][b], columns[2][b]);
    });
    for (unsigned workers : {1u, 8u}) {
        const auto got = orderByKeys(columns, count, workers);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, want) << "workers " << workers;
    }
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(orderByKeys(columns, count, 4, &cancelled).has_value());
}

} // namespace
