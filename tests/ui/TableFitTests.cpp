#include "Components/TableFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TableFit::ColumnWidth;

// Name 190 (min 150), a fixed 60, Tactic 130 (min 100): 380 ideal, 310 least
// with the last column at 100.
const std::vector<ColumnWidth> kWidths = {{190, 150}, {60}, {130, 100}};

struct WidthCase {
    std::string_view name;
    int available;
    std::vector<int> want;
};

const WidthCase kCases[] = {
    {"RoomForEveryIdeal", 1000, {190, 60, 130}},
    {"ExactlyTheIdeals", 480, {190, 60, 130}},
    // Half of the 70 pixels between minimums and ideals: each column gets half of its own difference.
    {"HalfWay", 445, {170, 60, 115}},
    {"ExactlyTheMinimums", 410, {150, 60, 100}},
    {"NarrowerThanTheMinimums", 200, {150, 60, 100}},
};

class ColumnWidths : public ::testing::TestWithParam<WidthCase> { };

TEST_P(ColumnWidths, FlexibleColumnsGiveWayBetweenTheirMinimumAndIdeal)
{
    const WidthCase& c = GetParam();
    EXPECT_EQ(TableFit::columnWidths(kWidths, c.available, 100), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, ColumnWidths, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColumnWidths, FixedColumnsAloneKeepTheirWidths)
{
    EXPECT_EQ(TableFit::columnWidths({{60}, {55}}, 10, 320), (std::vector<int>{60, 55}));
    EXPECT_TRUE(TableFit::columnWidths({}, 500, 100).empty());
}

} // namespace
