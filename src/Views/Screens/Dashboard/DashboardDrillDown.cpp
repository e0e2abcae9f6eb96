/*
 * Translates a click on a dashboard row, tile or chart bar into the EventFilter that selects the
 * matching events. Each builder starts from a default filter, sets just the criteria it needs and
 * leaves the rest at their defaults; all but the unfiltered one also set a label. Row keys arrive
 * as text, so numeric ones pass through parseInteger, which yields nothing instead of a partial or
 * out-of-range number.
 */
#include "Screens/Dashboard/DashboardDrillDown.h"

#include "Charts/ActivityChartMath.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <charconv>

namespace DashboardDrillDown {

EventFilter allEvents()
{
    return EventFilter{};
}

EventFilter untrustedExecs()
{
    EventFilter filter;
    filter.types = {"exec"};
    filter.untrustedOnly = true;
    filter.label = "unsigned & ad-hoc execs";
    return filter;
}

EventFilter failures()
{
    EventFilter filter;
    filter.result = ResultFilter::failure;
    filter.label = "failures";
    return filter;
}

EventFilter eventType(const CountItem& row)
{
    EventFilter filter;
    filter.types = {row.key};
    filter.label = row.label;
    return filter;
}

EventFilter process(const CountItem& row)
{
    EventFilter filter;
    filter.text = row.key;
    filter.label = row.label;
    return filter;
}

EventFilter signerExecs(const CountItem& row)
{
    EventFilter filter;
    filter.types = {"exec"};
    const auto kind = signerOfKey(row.key);
    // A key that is not a known signer kind leaves this false, so the filter then covers all exec
    // events.
    filter.untrustedOnly = kind && isUntrusted(*kind);
    filter.label = row.label;
    return filter;
}

std::string teamLabel(const CountItem& row)
{
    return "team " + row.key;
}

EventFilter writeDirectory(const CountItem& row)
{
    EventFilter filter;
    filter.text = row.key;
    filter.categories = {ESCategory::file};
    filter.label = row.key;
    return filter;
}

EventFilter user(const CountItem& row)
{
    EventFilter filter;
    // The upper bound is the largest 32-bit unsigned value, so the cast cannot lose digits. A key
    // that does not parse leaves the user criterion unset.
    if (const auto uid = parseInteger(row.key, 0, 4294967295))
        filter.user = static_cast<std::uint32_t>(*uid);
    filter.label = "user " + row.label;
    return filter;
}

EventFilter remoteAddress(const CountItem& row)
{
    EventFilter filter;
    filter.text = row.key;
    filter.label = row.key;
    return filter;
}

EventFilter category(const CountItem& row)
{
    // An unrecognised key falls back to the system category, and the label follows the category
    // chosen, not the row.
    const ESCategory chosen = categoryFromRaw(row.key).value_or(ESCategory::system);
    EventFilter filter;
    filter.categories = {chosen};
    filter.label = std::string(Palette::categoryStyle(chosen).title);
    return filter;
}

EventFilter bucket(TimePoint start, double bucketSize)
{
    EventFilter filter;
    filter.start = start;
    // The end is derived from the bucket's own size, so the range covers just the one bar.
    filter.end = ActivityChartMath::shifted(start, ActivityChartMath::bucketSeconds(bucketSize));
    filter.label = DisplayFormat::abbreviatedDateTime(start).toStdString();
    return filter;
}

std::optional<SignerKind> signerOfKey(std::string_view key)
{
    const auto raw = parseInteger(key, 0, 4);
    if (!raw)
        return std::nullopt;
    return signerKindFromRaw(static_cast<int>(*raw));
}

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max)
{
    // std::from_chars accepts a minus sign but no plus, so one leading plus is removed first:
    // "+42" reads as 42.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters: "12x" parses as 12 but stops before the x.
    // Numbers too large for 64 bits are caught by the error code.
    if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace DashboardDrillDown
