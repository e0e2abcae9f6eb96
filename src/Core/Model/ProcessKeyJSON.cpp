/*
 * Turns a process key into compact JSON text and back. Decoding parses without exceptions, then
 * checks that the value is an object and reads its members one after the other. The first check
 * that fails ends it and leaves its reason in the caller's string, if one was given.
 */
#include "Model/ProcessKeyJSON.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ProcessKeyJSON {

namespace {

using Json = nlohmann::json;

// A whole number that fits 32 bits signed: an integer, or a number written
// with a fraction of zero (412.0). Anything else is not one.
std::optional<std::int32_t> int32Of(const Json& value)
{
    // Must come before the signed test, which also holds for unsigned values: read as signed,
    // 18446744073709551615 would become -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min()
            || number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is checked before the cast because converting a double that does not fit is
        // undefined behaviour; 412.5 fails on the truncation, and both limits are exact as
        // doubles.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -2147483648.0
            && number <= 2147483647.0)
            return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

// The result is false in every case, so a check can report and fail in one statement.
bool keyFailure(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

bool keyMember(const Json& object, const char* key, std::int32_t& out, std::string* error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return keyFailure(error, fmt::format("\"{}\" is missing", key));
    const auto number = int32Of(*found);
    if (!number)
        return keyFailure(error, fmt::format("\"{}\" is not a 32-bit integer", key));
    out = *number;
    return true;
}

Json toJson(const ProcessKey& key)
{
    return Json{{"pid", key.pid}, {"version", key.version}};
}

std::optional<ProcessKey> fromJson(const Json& value, std::string* error)
{
    if (!value.is_object()) {
        keyFailure(error, "not an object");
        return std::nullopt;
    }
    ProcessKey key;
    // Stops at the first bad member: for an empty object the reason names "pid" only.
    if (!keyMember(value, "pid", key.pid, error) || !keyMember(value, "version", key.version, error))
        return std::nullopt;
    return key;
}

} // namespace

std::string encode(const ProcessKey& key)
{
    return toJson(key).dump();
}

std::optional<ProcessKey> decode(std::string_view json, std::string* error)
{
    // The last argument turns exceptions off; malformed text yields a discarded value instead,
    // which is tested next.
    const Json value = Json::parse(json.begin(), json.end(), nullptr, false);
    if (value.is_discarded()) {
        keyFailure(error, "not JSON");
        return std::nullopt;
    }
    return fromJson(value, error);
}

} // namespace ProcessKeyJSON
