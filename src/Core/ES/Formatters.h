#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Signal names as numbered on macOS: the message format fixes the numbers,
// whatever platform reads the capture.
namespace Signals {
// "SIGKILL" for 9; "signal <n>" outside 1–31.
std::string name(std::int64_t number);
} // namespace Signals

namespace CSFlags {
struct Flag {
    std::uint32_t bit;
    std::string_view name;
};
// The 28 named code-signing bits, in display order.
std::span<const Flag> table();
// "0x%08x" followed by " (name, name…)" when any named bit is set.
std::string describe(std::uint32_t flags);
} // namespace CSFlags

// "success" for 0, else the macOS error text and the number: "No such file or
// directory (2)"; numbers without a text give "error <n>". The captures come
// from macOS, whose error numbers differ from this platform's.
std::string errnoName(std::int64_t code);
