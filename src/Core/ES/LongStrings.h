#pragma once

#include "Model/SharedText.h"

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A JSON parser's buffers grow with the bytes it parses, not with what they
// hold: simdjson's DOM takes some 14 bytes of memory for each byte of a
// document, whatever its shape, so a 500 MB argument would need 7 GB. An
// object this large is parsed as its skeleton instead: a copy in which every
// long string value stands replaced by a short placeholder. The long strings
// are checked (and unescaped where they hold escapes) piece by piece with
// the same parser, and JSONValue::string() reads a placeholder as the string
// it stands for while the object is decoded. The object's parse then needs
// the skeleton's few bytes of parser memory, plus one copy of each long string
// that the events then share.
namespace JSON {

class LongStrings {
public:
    // Objects from this size on are parsed through their skeleton.
    static constexpr std::size_t kSkeletonFrom = std::size_t{1} << 20;
    // String values of at least this many bytes between their quotes are
    // taken out of the skeleton.
    static constexpr std::size_t kLongString = std::size_t{16} << 10;
    // Long strings are checked in pieces of about this size, which is what
    // the parser's buffers grow to for them.
    static constexpr std::size_t kPiece = std::size_t{256} << 10;

    // Takes the long string values out of json[0, length), checking each as
    // the parser would (UTF-8, control characters, escapes) with `parser`.
    // SUCCESS, or the parser's error for the first long string that is not
    // valid; MEMALLOC when the parser could not grow. Any earlier skeleton
    // is dropped first. The bytes are not read again afterwards.
    simdjson::error_code build(simdjson::dom::parser& parser, const char* json, std::size_t length);

    // The object with its long strings replaced, followed by
    // SIMDJSON_PADDING zero bytes (not counted in the view).
    std::string_view skeleton() const { return {m_skeleton.data(), m_skeletonLength}; }
    std::size_t count() const { return m_strings.size(); }

    // The long string `text` stands for, when it is one of this skeleton's
    // placeholders.
    std::optional<std::string_view> resolve(std::string_view text) const;
    // The same as the one shared copy the skeleton holds of it.
    std::optional<SharedText> resolveShared(std::string_view text) const;

    // Lets the strings, the copies and the skeleton go.
    void clear();

private:
    simdjson::error_code check(simdjson::dom::parser& parser, const char* text, std::size_t length,
        bool escaped, std::string* unescaped);

    // The index of the long string a placeholder stands for.
    std::optional<std::size_t> indexOf(std::string_view text) const;

    std::string m_skeleton;
    std::size_t m_skeletonLength = 0;
    // Unescaped, in copies the events share: once they are made the
    // object's bytes are no longer needed.
    std::vector<SharedText> m_strings;
};

// While one lives, JSONValue::string() on this thread resolves the
// placeholders of `strings`.
class LongStringScope {
public:
    explicit LongStringScope(const LongStrings& strings);
    ~LongStringScope();
    LongStringScope(const LongStringScope&) = delete;
    LongStringScope& operator=(const LongStringScope&) = delete;

private:
    const LongStrings* m_previous;
};

// What a string value read on this thread stands for: itself, or the long
// string of the skeleton being decoded.
std::string_view resolvedString(std::string_view text);
// The same as a shared text: the skeleton's own copy of a long string.
SharedText sharedString(std::string_view text);

} // namespace JSON
