#pragma once

#include "Model/ESEvent.h"
#include "Model/TextMatch.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

class UserResolver;

// The rows of the live event table: a pure function of the visible buffer
// (oldest first), the search text and the platform toggle. Rows are newest
// first and hold at most kRowLimit events.
namespace LiveRows {

inline constexpr std::size_t kRowLimit = 5000;

// The process an event is about: for "exec" the new image when the event
// has one, otherwise (and for every other type) the acting process.
const ESProcessInfo& subjectProcess(const ESEvent& event);

// Which events a row is made for.
struct Filter {
    explicit Filter(std::string_view search, bool hidePlatform, const UserResolver& users)
        : query(search)
        , hidePlatform(hidePlatform)
        , users(&users)
    { }

    TextQuery query; // empty: every event
    bool hidePlatform = false;
    const UserResolver* users;

    bool keeps(const ESEvent& event) const;
};

using Rows = std::vector<const ESEvent*>;

// The whole rule: the buffer walked from its newest event, the filter
// applied, the first `limit` kept.
Rows rows(std::span<const ESEvent* const> buffer, const Filter& filter, std::size_t limit = kRowLimit);

// How rows made from an earlier buffer become the rows of a later one, when
// the later buffer is the earlier one with events appended (ids only ever
// grow) and its oldest events trimmed: the new matching events go on top,
// the trimmed rows and those past the limit leave at the bottom.
struct Update {
    Rows inserted; // newest first, to go above the kept rows
    std::size_t kept = 0; // how many of the earlier rows stay (from the top)
};

// `previousNewest`: the id of the newest event of the earlier buffer, none
// when it was empty. The result applied to `previous` equals
// rows(buffer, filter, limit).
Update update(std::span<const ESEvent* const> previous, std::optional<EventID> previousNewest,
    std::span<const ESEvent* const> buffer, const Filter& filter, std::size_t limit = kRowLimit);

// `previous` changed by `update`.
Rows applied(std::span<const ESEvent* const> previous, const Update& update);

} // namespace LiveRows
