#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Capture text as an analyst must read it: characters that are invisible or
// that steer the layout (bidi overrides and isolates, zero-width characters,
// C0 and C1 controls, NUL, line and paragraph separators, tag characters)
// become visible escapes, so a file named "\u202Egnp.exe" never reads as
// "exe.png" and nothing after a NUL goes missing. One rule for every screen:
// the Qt helper of the item models (ItemText::visible) asks isHidden and
// escapeOf here.
//
// A backslash of the text itself is left as it is: the escapes only make
// hidden characters seen, they are not a reversible encoding (copies take
// the text as it was captured).
namespace VisibleText {

// Whether line feeds and tabs stay as they are (a view of several lines) or
// are escaped too (one line: a cell, a label, a header).
enum class Lines : bool { escape, keep };

// True for a code point shown as an escape, whatever `lines` says about
// U+000A and U+0009.
bool isHidden(char32_t codePoint);
// True when `lines` keeps this code point although it is hidden.
inline bool isKept(char32_t codePoint, Lines lines)
{
    return lines == Lines::keep && (codePoint == U'\n' || codePoint == U'\t');
}

// The longest escape: "\U000E0041".
inline constexpr std::size_t kMaxEscape = 10;
// Writes the escape of `codePoint` ("\n", "\r", "\t", "\u202E" for the
// basic plane, "\U000E0041" beyond it) into `out` and returns its length.
std::size_t escapeOf(char32_t codePoint, char (&out)[kMaxEscape]);

// `utf8` with every hidden code point escaped and every ill-formed sequence
// replaced by U+FFFD. Printable ASCII is copied as it is.
std::string escaped(std::string_view utf8, Lines lines = Lines::escape);

} // namespace VisibleText
