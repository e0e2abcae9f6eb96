#include "Model/CaptureSource.h"

#include <fmt/format.h>

#include <cstdint>

std::string_view rawValue(CaptureSource::Kind kind)
{
    switch (kind) {
    case CaptureSource::Kind::file:
        return "File";
    case CaptureSource::Kind::sample:
        return "Sample";
    case CaptureSource::Kind::live:
        return "Live capture";
    }
    return "File";
}

std::optional<CaptureSource::Kind> captureKindFromRaw(std::string_view raw)
{
    for (CaptureSource::Kind kind : kAllCaptureKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::string issueLine(const ParseIssue& issue)
{
    // Printed as unsigned 64-bit: a negative offset never comes from the
    // reader, and if one did it shows its bits rather than a minus sign.
    return fmt::format("offset 0x{:08x}  ", static_cast<std::uint64_t>(issue.offset)) + issue.message;
}

std::vector<EventID> eventIDsOfSource(std::span<const ESEvent* const> events, SourceID source)
{
    std::vector<EventID> ids;
    for (const ESEvent* event : events) {
        if (event->source == source)
            ids.push_back(event->id);
    }
    return ids;
}
