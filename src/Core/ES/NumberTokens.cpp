#include "ES/NumberTokens.h"

#include "Support/Ascii.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace JSON {

namespace {

bool isNumberByte(char byte)
{
    return isAsciiDigit(byte) || byte == '-' || byte == '+' || byte == '.' || byte == 'e' || byte == 'E';
}

// The parts of a number token, when it follows the JSON grammar:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberParts {
    bool negative = false;
    std::string_view whole; // the integer digits
    std::string_view fraction;
    bool exponentNegative = false;
    std::string_view exponent;
};

bool splitNumber(std::string_view token, NumberParts& parts)
{
    std::size_t at = 0;
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < token.size() && isAsciiDigit(token[end]))
            ++end;
        return end;
    };
    if (at < token.size() && token[at] == '-') {
        parts.negative = true;
        ++at;
    }
    std::size_t end = digitsFrom(at);
    if (end == at || (token[at] == '0' && end - at > 1))
        return false;
    parts.whole = token.substr(at, end - at);
    at = end;
    if (at < token.size() && token[at] == '.') {
        end = digitsFrom(++at);
        if (end == at)
            return false;
        parts.fraction = token.substr(at, end - at);
        at = end;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            parts.exponentNegative = token[at++] == '-';
        end = digitsFrom(at);
        if (end == at)
            return false;
        parts.exponent = token.substr(at, end - at);
        at = end;
    }
    return at == token.size();
}

// Whether the digits, without leading zeros, exceed `limit` (also without).
bool digitsAbove(std::string_view digits, std::string_view limit)
{
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() != limit.size())
        return digits.size() > limit.size();
    return digits > limit;
}

// A well-formed number the parser refuses: an integer outside
// [-2^63, 2^64 - 1], or a real too large for a double (a real too small reads
// as 0 and is not refused).
bool unreadable(std::string_view token, const NumberParts& parts)
{
    if (parts.fraction.empty() && parts.exponent.empty())
        return digitsAbove(parts.whole, parts.negative ? "9223372036854775808" : "18446744073709551615");
    double value = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec
        != std::errc::result_out_of_range)
        return false;
    // Out of range either way: too large when the leading digit stands at a
    // positive power of ten, too small (no refusal of the parser) otherwise.
    std::int64_t lead = 0;
    if (const auto first = parts.whole.find_first_not_of('0'); first != std::string_view::npos) {
        lead = static_cast<std::int64_t>(parts.whole.size() - first) - 1;
    } else {
        const auto nonZero = parts.fraction.find_first_not_of('0');
        if (nonZero == std::string_view::npos)
            return false; // zero
        lead = -static_cast<std::int64_t>(nonZero) - 1;
    }
    std::int64_t exponent = 0;
    for (const char digit : parts.exponent)
        exponent = std::min<std::int64_t>(exponent * 10 + (digit - '0'), std::int64_t{1} << 40);
    return lead + (parts.exponentNegative ? -exponent : exponent) > 0;
}

} // namespace

std::size_t clampUnreadableNumbers(std::span<char> json)
{
    std::size_t overwritten = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t at = 0; at < json.size();) {
        const char byte = json[at];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                inString = false;
            ++at;
            continue;
        }
        if (byte == '"') {
            inString = true;
            ++at;
            continue;
        }
        if (byte != '-' && !isAsciiDigit(byte)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < json.size() && isNumberByte(json[end]))
            ++end;
        const std::string_view token(json.data() + at, end - at);
        NumberParts parts;
        if (splitNumber(token, parts) && unreadable(token, parts)) {
            // A real that any integer field reads as out of its range (an id
            // then reads as unknown, never as root) and a real field as huge;
            // every unreadable token is at least as long (five bytes or more).
            const std::string_view huge = parts.negative ? "-1e300" : "1e300";
            const std::string_view written = token.size() >= huge.size() ? huge : std::string_view("null");
            std::fill(json.begin() + static_cast<std::ptrdiff_t>(at),
                json.begin() + static_cast<std::ptrdiff_t>(end), ' ');
            std::copy(written.begin(), written.end(), json.begin() + static_cast<std::ptrdiff_t>(at));
            ++overwritten;
        }
        at = end;
    }
    return overwritten;
}

} // namespace JSON
