#include "ES/JSONNode.h"
#include "Support/Ascii.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

namespace {

using namespace simdjson;

constexpr std::array<std::pair<std::string_view, int>, 9> kRanks = {{
    {"event", 0},
    {"event_type", 1},
    {"time", 2},
    {"process", 3},
    {"target", 4},
    {"args", 5},
    {"executable", 6},
    {"audit_token", 7},
    {"path", 8},
}};
constexpr int kOtherRank = 50;

// The JSON number grammar, hand-written: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
// Sets `integer` when there is neither a fraction nor an exponent.
bool isNumberLiteral(std::string_view text, bool& integer)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return false;
    integer = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        integer = false;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        integer = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

template <class T> std::string integerText(T value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// The number's text: an integer exactly (as written when it does not fit 64
// bits), any other number as the shortest text of its double (as written
// when it is out of the double's range). Absent when it is not a number.
std::optional<std::string> numberText(std::string_view literal)
{
    bool integer = false;
    if (!isNumberLiteral(literal, integer))
        return std::nullopt;
    const char* first = literal.data();
    const char* last = literal.data() + literal.size();
    if (integer) {
        std::int64_t signedValue = 0;
        if (auto [end, error] = std::from_chars(first, last, signedValue);
            error == std::errc() && end == last)
            return integerText(signedValue);
        std::uint64_t unsignedValue = 0;
        if (auto [end, error] = std::from_chars(first, last, unsignedValue);
            error == std::errc() && end == last)
            return integerText(unsignedValue);
        return std::string(literal);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::string(literal);
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// "{12}", "[3]": built by appending, which GCC 12 does not warn about falsely.
std::string bracketed(char open, std::size_t count, char close)
{
    std::string text(1, open);
    text.append(integerText(count)).append(1, close);
    return text;
}

std::string_view trimmedToken(std::string_view token)
{
    while (!token.empty()) {
        const char last = token.back();
        if (last != ' ' && last != '\t' && last != '\n' && last != '\r')
            break;
        token.remove_suffix(1);
    }
    return token;
}

// Walks an on-demand document once, depth first. On-demand values are read
// in document order and each exactly once, which is what the walk does; any
// error leaves the builder failed and the walk unwinds.
class NodeTreeBuilder {
public:
    bool failed() const { return m_failed; }

    template <class Container> void fill(Container& container, JSONNode& node, std::size_t depth)
    {
        if (depth >= JSONNode::kMaxDepth)
            return fail();
        ondemand::json_type type;
        if (container.type().get(type))
            return fail();
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            if (container.get_object().get(object))
                return fail();
            fillObject(object, node, depth);
        } else if (type == ondemand::json_type::array) {
            ondemand::array array;
            if (container.get_array().get(array))
                return fail();
            fillArray(array, node, depth);
        } else if constexpr (std::is_same_v<Container, ondemand::value>) {
            fillScalar(container, type, node);
        } else {
            fail(); // a bare scalar is no tree
        }
    }

private:
    void fail() { m_failed = true; }

    bool count()
    {
        if (++m_nodes > JSONNode::kMaxNodes)
            fail();
        return !m_failed;
    }

    void fillObject(ondemand::object& object, JSONNode& node, std::size_t depth)
    {
        node.kind = JSONNode::Kind::object;
        auto& children = node.children.emplace();
        std::size_t members = 0;
        if (object.count_fields().get(members))
            return fail();
        children.reserve(std::min(members, JSONNode::kMaxNodes));
        for (auto result : object) {
            ondemand::field field;
            std::string_view name;
            if (std::move(result).get(field) || field.unescaped_key().get(name) || !count())
                return fail();
            JSONNode child;
            child.key = std::string(name);
            child.id.reserve(node.id.size() + 1 + name.size());
            child.id.append(node.id).append(1, '.').append(name);
            ondemand::value value = field.value();
            fill(value, child, depth + 1);
            if (m_failed)
                return;
            children.push_back(std::move(child));
        }
        // Stable: duplicate names keep their document order.
        std::stable_sort(children.begin(), children.end(), [](const JSONNode& a, const JSONNode& b) {
            const int rankA = JSONNode::order(a.key);
            const int rankB = JSONNode::order(b.key);
            return rankA != rankB ? rankA < rankB : a.key < b.key;
        });
        node.value = bracketed('{', children.size(), '}');
    }

    void fillArray(ondemand::array& array, JSONNode& node, std::size_t depth)
    {
        node.kind = JSONNode::Kind::array;
        auto& children = node.children.emplace();
        // One allocation for a wide array instead of a doubling series (each
        // step of which the kernel zeroes afresh past malloc's mmap threshold).
        std::size_t members = 0;
        if (array.count_elements().get(members))
            return fail();
        children.reserve(std::min(members, JSONNode::kMaxNodes));
        for (auto result : array) {
            ondemand::value value;
            if (std::move(result).get(value) || !count())
                return fail();
            JSONNode child;
            child.key = bracketed('[', children.size(), ']');
            child.id.reserve(node.id.size() + child.key.size());
            child.id.append(node.id).append(child.key);
            fill(value, child, depth + 1);
            if (m_failed)
                return;
            children.push_back(std::move(child));
        }
        node.value = bracketed('[', children.size(), ']');
    }

    void fillScalar(ondemand::value& container, ondemand::json_type type, JSONNode& node)
    {
        switch (type) {
        case ondemand::json_type::string: {
            std::string_view text;
            if (container.get_string().get(text))
                return fail();
            node.kind = JSONNode::Kind::string;
            node.value = std::string(text);
            return;
        }
        case ondemand::json_type::number: {
            auto text = numberText(trimmedToken(container.raw_json_token()));
            if (!text)
                return fail();
            node.kind = JSONNode::Kind::number;
            node.value = std::move(*text);
            return;
        }
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (container.get_bool().get(flag))
                return fail();
            node.kind = JSONNode::Kind::boolean;
            node.value = flag ? "true" : "false";
            return;
        }
        case ondemand::json_type::null: {
            bool isNull = false;
            if (container.is_null().get(isNull) || !isNull)
                return fail();
            node.kind = JSONNode::Kind::null;
            node.value = "null";
            return;
        }
        default:
            return fail();
        }
    }

    std::size_t m_nodes = 0;
    bool m_failed = false;
};

// True when `raw` is whitespace, one object or array, then whitespace. The
// walk below validates what is inside; this scan finds where the top-level
// value ends, which the walk does not check.
bool isOneContainer(std::string_view raw)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while (i < raw.size() && isSpace(raw[i]))
        ++i;
    if (i == raw.size() || (raw[i] != '{' && raw[i] != '['))
        return false;
    std::size_t depth = 0;
    bool inString = false;
    for (; i < raw.size(); ++i) {
        const char byte = raw[i];
        if (inString) {
            if (byte == '\\')
                ++i;
            else if (byte == '"')
                inString = false;
        } else if (byte == '"') {
            inString = true;
        } else if (byte == '{' || byte == '[') {
            if (++depth > JSONNode::kMaxDepth)
                return false;
        } else if (byte == '}' || byte == ']') {
            if (depth == 0 || --depth == 0)
                break;
        }
    }
    if (i == raw.size())
        return false;
    for (++i; i < raw.size(); ++i)
        if (!isSpace(raw[i]))
            return false;
    return true;
}

} // namespace

int JSONNode::order(std::string_view name)
{
    for (const auto& [rankedName, rank] : kRanks)
        if (rankedName == name)
            return rank;
    return kOtherRank;
}

std::optional<JSONNode> JSONNode::build(std::string_view raw)
{
    // The parser is per call: the tree is built for one event at a time
    // (on a worker when it is large), and a parser's buffers are sized by
    // the document.
    if (!isOneContainer(raw))
        return std::nullopt;
    const padded_string padded(raw);
    ondemand::parser parser;
    ondemand::document document;
    if (const auto error = parser.iterate(padded).get(document)) {
        // Not the event's fault: the caller says memory ran out, not that
        // the bytes are no JSON.
        if (error == simdjson::MEMALLOC)
            throw std::bad_alloc();
        return std::nullopt;
    }
    ondemand::json_type type;
    if (document.type().get(type))
        return std::nullopt;
    if (type != ondemand::json_type::object && type != ondemand::json_type::array)
        return std::nullopt;
    JSONNode root;
    root.id.assign(1, '$');
    root.key.assign(1, '$');
    NodeTreeBuilder builder;
    builder.fill(document, root, 0);
    if (builder.failed())
        return std::nullopt;
    return root;
}
