#include "Model/RawJSON.h"

#include "ES/ESParser.h"
#include "Model/UTF8.h"
#include "Support/MappedFile.h"

#include <fmt/format.h>

#include <functional>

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
