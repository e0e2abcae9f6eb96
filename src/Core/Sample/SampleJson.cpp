/*
 * Builds JSON by joining finished text. Each value already holds its own serialisation, so objects
 * and arrays only put brackets, commas and keys around their parts, and no part is escaped twice.
 * Strings and keys pass through appendJSONString, integers through std::to_chars. The private
 * Serialised tag marks finished text, which the public string constructors would otherwise quote
 * as a JSON string.
 */
#include "Sample/SampleJson.h"

#include <charconv>

namespace SampleIncident {

Json::Json(std::string_view text)
{
    m_text.reserve(text.size() + 2);
    appendJSONString(m_text, text);
}

Json::Json(const std::optional<std::string>& text)
    : Json(text ? Json(std::string_view(*text)) : Json(nullptr))
{ }

Json Json::object(std::initializer_list<Member> members)
{
    std::size_t size = 2;
    // The four extra bytes cover the key's quotes, the colon and the comma. A key that needs
    // escapes only makes the buffer grow.
    for (const auto& [key, value] : members)
        size += key.size() + value.m_text.size() + 4;
    std::string text;
    text.reserve(size);
    text.push_back('{');
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first)
            text.push_back(',');
        first = false;
        appendJSONString(text, key);
        text.push_back(':');
        text += value.m_text;
    }
    text.push_back('}');
    return Json(Serialised{}, std::move(text));
}

Json Json::array(std::initializer_list<Json> items)
{
    std::size_t size = 2;
    for (const Json& item : items)
        size += item.m_text.size() + 1;
    std::string text;
    text.reserve(size);
    text.push_back('[');
    bool first = true;
    for (const Json& item : items) {
        if (!first)
            text.push_back(',');
        first = false;
        text += item.m_text;
    }
    text.push_back(']');
    return Json(Serialised{}, std::move(text));
}

Json Json::stringArray(std::span<const std::string> items)
{
    std::string text = "[";
    bool first = true;
    for (const std::string& item : items) {
        if (!first)
            text.push_back(',');
        first = false;
        appendJSONString(text, item);
    }
    text.push_back(']');
    return Json(Serialised{}, std::move(text));
}

std::string Json::integerText(std::int64_t value)
{
    // The longest 64-bit result, -9223372036854775808, has 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Json::integerText(std::uint64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace SampleIncident
