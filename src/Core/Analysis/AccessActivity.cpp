/*
 * Picks out access events by type name and turns them into table rows and card lists in one
 * chunked pass. `run` gives ActivityPass a visitor that tests each event separately for the two
 * outputs: `isRow` applies the query, while the cards take the "All" kind, so an event the query
 * drops can still count. The visitor writes only to its own chunk's part, and ranking waits until
 * the parts are joined.
 */
#include "Analysis/AccessActivity.h"

#include "Analysis/ActivityPass.h"
#include "ES/ESCatalog.h"
#include "Model/TextMatch.h"

#include <algorithm>

namespace AccessActivity {

namespace {

// Indexed by the value of Kind, so the order must follow the enum: Kind::privilege is 3 and reads
// the fourth title.
constexpr std::array<std::string_view, 6> kTitles = {
    "All",
    "Logins & sessions",
    "Remote access",
    "sudo, su & authorization",
    "Account changes",
    "Privacy & background items",
};

constexpr std::array<std::string_view, 7> kLogins = {"authentication", "login_login", "login_logout",
    "lw_session_login", "lw_session_logout", "lw_session_lock", "lw_session_unlock"};
constexpr std::array<std::string_view, 4> kRemote
    = {"openssh_login", "openssh_logout", "screensharing_attach", "screensharing_detach"};
constexpr std::array<std::string_view, 4> kPrivilege
    = {"sudo", "su", "authorization_petition", "authorization_judgement"};
constexpr std::array<std::string_view, 5> kPrivacy
    = {"tcc_modify", "btm_launch_item_add", "btm_launch_item_remove", "profile_add", "profile_remove"};

template <std::size_t N> bool oneOf(const std::array<std::string_view, N>& names, std::string_view type)
{
    return std::find(names.begin(), names.end(), type) != names.end();
}

// An uncatalogued type gives nothing, which compares unequal to every category, so it can match
// only through the name lists.
std::optional<ESCategory> catalogCategory(std::string_view type)
{
    const ESEventType* known = ESCatalog::shared().find(type);
    return known ? std::optional(known->category) : std::nullopt;
}

} // namespace

std::string_view title(Kind kind)
{
    return kTitles[static_cast<std::size_t>(kind)];
}

std::optional<Kind> kindFromTitle(std::string_view text)
{
    return ActivityPass::fromTitle(kAllKinds, kTitles, text);
}

bool includes(Kind kind, std::string_view type)
{
    switch (kind) {
    case Kind::all: {
        const std::optional<ESCategory> category = catalogCategory(type);
        return category == ESCategory::auth || category == ESCategory::account || oneOf(kPrivacy, type);
    }
    case Kind::logins:
        return oneOf(kLogins, type);
    case Kind::remote:
        return oneOf(kRemote, type);
    case Kind::privilege:
        return oneOf(kPrivilege, type);
    case Kind::accounts:
        return catalogCategory(type) == ESCategory::account;
    case Kind::privacy:
        return oneOf(kPrivacy, type);
    }
    return false;
}

bool isRow(const ESEvent& event, const Query& query, const TextQuery& search, const UserResolver& users)
{
    if (!includes(query.kind, event.type))
        return false;
    // A missing outcome is unequal to false as well, so only an explicit failure gets past this
    // line.
    if (query.failuresOnly && event.success != false)
        return false;
    return search.empty() || event.matches(search, users);
}

std::string_view originKey(const ESEvent& event)
{
    return event.address ? std::string_view(*event.address) : std::string_view("local");
}

std::string_view accountKey(const ESEvent& event)
{
    // A target user that is present but empty is still returned, without falling back to the user.
    if (event.targetUser)
        return *event.targetUser;
    if (event.username)
        return *event.username;
    return {};
}

std::optional<Result> run(std::span<const ESEvent* const> events, const Query& query,
    const UserResolver& users, bool withCards, const std::atomic<bool>* cancelled, unsigned workers)
{
    const TextQuery search(query.search);
    std::optional<ActivityPass::Part> joined = ActivityPass::run(
        events,
        [&](std::span<const ESEvent* const> chunk, ActivityPass::Part& part) {
            for (const ESEvent* event : chunk) {
                if (isRow(*event, query, search, users))
                    part.rows.push_back(event);
                // The slots of `counts` are fixed here and read back by the same index after the
                // join: 0 failures by origin, 1 accounts, 2 types.
                if (!withCards || !includes(Kind::all, event->type))
                    continue;
                if (event->success == false)
                    ++part.counts[0][originKey(*event)];
                ++part.counts[1][accountKey(*event)];
                ++part.counts[2][event->type];
            }
        },
        cancelled, workers);
    if (!joined)
        return std::nullopt;
    Result result;
    // The rows point at the caller's events, which must outlive the result.
    result.rows = std::move(joined->rows);
    if (withCards) {
        Cards cards;
        cards.failuresByOrigin = TopCounts::top(joined->counts[0]);
        cards.accounts = TopCounts::top(joined->counts[1]);
        // Events without an account compete in the ranking under the empty key. If that key comes
        // third of six, five accounts remain and the seventh does not move up.
        std::erase_if(cards.accounts, [](const CountItem& item) { return item.key.empty(); });
        cards.activity = TopCounts::top(TopCounts::byTypeTitle(joined->counts[2]));
        result.cards = std::move(cards);
    }
    return result;
}

} // namespace AccessActivity
