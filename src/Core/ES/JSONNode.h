#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One node of the display tree of an event's JSON object: its key path, key,
// value text and kind, and, for objects and arrays, its members in display
// order. Built from raw capture bytes, which are untrusted: nesting deeper
// than kMaxDepth or more than kMaxNodes nodes refuse the whole document.
struct JSONNode {
    enum class Kind : std::uint8_t { object, array, string, number, boolean, null };

    // "$" for the root, "$.a.b" for members, "$.a[2]" for array elements.
    std::string id;
    // "$" for the root, the member name, or "[i]" for an array element.
    std::string key;
    // "{n}", "[n]", the string itself, the number's text, "true"/"false", "null".
    std::optional<std::string> value;
    Kind kind = Kind::null;
    // Objects and arrays only (possibly empty); absent for every other kind.
    std::optional<std::vector<JSONNode>> children;

    bool hasChildren() const { return children && !children->empty(); }

    // Levels of objects and arrays, the root's included.
    static constexpr std::size_t kMaxDepth = 256;
    static constexpr std::size_t kMaxNodes = 1'000'000;

    // The tree of `raw` when it is one JSON object or array (surrounding
    // whitespace allowed); absent for anything else, and for documents past
    // the caps. Integers keep every digit as written, also beyond 64 bits;
    // other numbers read as a double show the shortest text that reads back
    // as that double. Memory that runs out throws std::bad_alloc, the
    // parser's own buffers included: that is no fault of the bytes.
    static std::optional<JSONNode> build(std::string_view raw);

    // The display rank of a member name: "event" 0 … "path" 8, every other 50.
    // Members sort by rank, then by name.
    static int order(std::string_view name);
};
