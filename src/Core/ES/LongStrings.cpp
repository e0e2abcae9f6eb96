/*
 * Cuts long string values out of an object's JSON text, leaves numbered placeholders in their
 * place, and maps those placeholders back while the object is decoded. build() scans the raw
 * bytes, validates each long string through check() and assembles the skeleton. The caller's parse
 * of that skeleton must come after build(), which uses the same parser for its pieces. During
 * decoding a LongStringScope makes one LongStrings current for its thread, and resolvedString()
 * and sharedString() consult it. That LongStrings must outlive the scope and must not be cleared
 * or rebuilt while views from it are in use.
 */
#include "ES/LongStrings.h"

#include "Support/Ascii.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>

namespace JSON {

namespace {

// Placeholders begin with a key drawn once per process, so that no string
// of a capture, written before the key existed, can pass for one.
const std::string& placeholderKey()
{
    // A function-local static is initialised once even when threads race, so all placeholders of
    // the process share one key.
    static const std::string key = [] {
        std::random_device device;
        const std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
        char text[17];
        constexpr char kHex[] = "0123456789abcdef";
        // Highest four bits first: i = 0 shifts by 60, i = 15 by 0.
        for (int i = 0; i < 16; ++i)
            text[i] = kHex[(bits >> (4 * (15 - i))) & 0xF];
        // The length is given because the buffer has no terminating zero.
        return std::string(text, 16) + ":";
    }();
    return key;
}

// Hex digits, a colon and decimal digits need no JSON escaping, so the parser returns exactly the
// bytes written into the skeleton. indexOf() relies on that.
std::string placeholder(std::size_t index)
{
    return placeholderKey() + std::to_string(index);
}

// Whether the string that closed just before `at` is a member name.
bool isKey(const char* json, std::size_t at, std::size_t length)
{
    while (at < length && (json[at] == ' ' || json[at] == '\t' || json[at] == '\n' || json[at] == '\r'))
        ++at;
    // Member names stay in the skeleton whatever their length, because JSONObject matches and
    // yields keys without resolving placeholders.
    return at < length && json[at] == ':';
}

// "\uDC00" to "\uDFFF": the second half of a surrogate pair, which must stay
// with the escape before it.
bool lowSurrogateEscape(const char* text, std::size_t left)
{
    if (left < 6 || text[0] != '\\' || text[1] != 'u')
        return false;
    int value = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    return value >= 0xDC00 && value <= 0xDFFF;
}

// Where the piece that starts at `from` may end: at or after `from` +
// kPiece, never inside an escape, a surrogate pair or a UTF-8 sequence.
std::size_t pieceEnd(const char* text, std::size_t from, std::size_t length)
{
    const std::size_t target = from + LongStrings::kPiece;
    if (target >= length)
        return length;
    std::size_t at = from;
    while (at < target) {
        const void* backslash = std::memchr(text + at, '\\', target - at);
        if (backslash == nullptr) {
            at = target;
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(backslash) - text);
        at += at + 1 < length && text[at + 1] == 'u' ? 6 : 2;
    }
    while (at < length) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) == 0x80) {
            ++at;
        } else if (lowSurrogateEscape(text + at, length - at)) {
            at += 6;
        } else {
            break;
        }
    }
    // An escape cut short by the end of the text can carry `at` beyond it.
    return std::min(at, length);
}

thread_local const LongStrings* t_active = nullptr;

} // namespace

simdjson::error_code LongStrings::check(
    simdjson::dom::parser& parser, const char* text, std::size_t length, bool escaped, std::string* unescaped)
{
    std::string piece;
    // Each piece is put in quotes and parsed as a document of its own, so the parser's buffers
    // grow with the piece and not with the whole string.
    for (std::size_t from = 0; from < length;) {
        const std::size_t end = pieceEnd(text, from, length);
        piece.clear();
        piece.reserve(end - from + 2 + simdjson::SIMDJSON_PADDING);
        piece += '"';
        piece.append(text + from, end - from);
        piece += '"';
        // Taken before the padding is added. The parser may read past the end by that many bytes,
        // and `false` tells it that they are there, so it makes no copy of its own.
        const std::size_t pieceLength = piece.size();
        piece.append(simdjson::SIMDJSON_PADDING, '\0');
        std::string_view value;
        const auto error = parser.parse(piece.data(), pieceLength, false).get(value);
        if (error != simdjson::SUCCESS)
            return error;
        // `value` points into the parser's buffer, which the next piece overwrites, so it is
        // appended at once. `unescaped` may be null only when `escaped` is false.
        if (escaped)
            unescaped->append(value);
        from = end;
    }
    return simdjson::SUCCESS;
}

simdjson::error_code LongStrings::build(simdjson::dom::parser& parser, const char* json, std::size_t length)
{
    clear();
    std::size_t copied = 0; // json[0, copied) is in the skeleton
    std::size_t at = 0;
    while (at < length) {
        const void* quote = std::memchr(json + at, '"', length - at);
        if (quote == nullptr)
            break;
        const auto open = static_cast<std::size_t>(static_cast<const char*>(quote) - json);
        // The closing quote is the first one after an even run of backslashes.
        std::size_t close = open + 1;
        for (;;) {
            const void* next = std::memchr(json + close, '"', length - close);
            if (next == nullptr) {
                close = length;
                break;
            }
            close = static_cast<std::size_t>(static_cast<const char*>(next) - json);
            std::size_t run = close;
            while (run > open + 1 && json[run - 1] == '\\')
                --run;
            if ((close - run) % 2 == 0)
                break;
            ++close;
        }
        if (close >= length)
            break; // an open string: the parser names the fault
        const std::size_t textLength = close - open - 1;
        if (textLength >= kLongString && !isKey(json, close + 1, length)) {
            const char* text = json + open + 1;
            const bool escaped = std::memchr(text, '\\', textLength) != nullptr;
            std::string copy;
            // After an error skeleton() is still empty, since its length is set only at the end;
            // long strings already taken stay until the next clear() or build().
            if (const auto error = check(parser, text, textLength, escaped, escaped ? &copy : nullptr))
                return error;
            // Copies up to and including the opening quote. In {"a":"..."} the quote stands at 5,
            // so the first six bytes go in, then the placeholder and a new closing quote.
            m_skeleton.append(json + copied, open + 1 - copied);
            // The number is the index the string is about to get, so this must come before
            // emplace_back.
            m_skeleton += placeholder(m_strings.size());
            m_skeleton += '"';
            m_strings.emplace_back(escaped ? std::string_view(copy) : std::string_view(text, textLength));
            copied = close + 1;
        }
        at = close + 1;
    }
    if (m_strings.empty())
        return simdjson::SUCCESS; // the object is parsed as it stands: no copy of it
    m_skeleton.append(json + copied, length - copied);
    // Set before the padding, so that the view excludes it.
    m_skeletonLength = m_skeleton.size();
    m_skeleton.append(simdjson::SIMDJSON_PADDING, '\0');
    return simdjson::SUCCESS;
}

std::optional<std::size_t> LongStrings::indexOf(std::string_view text) const
{
    const std::string& key = placeholderKey();
    if (m_strings.empty() || !text.starts_with(key))
        return std::nullopt;
    std::size_t index = 0;
    const char* digits = text.data() + key.size();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(digits, end, index);
    // from_chars also takes leading zeros, so "007" would read as 7; comparing with the rebuilt
    // placeholder admits only the exact form that build() writes.
    if (error != std::errc() || stop != end || index >= m_strings.size() || text != placeholder(index))
        return std::nullopt;
    return index;
}

std::optional<std::string_view> LongStrings::resolve(std::string_view text) const
{
    if (const auto index = indexOf(text))
        return m_strings[*index].view();
    return std::nullopt;
}

std::optional<SharedText> LongStrings::resolveShared(std::string_view text) const
{
    if (const auto index = indexOf(text))
        return m_strings[*index];
    return std::nullopt;
}

void LongStrings::clear()
{
    if (m_skeleton.empty() && m_strings.empty())
        return; // every small object's decode ends here: nothing was built
    // Swapping with an empty temporary frees the memory, while clear() on the string or vector
    // would keep its capacity for the next object.
    std::string().swap(m_skeleton);
    m_skeletonLength = 0;
    std::vector<SharedText>().swap(m_strings);
}

LongStringScope::LongStringScope(const LongStrings& strings)
    : m_previous(t_active)
{
    t_active = &strings;
}

LongStringScope::~LongStringScope()
{
    // Restoring the earlier pointer lets scopes nest, provided that they end in reverse order on
    // the thread that opened them.
    t_active = m_previous;
}

std::string_view resolvedString(std::string_view text)
{
    if (t_active == nullptr)
        return text;
    // Text that is no placeholder, such as a short string of the same object, comes back
    // unchanged.
    return t_active->resolve(text).value_or(text);
}

SharedText sharedString(std::string_view text)
{
    if (t_active != nullptr) {
        if (auto shared = t_active->resolveShared(text))
            return std::move(*shared);
    }
    return SharedText(text);
}

} // namespace JSON
