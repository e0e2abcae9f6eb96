#pragma once

#include "Model/JSONString.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace SampleIncident {

// One JSON value of the sample capture, held already serialised in compact
// form. Objects keep their members in the order given, so the generator writes
// the same bytes on every run. The sample writes only integers, booleans,
// strings, null, arrays and objects: there is deliberately no floating-point
// constructor.
class Json {
public:
    using Member = std::pair<std::string_view, Json>;

    Json()
        : m_text("null")
    { }
    Json(std::nullptr_t)
        : m_text("null")
    { }
    Json(bool value)
        : m_text(value ? "true" : "false")
    { }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Json(T value)
        : m_text(integerText(value))
    { }
    Json(std::string_view text);
    Json(const char* text)
        : Json(std::string_view(text))
    { }
    Json(const std::string& text)
        : Json(std::string_view(text))
    { }
    // An absent string is written as null.
    Json(const std::optional<std::string>& text);

    static Json object(std::initializer_list<Member> members);
    static Json array(std::initializer_list<Json> items);
    static Json stringArray(std::span<const std::string> items);

    const std::string& text() const { return m_text; }

private:
    struct Serialised { };
    Json(Serialised, std::string text)
        : m_text(std::move(text))
    { }

    static std::string integerText(std::int64_t value);
    static std::string integerText(std::uint64_t value);
    template <std::integral T> static std::string integerText(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return integerText(static_cast<std::int64_t>(value));
        else
            return integerText(static_cast<std::uint64_t>(value));
    }

    std::string m_text;
};

} // namespace SampleIncident
