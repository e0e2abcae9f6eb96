#pragma once

#include <initializer_list>
#include <iterator>
#include <ostream>
#include <vector>

// Characters that hide or reorder text (bidi overrides and isolates,
// zero-width characters, controls, a tag) and the escape each shows as in
// every place the program names capture text, on one line or in a view of
// several. The suites that check a place take these rows and may add their
// own (a line feed, which a view of several lines keeps; a byte-order mark,
// which a UTF-8 decoder may drop where it opens a text).
struct HiddenCharacter {
    const char* name; // the test case's name
    const char* utf8; // the character itself
    const char* escape; // as it shows
};

// Names the row in a failed case's parameter.
inline void PrintTo(const HiddenCharacter& c, std::ostream* os)
{
    *os << c.name;
}

inline constexpr HiddenCharacter kHiddenCharacters[] = {
    {"RightToLeftOverride", "\u202E", "\\u202E"},
    {"LeftToRightOverride", "\u202D", "\\u202D"},
    {"LeftToRightIsolate", "\u2066", "\\u2066"},
    {"RightToLeftIsolate", "\u2067", "\\u2067"},
    {"FirstStrongIsolate", "\u2068", "\\u2068"},
    {"PopDirectionalIsolate", "\u2069", "\\u2069"},
    {"ZeroWidthSpace", "\u200B", "\\u200B"},
    {"ZeroWidthJoiner", "\u200D", "\\u200D"},
    {"Bell", "\a", "\\u0007"},
    {"Escape", "\x1B", "\\u001B"},
    {"Tag", "\U000E0041", "\\U000E0041"},
};

inline constexpr HiddenCharacter kHiddenLineFeed = {"LineFeed", "\n", "\\n"};
inline constexpr HiddenCharacter kHiddenByteOrderMark = {"ByteOrderMark", "\uFEFF", "\\uFEFF"};

// The shared rows followed by a suite's own, for ::testing::ValuesIn.
inline std::vector<HiddenCharacter> hiddenCharactersAnd(std::initializer_list<HiddenCharacter> own)
{
    std::vector<HiddenCharacter> rows(std::begin(kHiddenCharacters), std::end(kHiddenCharacters));
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}
