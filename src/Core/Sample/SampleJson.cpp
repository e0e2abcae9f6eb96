#include "Sample/SampleJson.h"

#include <charconv>

namespace SampleIncident {

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Most strings need no escape at all: copy runs of plain bytes in one go
    // (byte-by-byte appends were a third of the generation time).
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

Json::Json(std::string_view text)
{
    m_text.reserve(text.size() + 2);
    appendJsonString(m_text, text);
}

Json::Json(const std::optional<std::string>& text)
    : Json(text ? Json(std::string_view(*text)) : Json(nullptr))
{ }

Json Json::object(std::initializer_list<Member> members)
{
    std::size_t size = 2;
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
        appendJsonString(text, key);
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
        appendJsonString(text, item);
    }
    text.push_back(']');
    return Json(Serialised{}, std::move(text));
}

std::string Json::integerText(std::int64_t value)
{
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
