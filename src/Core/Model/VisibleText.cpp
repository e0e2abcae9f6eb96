#include "Model/VisibleText.h"

#include "Model/UTF8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Inclusive ranges, sorted: controls, format characters (bidi embeddings,
// overrides, isolates and marks, zero-width characters, the byte order mark,
// invisible operators, tags), line and paragraph separators, and the
// characters that render as nothing (fillers, variation selectors).
constexpr std::array<std::pair<char32_t, char32_t>, 19> kHidden = {{
    {0x0000, 0x001F}, // C0 controls
    {0x007F, 0x009F}, // DEL and C1 controls
    {0x00AD, 0x00AD}, // soft hyphen
    {0x034F, 0x034F}, // combining grapheme joiner
    {0x061C, 0x061C}, // Arabic letter mark
    {0x115F, 0x1160}, // Hangul fillers
    {0x17B4, 0x17B5}, // Khmer inherent vowels
    {0x180B, 0x180F}, // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F}, // zero width space, non-joiner, joiner; LRM, RLM
    {0x2028, 0x202E}, // line and paragraph separators; LRE, RLE, PDF, LRO, RLO
    {0x2060, 0x206F}, // word joiner, invisible operators; LRI, RLI, FSI, PDI; deprecated
    {0x3164, 0x3164}, // Hangul filler
    {0xFE00, 0xFE0F}, // variation selectors
    {0xFEFF, 0xFEFF}, // zero width no-break space, byte order mark
    {0xFFA0, 0xFFA0}, // halfwidth Hangul filler
    {0xFFF9, 0xFFFB}, // interlinear annotation
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical format controls
    {0xE0000, 0xE0FFF}, // tags, variation selectors supplement
}};

constexpr char kHex[] = "0123456789ABCDEF";

char32_t decode(std::string_view text, std::size_t at, std::size_t length)
{
    const auto byte
        = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6)
            | (byte(3) & 0x3F);
    }
}

bool isPrintableASCII(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

} // namespace

bool VisibleText::isHidden(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint < 0x20 || codePoint == 0x7F;
    const auto after = std::upper_bound(kHidden.begin(), kHidden.end(), codePoint,
        [](char32_t value, const std::pair<char32_t, char32_t>& range) { return value < range.first; });
    return after != kHidden.begin() && codePoint <= std::prev(after)->second;
}

std::size_t VisibleText::escapeOf(char32_t codePoint, char (&out)[kMaxEscape])
{
    out[0] = '\\';
    switch (codePoint) {
    case U'\n':
        out[1] = 'n';
        return 2;
    case U'\r':
        out[1] = 'r';
        return 2;
    case U'\t':
        out[1] = 't';
        return 2;
    default:
        break;
    }
    const std::size_t digits = codePoint > 0xFFFF ? 8 : 4;
    out[1] = codePoint > 0xFFFF ? 'U' : 'u';
    for (std::size_t i = 0; i < digits; ++i)
        out[2 + i] = kHex[(codePoint >> (4 * (digits - 1 - i))) & 0xF];
    return 2 + digits;
}

std::string VisibleText::escaped(std::string_view utf8, Lines lines)
{
    const auto plain = std::find_if_not(
        utf8.begin(), utf8.end(), [](char c) { return isPrintableASCII(static_cast<unsigned char>(c)); });
    if (plain == utf8.end())
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 16);
    std::size_t i = static_cast<std::size_t>(plain - utf8.begin());
    out.append(utf8.substr(0, i));
    char escape[kMaxEscape];
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (isPrintableASCII(lead)) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        const UTF8::Sequence sequence = UTF8::sequenceAt(utf8, i);
        if (!sequence.valid) {
            out += UTF8::kReplacement;
        } else {
            const char32_t codePoint = decode(utf8, i, sequence.length);
            if (isHidden(codePoint) && !isKept(codePoint, lines))
                out.append(escape, escapeOf(codePoint, escape));
            else
                out.append(utf8.substr(i, sequence.length));
        }
        i += sequence.length;
    }
    return out;
}
