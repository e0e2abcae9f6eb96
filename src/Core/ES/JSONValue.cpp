/*
 * Turns simdjson elements into optional C++ values, giving nullopt where a value is missing or of
 * the wrong kind. A typed getter of JSONObject looks its key up through value() and hands the
 * result to the matching JSONValue reader by way of member(). Integer reads then take one of three
 * routes: integerBits wraps what is too large, integerIn refuses what its type cannot hold, and
 * fittedBits accepts either the signed or the unsigned range of a width. String reads pass through
 * the placeholder lookup of LongStrings, so their result depends on the LongStringScope active on
 * the calling thread.
 */
#include "ES/JSONValue.h"

#include "ES/LongStrings.h"

#include <cmath>
#include <limits>
#include <utility>

namespace JSON {

namespace {

// Low 64 bits of the integer part of a double, without any out-of-range cast.
std::uint64_t doubleBits(double value)
{
    // NaN and infinities must leave here: trunc and fmod would not make them finite, and casting
    // them to an integer is undefined.
    if (!std::isfinite(value))
        return 0;
    double whole = std::trunc(value);
    // For example 2^64 + 4096 leaves 4096. fmod keeps the sign of its first argument, so a huge
    // negative value still reaches the negation at the end.
    constexpr double kTwo64 = 18446744073709551616.0;
    // fmod is exact, so this keeps the low-order bits of huge values.
    if (whole >= kTwo64 || whole <= -kTwo64)
        whole = std::fmod(whole, kTwo64);
    // Now |whole| < 2^64, so the magnitude converts without overflow; a
    // negative value's pattern is its magnitude negated modulo 2^64.
    if (whole >= 0)
        return static_cast<std::uint64_t>(whole);
    // -1.5 was cut to -1, so this gives 0 - 1, which wraps to 0xFFFFFFFFFFFFFFFF, the same bits as
    // an int64 of -1.
    return std::uint64_t{0} - static_cast<std::uint64_t>(-whole);
}

} // namespace

std::optional<std::uint64_t> integerBits(simdjson::dom::element element)
{
    // The type is tested before each read, so value_unsafe() is called only on a getter that
    // matches and cannot have failed.
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
        return static_cast<std::uint64_t>(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return element.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE:
        return doubleBits(element.get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return element.get_bool().value_unsafe() ? 1 : 0;
    default:
        return std::nullopt;
    }
}

template <typename T> std::optional<T> integerIn(simdjson::dom::element element)
{
    switch (element.type()) {
    case simdjson::dom::element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        // std::in_range compares the mathematical values whatever the signedness: -1 is outside
        // uint64_t, while a plain comparison would first convert it to 2^64 - 1.
        return std::in_range<T>(value) ? std::optional<T>(static_cast<T>(value)) : std::nullopt;
    }
    case simdjson::dom::element_type::UINT64: {
        const std::uint64_t value = element.get_uint64().value_unsafe();
        return std::in_range<T>(value) ? std::optional<T>(static_cast<T>(value)) : std::nullopt;
    }
    case simdjson::dom::element_type::DOUBLE: {
        // The bounds are powers of two (or 0), so they are exact as doubles
        // and a value inside them converts without overflow.
        const double whole = std::trunc(element.get_double().value_unsafe());
        // For an unsigned T this is 0, and -0.5 still passes: it was cut to -0.0, which compares
        // equal to 0.
        const double lowest = static_cast<double>(std::numeric_limits<T>::min());
        // `digits` leaves out the sign bit, so this is 2^31 for int32_t and 2^64 for uint64_t. The
        // bound itself is excluded: 2147483647.9 is cut to 2147483647 and fits int32_t,
        // 2147483648.0 does not.
        const double beyond = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (!(whole >= lowest && whole < beyond)) // NaN fails too
            return std::nullopt;
        return static_cast<T>(whole);
    }
    case simdjson::dom::element_type::BOOL:
        return static_cast<T>(element.get_bool().value_unsafe() ? 1 : 0);
    default:
        return std::nullopt;
    }
}

// The accepted range runs from -2^(width-1) to 2^width - 1, the signed and unsigned ranges joined.
// A width of 0 would break the shifts below.
std::optional<std::uint64_t> fittedBits(simdjson::dom::element element, unsigned width)
{
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
    const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    switch (element.type()) {
    case simdjson::dom::element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        // Each int64 fits 64 bits, and at that width the negation below would overflow.
        if (width < 64) {
            // For width 32 this is -2147483648. The upper limit is checked only for positive
            // values, because a negative one cast to unsigned would look larger than the mask.
            const std::int64_t lowest = -(std::int64_t{1} << (width - 1));
            if (value < lowest || (value > 0 && static_cast<std::uint64_t>(value) > mask))
                return std::nullopt;
        }
        // The mask drops the sign extension: -1 at width 32 goes from 0xFFFFFFFFFFFFFFFF to
        // 4294967295.
        return static_cast<std::uint64_t>(value) & mask;
    }
    case simdjson::dom::element_type::UINT64: {
        const std::uint64_t value = element.get_uint64().value_unsafe();
        if (value > mask)
            return std::nullopt;
        return value;
    }
    case simdjson::dom::element_type::DOUBLE: {
        // Both bounds are powers of two, exact as doubles; inside them the
        // magnitude converts without overflow.
        const double whole = std::trunc(element.get_double().value_unsafe());
        const double lowest = -std::ldexp(1.0, static_cast<int>(width) - 1);
        // Excluded, like the bound in integerIn: at width 32, 4294967295.5 is cut to 4294967295
        // and fits, 4294967296.0 does not.
        const double beyond = std::ldexp(1.0, static_cast<int>(width));
        if (!(whole >= lowest && whole < beyond)) // NaN fails too
            return std::nullopt;
        if (whole >= 0)
            return static_cast<std::uint64_t>(whole);
        return (std::uint64_t{0} - static_cast<std::uint64_t>(-whole)) & mask;
    }
    case simdjson::dom::element_type::BOOL:
        return element.get_bool().value_unsafe() ? 1 : 0;
    default:
        return std::nullopt;
    }
}

// The template's body is visible only in this file, so other files can link against these four
// types alone; a further type needs its own line here.
template std::optional<std::int64_t> integerIn<std::int64_t>(simdjson::dom::element);
template std::optional<std::uint64_t> integerIn<std::uint64_t>(simdjson::dom::element);
template std::optional<std::int32_t> integerIn<std::int32_t>(simdjson::dom::element);
template std::optional<std::uint32_t> integerIn<std::uint32_t>(simdjson::dom::element);

} // namespace JSON

namespace {

// A typed read of one member: absent when the key is missing.
template <typename T>
std::optional<T> member(
    const JSONObject& object, std::string_view key, std::optional<T> (JSONValue::*read)() const)
{
    // A null member is found here and then refused by the reader, so callers of the typed getters
    // cannot tell null from a missing key; value() can.
    const auto found = object.value(key);
    return found ? ((*found).*read)() : std::nullopt;
}

} // namespace

std::optional<JSONObject> JSONValue::object() const
{
    simdjson::dom::object object;
    if (m_element.get(object) != simdjson::SUCCESS)
        return std::nullopt;
    return JSONObject(object);
}

std::optional<JSONArray> JSONValue::array() const
{
    simdjson::dom::array array;
    if (m_element.get(array) != simdjson::SUCCESS)
        return std::nullopt;
    return JSONArray(array);
}

std::optional<std::string_view> JSONValue::string() const
{
    std::string_view text;
    if (m_element.get(text) != simdjson::SUCCESS)
        return std::nullopt;
    // The view points into the simdjson document, or into the LongStrings in scope when the text
    // was a placeholder, and lives no longer than its source.
    return JSON::resolvedString(text);
}

std::optional<SharedText> JSONValue::sharedString() const
{
    std::string_view text;
    if (m_element.get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return JSON::sharedString(text);
}

std::optional<std::int64_t> JSONValue::int64() const
{
    // Integers above 2^63 - 1 wrap to negative: 18446744073709551615 reads as -1. checkedInt64()
    // reads the same value as absent.
    if (auto bits = JSON::integerBits(m_element))
        return static_cast<std::int64_t>(*bits);
    return std::nullopt;
}

std::optional<std::uint64_t> JSONValue::uint64() const
{
    return JSON::integerBits(m_element);
}

std::optional<std::int32_t> JSONValue::int32() const
{
    // The upper 32 bits are dropped: 4294967297 reads as 1, and 2147483648 as -2147483648.
    if (auto bits = JSON::integerBits(m_element))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
    return std::nullopt;
}

std::optional<std::uint32_t> JSONValue::uint32() const
{
    if (auto bits = JSON::integerBits(m_element))
        return static_cast<std::uint32_t>(*bits);
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::checkedInt64() const
{
    return JSON::integerIn<std::int64_t>(m_element);
}

std::optional<std::uint32_t> JSONValue::bits32() const
{
    // fittedBits has already cleared the upper 32 bits, so this cast loses nothing.
    if (auto bits = JSON::fittedBits(m_element, 32))
        return static_cast<std::uint32_t>(*bits);
    return std::nullopt;
}

std::optional<std::uint64_t> JSONValue::bits64() const
{
    return JSON::fittedBits(m_element, 64);
}

std::optional<bool> JSONValue::boolean() const
{
    switch (m_element.type()) {
    case simdjson::dom::element_type::BOOL:
        return m_element.get_bool().value_unsafe();
    case simdjson::dom::element_type::INT64:
        return m_element.get_int64().value_unsafe() != 0;
    case simdjson::dom::element_type::UINT64:
        return m_element.get_uint64().value_unsafe() != 0;
    case simdjson::dom::element_type::DOUBLE:
        // The double is compared uncut, so 0.5 is true here although the integer readers give 0
        // for it.
        return m_element.get_double().value_unsafe() != 0.0;
    default:
        return std::nullopt;
    }
}

std::optional<JSONValue> JSONObject::value(std::string_view key) const
{
    simdjson::dom::element element;
    // at_key walks the members in order and stops at the first match, so the first of duplicate
    // keys wins and each lookup costs time in proportion to the object's size.
    if (m_object.at_key(key).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    return JSONValue(element);
}

std::optional<JSONObject> JSONObject::dict(std::string_view key) const
{
    return member(*this, key, &JSONValue::object);
}

std::optional<JSONArray> JSONObject::array(std::string_view key) const
{
    return member(*this, key, &JSONValue::array);
}

std::optional<std::string_view> JSONObject::string(std::string_view key) const
{
    return member(*this, key, &JSONValue::string);
}

std::optional<std::int64_t> JSONObject::int64(std::string_view key) const
{
    return member(*this, key, &JSONValue::int64);
}

std::optional<std::uint64_t> JSONObject::uint64(std::string_view key) const
{
    return member(*this, key, &JSONValue::uint64);
}

std::optional<std::int32_t> JSONObject::int32(std::string_view key) const
{
    return member(*this, key, &JSONValue::int32);
}

std::optional<std::uint32_t> JSONObject::uint32(std::string_view key) const
{
    return member(*this, key, &JSONValue::uint32);
}

std::optional<bool> JSONObject::boolean(std::string_view key) const
{
    return member(*this, key, &JSONValue::boolean);
}
