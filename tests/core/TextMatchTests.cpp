/*
 * Checks case-insensitive substring search and the repair of ill-formed UTF-8 against tables of
 * literal byte strings. Each search row runs through the one-shot function and then twice through
 * one prepared query, so both routes must agree and a query's first use must not change its
 * second. The repair rows compare the whole output, so the number of replacement characters counts
 * as well as their place.
 */
#include "Model/TextMatch.h"

#include <gtest/gtest.h>

namespace {

// `name` becomes part of the generated test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct MatchCase {
    std::string_view name;
    std::string_view haystack;
    std::string_view query;
    bool want;
};

// A \x escape takes in every hex digit after it, so a literal is split wherever the next letter is
// one of a to f: "\x9F" "e" is two characters, while "\x9Fe" would be one number too large for a
// char.
constexpr MatchCase kCases[] = {
    {"AsciiAnyCase", "/Users/Alice/Downloads", "alice/down", true},
    {"AsciiUpperQuery", "launchd", "LAUNCH", true}, {"AsciiAbsent", "launchd", "launchctl", false},
    {"QueryLongerThanText", "ab", "abc", false}, {"AtTheEnd", "abcdef", "DEF", true},
    {"EmptyQuery", "anything", "", false}, {"EmptyText", "", "a", false},
    {"AccentedCase", "/Users/\xC3\x89lodie", "\xC3\xA9lodie", true}, // É ~ é
    {"DiacriticsCount", "/Users/Elodie", "\xC3\xA9lodie", false}, // é is not e
    {"SharpSFoldsToSS",
        "Stra\xC3\x9F"
        "e",
        "STRASSE", true}, // ß ~ SS
    {"KelvinSignInQuery", "kernel",
        "\xE2\x84\xAA"
        "ernel",
        true}, // K (U+212A) ~ k
    {"NonAsciiQueryInAsciiText", "plain", "pl\xC3\xA4in", false},
    {"InvalidUtf8Text", "bad\xFF\xFEtext caf\xC3\xA9", "CAF\xC3\x89", true},
    {"AsciiAmongAccentedText", "caf\xC3\xA9 Menu", "menu", true},
    {"AsciiAfterABrokenSequence",
        "x\xC3"
        "Abc",
        "abc", true},
    {"LongSFoldsToS", "/tmp/\xC5\xBF", "S", true}, // long s (U+017F) ~ s
    {"GreekSigma", "\xCE\xA3\xCE\x99\xCE\xA3", "\xCF\x83\xCE\xB9\xCF\x82", true}, // ΣΙΣ ~ σις
};

class CaseInsensitive : public ::testing::TestWithParam<MatchCase> { };

TEST_P(CaseInsensitive, Contains)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(containsCaseInsensitive(c.haystack, c.query), c.want);
    TextQuery query(c.query);
    EXPECT_EQ(query.foundIn(c.haystack), c.want); // a prepared query, used twice
    EXPECT_EQ(query.foundIn(c.haystack), c.want);
}

INSTANTIATE_TEST_SUITE_P(Texts, CaseInsensitive, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "Model/UTF8.h"

namespace {

// A run of bytes that could still have begun a valid sequence becomes one U+FFFD, and a byte that
// fits nowhere gets its own. E2 82 is a valid start cut short, so one; C0 can begin nothing and AF
// cannot stand alone, so two; A0 may not follow ED, so ED A0 80 gives three.
TEST(UTF8Lossy, ReplacesEachMaximalIllFormedSubpart)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"}, // truncated three-byte sequence: one replacement
        {"\xE2\x82"
         "A",
            "\xEF\xBF\xBD"
            "A"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong: each byte on its own
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"", ""},
    };
    for (auto [bytes, want] : cases)
        EXPECT_EQ(UTF8::lossy(bytes), want);
}

} // namespace
