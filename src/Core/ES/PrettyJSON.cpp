#include "ES/ESParser.h"
#include "Model/UTF8.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace ESParser {

namespace {

// Serialising recurses once per nesting level, so deeper documents are shown
// as text instead (simdjson, which framed the event, stops at the same depth).
constexpr std::size_t kMaxDepth = 1024;

bool nestingWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (inString) {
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

} // namespace

std::string prettyJSON(std::string_view raw)
{
    if (nestingWithin(raw, kMaxDepth)) {
        auto value = nlohmann::json::parse(raw.begin(), raw.end(), nullptr, false);
        if (!value.is_discarded() && (value.is_object() || value.is_array()))
            return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return UTF8::lossy(raw);
}

} // namespace ESParser
