#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A 128-bit identifier in the canonical 8-4-4-4-12 form. Plain value: who
// makes one decides whether it is random or derived from content.
struct Uuid {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

    // 36 characters, upper-case hexadecimal with hyphens.
    std::string text() const
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(36);
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20)
                out += '-';
            const std::uint64_t word = i < 16 ? high : low;
            const int shift = 60 - 4 * (i % 16);
            out += kDigits[(word >> shift) & 0xf];
        }
        return out;
    }

    // The same bits with the version nibble set to `version` and the RFC 4122
    // variant, so the text reads as a valid UUID of that version.
    constexpr Uuid withVersion(unsigned version) const
    {
        return Uuid{(high & ~0xF000ull) | (static_cast<std::uint64_t>(version & 0xF) << 12),
            (low & ~(0x3ull << 62)) | (0x2ull << 62)};
    }
};

// A new random (version 4) UUID from the kernel's random source; any thread.
Uuid randomUuid();

// The 8-4-4-4-12 hexadecimal form, either case; nothing for anything else.
std::optional<Uuid> parseUuid(std::string_view text);

template <> struct std::hash<Uuid> {
    std::size_t operator()(const Uuid& id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.high ^ (id.low * 0x9e3779b97f4a7c15ull));
    }
};
