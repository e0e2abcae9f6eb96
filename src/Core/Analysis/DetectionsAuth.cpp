#include "Analysis/DetectionPass.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace Detections {

std::string origin(const ESEvent& event)
{
    if (event.address && !event.address->empty())
        return *event.address;
    if (event.type == "openssh_login")
        return "ssh";
    if (event.username)
        return "local (" + *event.username + ")";
    return "local (session " + std::to_string(event.process->asid) + ")";
}

} // namespace Detections

namespace Detections::detail {

namespace {

constexpr auto kBurstWindow = std::chrono::seconds(600);
constexpr auto kLoginAfterBurst = std::chrono::seconds(3600);
constexpr std::size_t kBurstSize = 5;

// Nanoseconds from `earlier` to `later` (not before it). Times come from the
// capture and may sit at both ends of the representable range, where a signed
// subtraction would overflow; the difference always fits in 64 unsigned bits.
std::uint64_t nanosAfter(TimePoint later, TimePoint earlier)
{
    return static_cast<std::uint64_t>(later.time_since_epoch().count())
        - static_cast<std::uint64_t>(earlier.time_since_epoch().count());
}

constexpr std::uint64_t nanos(std::chrono::seconds span)
{
    return static_cast<std::uint64_t>(std::chrono::nanoseconds(span).count());
}

void reportBurst(Pass& pass, const Origin& origin, std::size_t first, std::size_t last)
{
    const std::size_t count = last - first + 1;
    std::vector<std::string_view> accounts;
    std::vector<EventID> related;
    related.reserve(count);
    for (std::size_t k = first; k <= last; ++k) {
        const ESEvent& failure = *origin.failures[k];
        related.push_back(failure.id);
        if (failure.username)
            accounts.push_back(*failure.username);
    }
    std::sort(accounts.begin(), accounts.end());
    accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());

    std::string summary
        = fmt::format("{}+ failed authentications from {} within 10 minutes", count, origin.name);
    if (!accounts.empty())
        summary += fmt::format(" (accounts: {})", fmt::join(accounts, ", "));
    pass.add(*origin.failures[last], R::bruteForce, Severity::high, std::move(summary),
        "Repeated authentication failures from one origin in a short window is the classic signature of "
        "password guessing.",
        std::move(related));
}

// The end of the latest burst of the origin that ended strictly before `time`.
// Every burst end is kept, so a login between two bursts is judged by the
// first one, and a later burst never changes the verdict on an earlier login.
std::optional<TimePoint> burstEndBefore(const Origin& origin, TimePoint time)
{
    auto it = std::lower_bound(origin.burstEnds.begin(), origin.burstEnds.end(), time);
    if (it == origin.burstEnds.begin())
        return std::nullopt;
    return *(it - 1);
}

} // namespace

void collectFailure(Pass& pass, const ESEvent& event)
{
    pass.originFor(origin(event)).failures.push_back(&event);
}

// One sliding window per origin: j only moves forward, and a burst is reported
// when the window first holds five failures; the next report needs a window
// lying wholly after the last reported failure.
void scanBursts(Pass& pass)
{
    for (Origin& origin : pass.origins()) {
        const auto& failures = origin.failures;
        std::size_t j = 0;
        std::optional<std::size_t> reported;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            while (failures[i]->time > failures[j]->time
                && nanosAfter(failures[i]->time, failures[j]->time) > nanos(kBurstWindow))
                ++j;
            if (i - j + 1 >= kBurstSize && (!reported || j > *reported)) {
                reportBurst(pass, origin, j, i);
                reported = i;
                origin.burstEnds.push_back(failures[i]->time);
            }
        }
        // Captures are time-ordered; sorting keeps the lookup right if one is not.
        std::sort(origin.burstEnds.begin(), origin.burstEnds.end());
    }
}

void checkSSHLogin(Pass& pass, const ESEvent& event)
{
    if (failed(event))
        return;
    const std::string from = origin(event);
    const std::string_view user = event.username ? std::string_view(*event.username) : std::string_view("?");
    if (const Origin* known = pass.findOrigin(from)) {
        if (auto end = burstEndBefore(*known, event.time);
            end && nanosAfter(event.time, *end) < nanos(kLoginAfterBurst)) {
            pass.add(event, R::loginAfterBruteForce, Severity::critical,
                fmt::format("SSH login as {} from {} shortly after a brute-force burst", user, from),
                "A success following a burst of failures from the same origin suggests the password was "
                "guessed.");
            return;
        }
    }
    const bool root = event.username && *event.username == "root";
    pass.add(event, root ? R::rootSSHLogin : R::remoteSSHLogin, root ? Severity::high : Severity::medium,
        fmt::format("{} from {}", user, event.address ? std::string_view(*event.address) : "?"),
        "Interactive SSH logins are worth confirming on Macs that aren't expected to accept them.");
}

void checkScreenSharing(Pass& pass, const ESEvent& event)
{
    if (failed(event))
        return;
    pass.add(event, R::screenSharing, Severity::medium, event.detail.str(),
        "Screen sharing gives full interactive control of the Mac.");
}

void checkAuthFailure(Pass& pass, const ESEvent& event)
{
    if (!failed(event))
        return;
    const Origin* from = pass.findOrigin(origin(event));
    if (from && from->failures.size() > kBurstSize - 1)
        return;
    pass.add(event, R::authenticationFailure, Severity::info, event.detail.str(),
        "Isolated authentication failure.");
}

} // namespace Detections::detail
