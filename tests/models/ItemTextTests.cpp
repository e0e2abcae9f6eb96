/*
 * Checks how raw text and times become what a cell shows: invisible characters are written as
 * escapes, long texts are cut in the middle to fit one line, and times follow the default locale.
 * Some tests measure one function by another, such as joinedLine() by line() of the joined words,
 * so both have to change together. The rest compare with fixed strings.
 */
#include "Items/EventTableModel.h"
#include "Items/ItemText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <string>
#include <vector>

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
    // The awkward characters sit a few bytes from the end, so they fall into the part that is
    // kept: the override must come out escaped and the two-byte é whole.
    const std::string utf8 = "head" + std::string(3'000'000, 'x') + "\u202E\u00e9tail";
    const QString shown = ItemText::line(utf8);
    // The escape for U+202E takes six characters in place of one and the cut adds its ellipsis,
    // six more than the characters kept, so the result may go a little over the limit.
    EXPECT_LE(shown.size(), ItemText::kLineCharacters + 7);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("headxxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xx\\u202E\u00e9tail")));
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);
    // U+FFFD is what decoding puts in place of a damaged UTF-8 sequence, so finding none means
    // that the cut did not fall inside a character.
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));

    std::string accented;
    for (int i = 0; i < 20'000; ++i)
        accented += "\u00e9";
    const QString cut = ItemText::line(accented);
    EXPECT_FALSE(cut.contains(QChar(0xFFFD)));
    // The text is 40000 bytes in UTF-8 but 20000 units in UTF-16. Both overloads must still cut it
    // at the same characters, so the limit cannot be counted in bytes on one side only.
    EXPECT_EQ(ItemText::line(QString::fromStdString(accented)), cut);
    EXPECT_EQ(ItemText::line(std::string_view("short")), QStringLiteral("short"));
}

// A byte-order mark that opens a text is a character of it (QString::fromUtf8
// alone drops it), so it reaches the escaping.
struct MarkCase {
    std::string_view name;
    std::string_view utf8;
    QString want; // line()
};

// The literals are split because a hex escape takes in every hex digit that follows: \xBF directly
// before the b of "bom" would be read as one longer number.
const MarkCase kMarkCases[] = {
    {"Leading",
        "\xEF\xBB\xBF"
        "bom",
        QStringLiteral("\\uFEFFbom")},
    {"TwoLeading",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "x",
        QStringLiteral("\\uFEFF\\uFEFFx")},
    {"Inside",
        "a\xEF\xBB\xBF"
        "b",
        QStringLiteral("a\\uFEFFb")},
    {"Alone", "\xEF\xBB\xBF", QStringLiteral("\\uFEFF")},
    {"None", "plain", QStringLiteral("plain")},
};

class ByteOrderMark : public ::testing::TestWithParam<MarkCase> { };

TEST_P(ByteOrderMark, SurvivesTheConversion)
{
    EXPECT_EQ(ItemText::line(GetParam().utf8), GetParam().want);
    // Here the mark opens the last component but not the whole path, so it must also survive when
    // the component is converted by itself.
    EXPECT_EQ(ItemText::lastPathComponent(std::string("/a/") + std::string(GetParam().utf8)),
        ItemText::line(GetParam().utf8));
}

INSTANTIATE_TEST_SUITE_P(ItemText, ByteOrderMark, ::testing::ValuesIn(kMarkCases),
    [](const auto& info) { return std::string(info.param.name); });

// A command line as one line is line() of its words joined with blanks,
// however long they are and wherever a multi-byte character falls.
struct JoinCase {
    std::string_view name;
    std::vector<std::string> words;
};

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The words are long enough to be cut, or many, or made of two-byte and four-byte characters so
// that a cut by bytes could split one. The last case joins to 4096 + 1 + 4096 = 8193 bytes, and no
// words at all must give the line of an empty text.
const JoinCase kJoinCases[] = {
    {"None", {}},
    {"Short", {"ls", "-l", "/tmp"}},
    {"TwoHuge", {"/tmp/" + std::string(10'000'000, 'A'), std::string(10'000'000, 'B')}},
    {"ManySmall", std::vector<std::string>(20'000, "arg")},
    {"HugeThenSmall", {std::string(100'000, 'h'), "a", "\u202Etail"}},
    {"Accented", {repeated("\u00e9", 9'000), repeated("\U0001F4C1", 5'000)}},
    {"JustOverTheCut", {std::string(4096, 'a'), std::string(4096, 'b')}},
};

class JoinedLine : public ::testing::TestWithParam<JoinCase> { };

TEST_P(JoinedLine, IsTheLineOfTheJoin)
{
    std::vector<SharedText> words;
    std::string join;
    for (const std::string& word : GetParam().words) {
        // The blank goes before each word but the first, so words has to be tested before this
        // word is added to it.
        join += (words.empty() ? "" : " ") + word;
        words.emplace_back(word);
    }
    EXPECT_EQ(ItemText::joinedLine(words), ItemText::line(join));
}

INSTANTIATE_TEST_SUITE_P(ItemText, JoinedLine, ::testing::ValuesIn(kJoinCases),
    [](const auto& info) { return std::string(info.param.name); });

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
    // Takes the default locale when the test object is made, before the body changes it. The
    // default holds for the whole process, so without putting it back the later tests would run
    // under the last case's locale.
    QLocale m_saved;
};

TEST_P(MonthDayTime, FollowsTheLocalesOrderInEveryTable)
{
    using namespace std::chrono;
    const TimePoint time = sys_days{2026y / September / 27} + 14h + 5min + 9s + 250ms;
    // Neither formatter is handed a locale, so the default has to be set before both calls.
    QLocale::setDefault(GetParam().locale);
    EXPECT_EQ(ItemText::monthDayTime(time).toStdString(), GetParam().seconds);
    // The milliseconds belong right after the seconds, not at the end of the text: in en_US they
    // stand before the PM, as in 2:05:09.250 PM.
    EXPECT_EQ(EventTableModel::localeTimeFormatter(true)(time).toStdString(), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Locales, MonthDayTime, ::testing::ValuesIn(kMonthDayCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
