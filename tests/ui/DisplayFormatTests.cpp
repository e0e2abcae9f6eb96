#include "Style/DisplayFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <string>

namespace {

struct IntegerCase {
    std::string_view name;
    std::int64_t value;
    const char* want;
};

const IntegerCase kIntegers[] = {
    {"zero", 0, "0"},
    {"below_a_thousand", 999, "999"},
    {"a_thousand", 1000, "1,000"},
    {"badge", 12345, "12,345"},
    {"millions", 1234567, "1,234,567"},
    {"negative", -4200, "-4,200"},
};

class DisplayFormatInteger : public ::testing::TestWithParam<IntegerCase> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

TEST_P(DisplayFormatInteger, GroupsDigitsAsTheLocaleDoes)
{
    EXPECT_EQ(DisplayFormat::integer(GetParam().value).toStdString(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(EnUS, DisplayFormatInteger, ::testing::ValuesIn(kIntegers),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(DisplayFormat, AbbreviatedDateTimeInTheLocalesOwnOrder)
{
    using namespace std::chrono;
    const TimePoint time = sys_days{2026y / September / 27} + 14h + 5min + 9s;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DisplayFormat::abbreviatedDateTime(time).toStdString(), "Sep 27, 2026, 2:05 PM");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DisplayFormat::abbreviatedDateTime(time).toStdString(), "27. Sept. 2026, 14:05");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
