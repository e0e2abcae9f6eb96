#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// macOS's standard accounts and groups (ids below 500, plus nobody and
// nogroup). Captures come from a Mac, and this machine's accounts are not the
// Mac's, so off macOS the resolver names ids from this table.
namespace MacAccounts {
std::optional<std::string_view> userName(std::uint32_t uid);
std::optional<std::string_view> groupName(std::uint32_t gid);
} // namespace MacAccounts
