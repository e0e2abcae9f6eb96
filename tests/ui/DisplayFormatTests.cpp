/*
 * Checks the text that DisplayFormat makes from integers, byte counts, times and durations. Tables
 * of cases feed parameterised tests, and each case's name becomes part of the test's name. The
 * number and time formatters read QLocale's default at the moment of the call, so the tests set it
 * before formatting, or rely on en_US being in place when they start. The pattern functions take
 * their locale as an argument, and the duration tests set none.
 */
#include "Style/DisplayFormat.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <cstring>
#include <limits>
#include <string>

namespace {

// GoogleTest builds the test's name from name, so it has to be unique within the table and hold
// only letters, digits and underscores. The same goes for the other case tables.
struct IntegerCase {
    std::string_view name;
    std::int64_t value;
    const char* grouped;
    const char* plain;
};

// Covers both sides of the first separator, 999 and 1,000, and negative values, where the minus
// sign stays in front and isn't counted as a digit.
const IntegerCase kIntegers[] = {
    {"zero", 0, "0", "0"},
    {"below_a_thousand", 999, "999", "999"},
    {"a_thousand", 1000, "1,000", "1000"},
    {"badge", 12345, "12,345", "12345"},
    {"millions", 1234567, "1,234,567", "1234567"},
    {"negative", -4200, "-4,200", "-4200"},
    {"negative_millions", -1234567, "-1,234,567", "-1234567"},
};

// UiTest is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would add a second testing::Test base.
class DisplayFormatInteger : public UiTest, public ::testing::WithParamInterface<IntegerCase> { };

TEST_P(DisplayFormatInteger, GroupsDigitsAsTheLocaleDoesAndPlainNeverGroups)
{
    EXPECT_EQ(DisplayFormat::integer(GetParam().value).toStdString(), GetParam().grouped);
    EXPECT_EQ(DisplayFormat::plainInteger(GetParam().value).toStdString(), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(EnUS, DisplayFormatInteger, ::testing::ValuesIn(kIntegers),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

struct FileBytesCase {
    std::string_view name;
    std::int64_t bytes;
    const char* enUS;
    const char* deDE;
};

// The expected precision grows with the unit: no decimals for KB, at most one for MB, at most two
// from GB up, with trailing zeros dropped. So 1500 gives "2 KB", 5123456 gives "5.1 MB" and
// 1200000000 gives "1.2 GB". Zero and negative counts both read "Zero KB". The German column
// differs only in its decimal comma; the words and units stay the same.
const FileBytesCase kFileBytes[] = {
    {"zero", 0, "Zero KB", "Zero KB"},
    {"negative", -5, "Zero KB", "Zero KB"},
    {"one", 1, "1 byte", "1 byte"},
    {"bytes", 999, "999 bytes", "999 bytes"},
    {"kilobyte", 1000, "1 KB", "1 KB"},
    {"kilobytes_round", 1500, "2 KB", "2 KB"},
    // Rounds up into the next unit rather than showing "1000 KB".
    {"almost_a_megabyte", 999600, "1 MB", "1 MB"},
    {"megabytes", 5123456, "5.1 MB", "5,1 MB"},
    {"whole_megabytes", 7000000, "7 MB", "7 MB"},
    {"gigabytes", 1234567890, "1.23 GB", "1,23 GB"},
    {"gigabyte_trailing_zero", 1200000000, "1.2 GB", "1,2 GB"},
    {"terabytes", 4500000000000, "4.5 TB", "4,5 TB"},
    {"largest", std::numeric_limits<std::int64_t>::max(), "9.22 EB", "9,22 EB"},
};

class DisplayFormatFileBytes : public UiTest, public ::testing::WithParamInterface<FileBytesCase> { };

TEST_P(DisplayFormatFileBytes, UsesDecimalUnitsWithTheLocalesSeparator)
{
    EXPECT_EQ(DisplayFormat::fileBytes(GetParam().bytes).toStdString(), GetParam().enUS);
    // Switches the locale between two calls with the same value, so a separator remembered from
    // the first call would fail the second check.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DisplayFormat::fileBytes(GetParam().bytes).toStdString(), GetParam().deDE);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayFormatFileBytes, ::testing::ValuesIn(kFileBytes),
    [](const ::testing::TestParamInfo<FileBytesCase>& info) { return std::string(info.param.name); });

class DisplayFormatLocale : public UiTest { };

// The default locale is told to omit separators here, yet integer() still has to group. It
// therefore can't simply use the default locale's number options as they are.
TEST_F(DisplayFormatLocale, GroupingHoldsWhereTheDefaultLocaleOmitsIt)
{
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    EXPECT_EQ(DisplayFormat::integer(12345), QStringLiteral("12,345"));
}

// format points to the function under test, so one table can cover several formatters in several
// locales.
struct DateTimeCase {
    std::string_view name;
    QLocale::Language language;
    QLocale::Country country;
    QString (*format)(TimePoint);
    const char* want;
};

// 2026-09-27 14:05:09 UTC, shown under TZ=UTC.
const DateTimeCase kDateTimes[] = {
    {"abbreviated_date_time", QLocale::English, QLocale::UnitedStates, DisplayFormat::abbreviatedDateTime,
        "Sep 27, 2026, 2:05 PM"},
    {"standard_time", QLocale::English, QLocale::UnitedStates, DisplayFormat::standardTime, "2:05:09 PM"},
    {"shortened_time", QLocale::English, QLocale::UnitedStates, DisplayFormat::shortenedTime, "2:05 PM"},
    {"abbreviated_date_standard_time", QLocale::English, QLocale::UnitedStates,
        DisplayFormat::abbreviatedDateStandardTime, "Sep 27, 2026, 2:05:09 PM"},
    {"german_order", QLocale::German, QLocale::Germany, DisplayFormat::abbreviatedDateTime,
        "27. Sept. 2026, 14:05"},
    {"german_standard_time", QLocale::German, QLocale::Germany, DisplayFormat::standardTime, "14:05:09"},
    {"abbreviated_day_time", QLocale::English, QLocale::UnitedStates, DisplayFormat::abbreviatedDayTime,
        "Sep 27, 2:05 PM"},
    {"abbreviated_day_standard_time", QLocale::English, QLocale::UnitedStates,
        DisplayFormat::abbreviatedDayStandardTime, "Sep 27, 2:05:09 PM"},
    {"german_abbreviated_day_time", QLocale::German, QLocale::Germany, DisplayFormat::abbreviatedDayTime,
        "27. Sept., 14:05"},
};

class DisplayFormatDateTime : public UiTest, public ::testing::WithParamInterface<DateTimeCase> { };

TEST_P(DisplayFormatDateTime, InTheLocalesOwnOrder)
{
    using namespace std::chrono;
    // sys_days counts from midnight UTC, so the expected clock times hold only while the local
    // zone is UTC.
    const TimePoint time = sys_days{2026y / September / 27} + 14h + 5min + 9s;
    QLocale::setDefault(QLocale(GetParam().language, GetParam().country));
    // The comparison is byte by byte on UTF-8 text, so even a different kind of space before "PM"
    // would fail.
    EXPECT_EQ(GetParam().format(time).toStdString(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Locales, DisplayFormatDateTime, ::testing::ValuesIn(kDateTimes),
    [](const ::testing::TestParamInfo<DateTimeCase>& info) { return std::string(info.param.name); });

struct ShortTimeCase {
    std::string_view name;
    QLocale locale;
    const char* want;
};

// 2026-09-27 14:05:09 UTC: hour and minute, never seconds, in every locale.
const ShortTimeCase kShortTimes[] = {
    {"c", QLocale::c(), "14:05"},
    {"en_US", QLocale(QLocale::English, QLocale::UnitedStates), "2:05 PM"},
    {"de_DE", QLocale(QLocale::German, QLocale::Germany), "14:05"},
};

class DisplayFormatShortTime : public UiTest, public ::testing::WithParamInterface<ShortTimeCase> { };

TEST_P(DisplayFormatShortTime, IsHourAndMinute)
{
    using namespace std::chrono;
    const TimePoint time = sys_days{2026y / September / 27} + 14h + 5min + 9s;
    QLocale::setDefault(GetParam().locale);
    EXPECT_EQ(DisplayFormat::shortenedTime(time).toStdString(), GetParam().want);
    // The overload that takes a local date and time has to agree with the one that takes a
    // TimePoint.
    EXPECT_EQ(
        DisplayFormat::shortenedTime(DisplayFormat::localDateTime(time)).toStdString(), GetParam().want);
    EXPECT_FALSE(DisplayFormat::shortenedTimePattern(GetParam().locale).contains(QLatin1Char('s')));
    // Compares only the end of the date and time text, cut to the length of the expected time. For
    // "14:05" that is the last 5 characters. strlen counts bytes, which equals the character count
    // here because the expected texts are ASCII.
    EXPECT_EQ(DisplayFormat::abbreviatedDateTime(time)
                  .right(static_cast<qsizetype>(std::strlen(GetParam().want)))
                  .toStdString(),
        GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Locales, DisplayFormatShortTime, ::testing::ValuesIn(kShortTimes),
    [](const ::testing::TestParamInfo<ShortTimeCase>& info) { return std::string(info.param.name); });

// Passes the locale in directly and leaves the default alone, so it needs no fixture.
TEST(DisplayFormatPatterns, ComeFromTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DisplayFormat::abbreviatedDatePattern(german), QStringLiteral("d. MMM yyyy"));
    EXPECT_EQ(DisplayFormat::standardTimePattern(german), QStringLiteral("HH:mm:ss"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DisplayFormat::abbreviatedDatePattern(us), QStringLiteral("MMM d, yyyy"));
}

// One length in seconds with its two renderings: span is the short form, which can use days, and
// bucket is the spelled-out form, whose largest unit is hours.
struct DurationCase {
    const char* name;
    double seconds;
    const char* span;
    const char* bucket;
};

// 93780 s is 26 h 3 min, or 1 day 2 h 3 min: span keeps the two largest units, "1d 2h", while
// bucketSize gives "26 hours, 3 minutes". At 86700 s the hours are zero and span drops the 5
// minutes instead of moving them up. Fractions are cut, so 7199.9 counts as 7199. Negative and NaN
// input read as zero. The texts for 1e300 add up to 1,000,000,000,000 s, so huge input is capped
// before it is split into units.
const DurationCase kDurations[] = {
    {"DayHoursMinutesKeepTwo", 93780, "1d 2h", "26 hours, 3 minutes"},
    {"UnderAMinute", 59, "0m", "59 seconds"},
    {"OneHour", 3600, "1h", "1 hour"},
    {"MinuteAndHalf", 90, "1m", "1 minute, 30 seconds"},
    {"OneDay", 86400, "1d", "24 hours"},
    {"DayAndMinutesDropsTheMinutes", 86700, "1d", "24 hours, 5 minutes"},
    {"HoursMinutesTruncated", 7199.9, "1h 59m", "1 hour, 59 minutes, 59 seconds"},
    {"Zero", 0, "0m", "0 seconds"},
    {"Negative", -5, "0m", "0 seconds"},
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0m", "0 seconds"},
    {"Huge", 1e300, "11574074d 1h", "277777777 hours, 46 minutes, 40 seconds"},
};

class Durations : public ::testing::TestWithParam<DurationCase> { };

TEST_P(Durations, SpanAndBucketSize)
{
    const DurationCase& c = GetParam();
    EXPECT_EQ(DisplayFormat::span(c.seconds), QString::fromUtf8(c.span));
    EXPECT_EQ(DisplayFormat::bucketSize(c.seconds), QString::fromUtf8(c.bucket));
}

INSTANTIATE_TEST_SUITE_P(Cases, Durations, ::testing::ValuesIn(kDurations),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
