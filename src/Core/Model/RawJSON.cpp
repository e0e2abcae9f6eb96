#include "Model/RawJSON.h"

#include "ES/ESParser.h"
#include "Model/UTF8.h"
#include "Support/MappedFile.h"

#include <fmt/format.h>

#include <functional>

namespace RawJSON {

std::optional<SharedBytes> read(const ESEvent& event, std::string* error)
{
    const SharedBytes& raw = event.raw;
    if (raw.empty() || !MappedFile::contains(raw.data()))
        return raw;
    // Read from the file, not through the mapping: a truncated file's
    // vanished pages would fault, and the copy is taken once.
    std::string copy(raw.size(), '\0');
    MappedFile::copy(raw.data(), raw.size(), copy.data());
    if (checksum(copy) == event.rawChecksum)
        return SharedBytes(std::move(copy));
    if (error)
        *error = goneMessage(MappedFile::fileName(raw.data()));
    return std::nullopt;
}

std::string prettyText(const ESEvent& event)
{
    std::string error;
    const auto raw = read(event, &error);
    return raw ? ESParser::prettyJSON(raw->view()) : error;
}

std::string lineText(const ESEvent& event)
{
    std::string error;
    const auto raw = read(event, &error);
    return raw ? UTF8::lossy(raw->view()) : error;
}

std::string goneMessage(std::string_view fileName)
{
    return fmt::format(
        "{} changed on disk after it was opened; its raw JSON is no longer available", fileName);
}

std::uint64_t checksum(std::string_view bytes)
{
    // 64 bits: a changed object passes for the one read once in 2^64 tries.
    return std::hash<std::string_view>{}(bytes);
}

} // namespace RawJSON
