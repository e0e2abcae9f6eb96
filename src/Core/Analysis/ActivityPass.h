#pragma once

#include "Analysis/TopCounts.h"
#include "Model/ESEvent.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The chunked walk shared by the file and access activity passes: each chunk
// of the event list collects its rows and its card counts on its own, and the
// chunks are joined in list order, so the result is the same for any number
// of workers. Runs on the caller's thread and the shared worker pool; reads
// only the events it is given.
namespace ActivityPass {

inline constexpr std::size_t kChunk = 16384;
inline constexpr std::size_t kCards = 3;

struct Part {
    std::vector<const ESEvent*> rows; // in list order
    std::array<KeyCounts, kCards> counts;
};

// `visit` fills one part from one chunk of `events`. Nothing when `cancelled`
// was set (checked once per chunk); `workers` 0 means one per core.
std::optional<Part> run(std::span<const ESEvent* const> events,
    const std::function<void(std::span<const ESEvent* const>, Part&)>& visit,
    const std::atomic<bool>* cancelled, unsigned workers);

// The member of `all` whose title is `text`, where `titles` holds each
// member's title at the member's value; nothing for an unknown text.
template <class Enum, std::size_t N>
std::optional<Enum> fromTitle(
    const std::array<Enum, N>& all, const std::array<std::string_view, N>& titles, std::string_view text)
{
    for (const Enum member : all)
        if (titles[static_cast<std::size_t>(member)] == text)
            return member;
    return std::nullopt;
}

} // namespace ActivityPass
