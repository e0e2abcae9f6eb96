/*
 * Sizes below 1000 get fixed wording; larger ones are scaled to a unit, rounded, trimmed and given
 * the caller's separator.
 */
#include "Support/ByteCount.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <iterator>

namespace ByteCount {

std::string fileSize(std::int64_t bytes, std::string_view decimalPoint)
{
    if (bytes <= 0)
        return "Zero KB";
    if (bytes == 1)
        return "1 byte";
    if (bytes < 1000)
        return fmt::format("{} bytes", bytes);
    struct Unit {
        std::string_view name;
        int decimals;
    };
    static constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Compares the value as rounded for display: 999500 bytes is 999.5 KB, which rounds to 1000,
    // so it becomes 0.9995 MB and prints as "1 MB".
    while (unit + 1 < std::size(kUnits)
        && std::round(value * std::pow(10.0, kUnits[unit].decimals))
            >= 1000.0 * std::pow(10.0, kUnits[unit].decimals)) {
        value /= 1000.0;
        ++unit;
    }
    std::string number = fmt::format("{:.{}f}", value, kUnits[unit].decimals);
    // Whole kilobytes must skip this, or "500" would shrink to "5".
    if (kUnits[unit].decimals > 0) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    // Comes after the trimming, which looks for '.'.
    if (const auto point = number.find('.'); point != std::string::npos)
        number.replace(point, 1, decimalPoint);
    return fmt::format("{} {}", number, kUnits[unit].name);
}

} // namespace ByteCount
