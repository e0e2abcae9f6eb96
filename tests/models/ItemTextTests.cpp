#include "Items/EventTableModel.h"
#include "Items/ItemText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <string>

namespace {

using VisibleText::Lines;

// The Qt side of VisibleText: the same escapes from UTF-16, pairs included.
struct VisibleCase {
    std::string_view name;
    QString text;
    Lines lines;
    QString want;
};

const VisibleCase kVisibleCases[] = {
    {"Ascii", QStringLiteral("/usr/bin/ls -l"), Lines::escape, QStringLiteral("/usr/bin/ls -l")},
    {"RightToLeftOverride", QStringLiteral("\u202Egnp.exe"), Lines::escape, QStringLiteral("\\u202Egnp.exe")},
    {"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), Lines::escape, QStringLiteral("a\\u0000b")},
    {"LinesKept", QStringLiteral("a\nb\r\n"), Lines::keep, QStringLiteral("a\nb\\r\n")},
    {"LinesEscaped", QStringLiteral("a\nb\t"), Lines::escape, QStringLiteral("a\\nb\\t")},
    {"TagPair", QString::fromUcs4(U"x\U000E0041"), Lines::escape, QStringLiteral("x\\U000E0041")},
    {"VisiblePairAsItIs", QString::fromUcs4(U"\U0001F4C1 caf\u00e9"), Lines::escape,
        QString::fromUcs4(U"\U0001F4C1 caf\u00e9")},
    {"LoneSurrogateAsItIs", QString(QChar(0xD800)) + QStringLiteral("a"), Lines::escape,
        QString(QChar(0xD800)) + QStringLiteral("a")},
};

class Visible : public ::testing::TestWithParam<VisibleCase> { };

TEST_P(Visible, EscapesWhatVisibleTextHides)
{
    EXPECT_EQ(ItemText::visible(GetParam().text, GetParam().lines), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(ItemText, Visible, ::testing::ValuesIn(kVisibleCases),
    [](const auto& info) { return std::string(info.param.name); });

// One line keeps both ends of a long text, whichever side a cell elides.
TEST(ItemTextLine, KeepsBothEndsOfALongTextAndNoBrokenCharacter)
{
    const std::string utf8 = "head" + std::string(3'000'000, 'x') + "\u202E\u00e9tail";
    const QString shown = ItemText::line(utf8);
    EXPECT_LE(shown.size(), ItemText::kLineCharacters + 7);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("headxxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xx\\u202E\u00e9tail")));
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));

    std::string accented;
    for (int i = 0; i < 20'000; ++i)
        accented += "\u00e9";
    const QString cut = ItemText::line(accented);
    EXPECT_FALSE(cut.contains(QChar(0xFFFD)));
    EXPECT_EQ(ItemText::line(QString::fromStdString(accented)), cut);
    EXPECT_EQ(ItemText::line(std::string_view("short")), QStringLiteral("short"));
}

// One month-day-time order in every table and pane: the findings' and the
// processes' times (seconds) and the events' (milliseconds) follow the locale.
struct MonthDayCase {
    std::string_view name;
    QLocale locale;
    const char* seconds;
    const char* milliseconds;
};

// 2026-09-27 14:05:09.250 UTC, shown under TZ=UTC.
const MonthDayCase kMonthDayCases[] = {
    {"C", QLocale::c(), "27 Sep, 14:05:09", "27 Sep, 14:05:09.250"},
    {"en_US", QLocale(QLocale::English, QLocale::UnitedStates), "Sep 27, 2:05:09 PM",
        "Sep 27, 2:05:09.250 PM"},
    {"de_DE", QLocale(QLocale::German, QLocale::Germany), "27. Sept., 14:05:09", "27. Sept., 14:05:09.250"},
    {"en_GB", QLocale(QLocale::English, QLocale::UnitedKingdom), "27 Sept, 14:05:09",
        "27 Sept, 14:05:09.250"},
};

class MonthDayTime : public ::testing::TestWithParam<MonthDayCase> {
protected:
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_P(MonthDayTime, FollowsTheLocalesOrderInEveryTable)
{
    using namespace std::chrono;
    const TimePoint time = sys_days{2026y / September / 27} + 14h + 5min + 9s + 250ms;
    QLocale::setDefault(GetParam().locale);
    EXPECT_EQ(ItemText::monthDayTime(time).toStdString(), GetParam().seconds);
    EXPECT_EQ(EventTableModel::localeTimeFormatter(true)(time).toStdString(), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Locales, MonthDayTime, ::testing::ValuesIn(kMonthDayCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
