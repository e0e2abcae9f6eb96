#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Capture text is untrusted bytes; these make it well-formed UTF-8 wherever
// it is shown or written, replacing each maximal ill-formed subpart with one
// U+FFFD (the Unicode recommendation).
namespace UTF8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
    std::size_t length; // at least 1 while `at` is inside the text
    bool valid; // false: a maximal ill-formed subpart, shown as one U+FFFD
};

// The sequence that starts at byte `at`.
Sequence sequenceAt(std::string_view text, std::size_t at);

void appendLossy(std::string& out, std::string_view bytes);
std::string lossy(std::string_view bytes);

} // namespace UTF8
