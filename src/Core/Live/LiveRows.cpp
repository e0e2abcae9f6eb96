#include "Live/LiveRows.h"

#include <algorithm>

namespace LiveRows {

const ESProcessInfo& subjectProcess(const ESEvent& event)
{
    if (event.type == "exec" && event.target)
        return *event.target;
    return event.process;
}

bool Filter::keeps(const ESEvent& event) const
{
    if (hidePlatform && subjectProcess(event).isPlatform)
        return false;
    return query.empty() || event.matches(query, *users);
}

namespace {

// The matching events of buffer[from, end), newest first, at most `limit`.
Rows matching(
    std::span<const ESEvent* const> buffer, std::size_t from, const Filter& filter, std::size_t limit)
{
    Rows out;
    for (std::size_t i = buffer.size(); i > from && out.size() < limit; --i) {
        const ESEvent* event = buffer[i - 1];
        if (filter.keeps(*event))
            out.push_back(event);
    }
    return out;
}

} // namespace

Rows rows(std::span<const ESEvent* const> buffer, const Filter& filter, std::size_t limit)
{
    return matching(buffer, 0, filter, limit);
}

Update update(std::span<const ESEvent* const> previous, std::optional<EventID> previousNewest,
    std::span<const ESEvent* const> buffer, const Filter& filter, std::size_t limit)
{
    Update result;
    if (buffer.empty())
        return result;
    // The buffer is in id order: the events after the earlier newest are new.
    std::size_t from = 0;
    if (previousNewest) {
        const auto first = std::upper_bound(buffer.begin(), buffer.end(), *previousNewest,
            [](EventID id, const ESEvent* event) { return id < event->id; });
        from = static_cast<std::size_t>(first - buffer.begin());
    }
    result.inserted = matching(buffer, from, filter, limit);
    // Earlier rows are newest first: the trimmed ones (older than the
    // buffer's oldest event) are at the bottom.
    const EventID oldest = buffer.front()->id;
    const auto trimmed = std::partition_point(
        previous.begin(), previous.end(), [oldest](const ESEvent* event) { return !(event->id < oldest); });
    const auto surviving = static_cast<std::size_t>(trimmed - previous.begin());
    result.kept = std::min(surviving, limit - result.inserted.size());
    return result;
}

Rows applied(std::span<const ESEvent* const> previous, const Update& update)
{
    Rows out = update.inserted;
    out.insert(out.end(), previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(update.kept));
    return out;
}

} // namespace LiveRows
