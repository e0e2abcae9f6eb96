/*
 * Makes UUIDs from random bits and reads them from text. Both paths fill two 64-bit words, the
 * high one holding the first 16 digits.
 */
#include "Model/Uuid.h"

#include "Support/Ascii.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

Uuid randomUuid()
{
    std::uint64_t words[2] = {0, 0};
    std::size_t filled = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    // A call may be interrupted or return fewer bytes than asked, so each round continues at
    // `filled`.
    while (filled < sizeof words) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof words - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled < sizeof words) {
        // A kernel without getrandom: the library's own source.
        std::random_device device;
        for (auto& word : words)
            word = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    // Overwrites six bits with version and variant, leaving 122 random.
    return Uuid{words[0], words[1]}.withVersion(4);
}

std::optional<Uuid> parseUuid(std::string_view text)
{
    // With the four hyphens required below, this length leaves exactly 32 digits, filling both
    // words.
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        const int value = hexDigitValue(c);
        if (value < 0)
            return std::nullopt;
        // Hyphens do not advance `digits`, so i = 19 is digit 16, the first of `low`.
        std::uint64_t& word = digits < 16 ? id.high : id.low;
        word = (word << 4) | static_cast<unsigned>(value);
        ++digits;
    }
    return id;
}
