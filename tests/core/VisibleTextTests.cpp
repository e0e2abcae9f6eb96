/*
 * Checks the escaping that makes invisible, control and text-reordering characters readable, and
 * the predicate that says which code points count as hidden. The table compares whole outputs, in
 * a mode for one line and a mode that keeps line breaks; a second test probes the predicate at the
 * borders of its ranges.
 */
#include "Model/VisibleText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using VisibleText::Lines;

struct EscapeCase {
    std::string_view name;
    std::string_view text;
    Lines lines;
    std::string_view want;
};

using namespace std::string_view_literals;

const EscapeCase kCases[] = {
    {"PrintableAsciiAsItIs", "/Users/alice/a b.txt", Lines::escape, "/Users/alice/a b.txt"},
    {"Empty", "", Lines::escape, ""},
    {"RightToLeftOverride", "\xE2\x80\xAEgnp.exe", Lines::escape, "\\u202Egnp.exe"},
    {"EveryEmbeddingAndOverride", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", Lines::escape,
        "\\u202A\\u202B\\u202C\\u202D"},
    {"Isolates",
        "a\xE2\x81\xA6"
        "b\xE2\x81\xA9",
        Lines::escape, "a\\u2066b\\u2069"},
    {"Marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", Lines::escape, "\\u200E\\u200F\\u061C"},
    {"ZeroWidth",
        "a\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF"
        "b",
        Lines::escape, "a\\u200B\\u200C\\u200D\\u2060\\uFEFFb"},
    {"NulAndWhatFollows", "a\0b"sv, Lines::escape, "a\\u0000b"},
    {"LineBreaksOnOneLine", "a\nb\r\tc", Lines::escape, "a\\nb\\r\\tc"},
    {"LineBreaksKeptOnManyLines", "a\nb\r\tc", Lines::keep, "a\nb\\r\tc"},
    {"OtherControlsOnManyLines", "\x1B[31m\x7F", Lines::keep, "\\u001B[31m\\u007F"},
    {"C1Control",
        "a\xC2\x85"
        "b\xC2\x9B",
        Lines::escape, "a\\u0085b\\u009B"},
    {"LineAndParagraphSeparators", "\xE2\x80\xA8\xE2\x80\xA9", Lines::keep, "\\u2028\\u2029"},
    {"TagCharacterBeyondTheBasicPlane", "x\xF3\xA0\x81\x81", Lines::escape, "x\\U000E0041"},
    {"VisibleNonAsciiAsItIs", "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x93\x81", Lines::escape,
        "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x93\x81"},
    {"IllFormedAsReplacement",
        "a\xFF"
        "b\xE2\x80",
        Lines::escape,
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD"},
    {"BackslashLeftAlone", "C:\\u202E", Lines::escape, "C:\\u202E"},
};

class Escaped : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(Escaped, ShowsHiddenCharactersAsEscapes)
{
    EXPECT_EQ(VisibleText::escaped(GetParam().text, GetParam().lines), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(VisibleText, Escaped, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisibleText, HiddenRangesEndWhereTheyShould)
{
    struct Edge {
        char32_t codePoint;
        bool hidden;
    };
    // Mostly the code points on either side of a border: 0x1F is hidden and 0x20 is not, 0x7E is
    // not and 0x7F is, 0x9F is and 0xA0 is not. A range one too long or too short fails here.
    const Edge edges[] = {{0x1F, true}, {0x20, false}, {0x7E, false}, {0x7F, true}, {0x9F, true},
        {0xA0, false}, {0x200A, false}, {0x200B, true}, {0x2010, false}, {0x202F, false}, {0x205F, false},
        {0x2070, false}, {0xFEFE, false}, {0xFEFF, true}, {0xE0001, true}, {0x1F600, false}};
    // The cast is needed because C++20 deletes the output of a char32_t to a narrow stream.
    for (const Edge& edge : edges)
        EXPECT_EQ(VisibleText::isHidden(edge.codePoint), edge.hidden)
            << std::hex << static_cast<std::uint32_t>(edge.codePoint);
}

} // namespace
