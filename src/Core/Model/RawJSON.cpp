#include "Model/RawJSON.h"

#include "Model/Uuid.h"
#include "Model/VisibleText.h"
#include "Support/MappedFile.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace RawJSON {

std::optional<SharedBytes> read(const ESEvent& event, std::string* error)
{
    if (event.raw.empty() || !MappedFile::contains(event.raw.data()))
        return event.raw;
    std::string copy;
    if (!appendTo(copy, event, error))
        return std::nullopt;
    return SharedBytes(std::move(copy));
}

bool appendTo(std::string& text, const ESEvent& event, std::string* error)
{
    const SharedBytes& raw = event.raw;
    if (raw.empty() || !MappedFile::contains(raw.data())) {
        text += raw.view();
        return true;
    }
    // Read from the file, not through the mapping: a truncated file's
    // vanished pages would fault, and the copy is taken once.
    const std::size_t start = text.size();
    text.resize(start + raw.size());
    MappedFile::copy(raw.data(), raw.size(), text.data() + start);
    if (checksum(std::string_view(text).substr(start)) == event.rawChecksum)
        return true;
    text.resize(start);
    if (error)
        *error = goneMessage(MappedFile::fileName(raw.data()));
    return false;
}

std::string goneMessage(std::string_view fileName)
{
    return fmt::format("{} changed on disk after it was opened; its raw JSON is no longer available",
        VisibleText::escaped(fileName));
}

namespace {

// SipHash-1-3 under a key drawn once per process. The checksum stands
// between the reader and whoever can write the capture file while it is
// open, so it must be a keyed function they cannot compute: an unkeyed hash
// such as the standard library's inverts step by step, and any object could
// be rewritten to pass for the one read. About 2 GB/s on one core.
struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    }
    void absorb(std::uint64_t word)
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t sipHash13(const Uuid& key, std::string_view bytes)
{
    SipState s{key.high ^ 0x736f6d6570736575ull, key.low ^ 0x646f72616e646f6dull,
        key.high ^ 0x6c7967656e657261ull, key.low ^ 0x7465646279746573ull};
    const char* p = bytes.data();
    const std::size_t whole = bytes.size() & ~std::size_t{7};
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + at, sizeof word); // little-endian, as the function is defined
        s.absorb(word);
    }
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
    for (std::size_t i = bytes.size(); i-- > whole;)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * (i - whole));
    s.absorb(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace

std::uint64_t checksum(std::string_view bytes)
{
    // 122 random bits of key, drawn on first use by whichever thread parses
    // first; a changed object passes for the one read once in 2^64 tries.
    static const Uuid key = randomUuid();
    return sipHash13(key, bytes);
}

} // namespace RawJSON
