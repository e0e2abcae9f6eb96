#pragma once

#include "Analysis/CaptureStats.h"
#include "Model/ESEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TextQuery;
class UserResolver;

// Who logged in, from where, who raised privileges, which accounts and
// privacy or background-item settings changed: the rows, cards and count of
// the access screen, from all loaded events. Pure; the pass runs on any thread.
namespace AccessActivity {

enum class Kind : std::uint8_t { all, logins, remote, privilege, accounts, privacy };

inline constexpr std::array<Kind, 6> kAllKinds = {
    Kind::all,
    Kind::logins,
    Kind::remote,
    Kind::privilege,
    Kind::accounts,
    Kind::privacy,
};

// The display title, which is also the kind's raw value.
std::string_view title(Kind kind);
// Only an exact title gives a kind.
std::optional<Kind> kindFromTitle(std::string_view title);

// Whether an event of type `type` belongs to `kind`, from the type alone:
// "All" is every catalogued auth or account type and the five privacy and
// background-item types; "Account changes" every catalogued account type; the
// others exact, case-sensitive name lists.
bool includes(Kind kind, std::string_view type);

struct Query {
    Kind kind = Kind::all;
    bool failuresOnly = false;
    std::string search; // empty: every event
};

// Whether an event is a row: its kind; with failuresOnly, an outcome that is
// a failure (no outcome is dropped too); it matches the search.
bool isRow(const ESEvent& event, const Query& query, const TextQuery& search, const UserResolver& users);

// Card keys: the origin of a failure (its address, else "local") and the
// account an event is about (the target user, else the user, else "").
std::string_view originKey(const ESEvent& event);
std::string_view accountKey(const ESEvent& event);

// Top-six lists over every access event ("All"), whatever the query.
struct Cards {
    std::vector<CountItem> failuresByOrigin;
    std::vector<CountItem> accounts; // the empty key removed after the top six
    std::vector<CountItem> activity; // type titles
    bool operator==(const Cards&) const = default;
};

struct Result {
    std::vector<const ESEvent*> rows; // in list order
    std::optional<Cards> cards; // only when asked for
    std::size_t count() const { return rows.size(); }
};

// One pass over `events` (in store order): the rows of `query` and, with
// `withCards`, the cards. Nothing when `cancelled` was set; `workers` 0 means
// one per core, and the result does not depend on it.
std::optional<Result> run(std::span<const ESEvent* const> events, const Query& query,
    const UserResolver& users, bool withCards, const std::atomic<bool>* cancelled = nullptr,
    unsigned workers = 0);

} // namespace AccessActivity
