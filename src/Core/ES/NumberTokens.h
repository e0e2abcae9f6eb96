#pragma once

#include <cstddef>
#include <span>

namespace JSON {

// Overwrites, in place, each number of the JSON text that is well formed but
// cannot be held by the JSON parser (an integer beyond 64 bits, a real beyond
// the range of a double) with 1e300 of its sign and spaces, so that the rest
// of the text reads and the field takes its fallback for a number out of its
// range: an integer field its value for an unknown number (a user id reads
// as unset, never as root), a real field a huge value. Strings and malformed
// numbers are left as they are. Returns how many were overwritten.
std::size_t clampUnreadableNumbers(std::span<char> json);

} // namespace JSON
