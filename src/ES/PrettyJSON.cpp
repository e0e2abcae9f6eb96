/*
 * Turns the raw text of an event into text that can be shown. A JSON object or array within the
 * depth limit is parsed and printed again with two-space indentation. Other input, such as
 * malformed JSON, a bare number or overly deep nesting, comes back as it was, apart from
 * ill-formed UTF-8. The depth scan runs before the parser, so deep input never reaches the
 * recursive serialiser.
 */
#include "ES/ESParser.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace ESParser {

namespace {

// Serialising recurses once per nesting level, so deeper documents are shown
// as text instead (simdjson, which framed the event, stops at the same depth).
constexpr std::size_t kMaxDepth = 1024;

// Counts brackets outside strings only and does not check that they pair up; the parser does that.
// With a limit of 2, "[[1]]" passes and "[[[" fails at its third bracket.
bool nestingWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (byte == '\\')
                ++i;
            else if (byte == '"')
                inString = false;
        } else if (byte == '"') {
            inString = true;
        } else if (byte == '{' || byte == '[') {
            if (++depth > limit)
                return false;
        } else if ((byte == '}' || byte == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal subpart (the Unicode recommendation).
std::string decodeUTF8Lossy(std::string_view bytes)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // Only the second byte has a narrowed range; the rest are 80–BF.
        std::size_t valid = 1;
        while (valid < length && i + valid < size) {
            const unsigned char next = data[i + valid];
            const unsigned char min = valid == 1 ? low : 0x80;
            const unsigned char max = valid == 1 ? high : 0xBF;
            if (next < min || next > max)
                break;
            ++valid;
        }
        if (valid == length)
            out.append(bytes.substr(i, length));
        else
            out += kReplacement;
        // At least the lead byte is consumed, so the loop advances. For E2 82 41, one replacement
        // stands for E2 82, and 41 is then read afresh as "A".
        i += valid;
    }
    return out;
}

} // namespace

std::string prettyJSON(std::string_view raw)
{
    if (nestingWithin(raw, kMaxDepth)) {
        // With exceptions turned off, a syntax error yields a discarded value, which falls through
        // to the plain text below.
        auto value = nlohmann::json::parse(raw.begin(), raw.end(), nullptr, false);
        if (!value.is_discarded() && (value.is_object() || value.is_array()))
            return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return decodeUTF8Lossy(raw);
}

} // namespace ESParser
