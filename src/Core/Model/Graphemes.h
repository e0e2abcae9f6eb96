#pragma once

#include <cstddef>
#include <string_view>

// The first `count` user-perceived characters (extended grapheme clusters) of
// UTF-8 text, so a cut never splits an accented letter or an emoji.
std::string_view prefixGraphemes(std::string_view text, std::size_t count);
