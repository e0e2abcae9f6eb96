/*
 * Turns capture statistics, findings and events into the text, tints and row lists that the
 * dashboard displays. The functions share no mutable state and need no call order; each works from
 * its arguments alone, and number and date formatting is left to DisplayFormat. The list builders
 * return pointers into the caller's data instead of copies, so those results last only as long as
 * that data stays in place. The two mini-list functions use the same row limit, which keeps the
 * "Show all" text in step with the rows that are cut off.
 */
#include "Screens/Dashboard/DashboardContent.h"

#include "Style/DisplayFormat.h"

#include <QStringList>

#include <algorithm>

namespace DashboardContent {

using Palette::Named;
using Palette::Tint;

QString subtitle(std::span<const CaptureSource> sources)
{
    QStringList names;
    for (const CaptureSource& source : sources)
        names << ItemText::line(source.name); // a file's name, escaped as capture text
    return names.join(QStringLiteral(", "));
}

std::optional<QString> spanLine(const CaptureStats& stats)
{
    // Both ends are dereferenced below, so a capture with either one missing gets no line at all.
    if (!stats.first || !stats.last)
        return std::nullopt;
    // Dividing by 1e9 takes the tick counts as nanoseconds: a difference of 90,000,000,000 ticks
    // becomes 90 seconds.
    const double seconds = (static_cast<double>(stats.last->time_since_epoch().count())
                               - static_cast<double>(stats.first->time_since_epoch().count()))
        / 1e9;
    return DisplayFormat::abbreviatedDateStandardTime(*stats.first) + QStringLiteral(" \u2013 ")
        + DisplayFormat::abbreviatedDateStandardTime(*stats.last) + QStringLiteral("  \u00b7  ")
        + DisplayFormat::span(seconds);
}

TileContent tile(Tile which, const TileInputs& in)
{
    using DisplayFormat::integer;
    using DisplayFormat::plainInteger;
    switch (which) {
    case Tile::events:
        return {QStringLiteral("Events"), integer(in.stats.total),
            plainInteger(static_cast<std::int64_t>(in.sourceCount)) + QStringLiteral(" capture(s)"),
            QStringLiteral("doc.text.magnifyingglass"), Tint::accent()};
    case Tile::findings: {
        // Relies on the severity enumerators rising from info to critical. The headline value
        // counts all findings, while the detail and the tint depend on this subset: 12 findings
        // with none at high or above still give a green tile.
        const auto severe = std::count_if(in.findings.begin(), in.findings.end(),
            [](const Finding& f) { return f.severity >= Severity::high; });
        return {QStringLiteral("Findings"), integer(static_cast<std::int64_t>(in.findings.size())),
            plainInteger(severe) + QStringLiteral(" high or critical"),
            QStringLiteral("exclamationmark.shield"), Tint::of(severe == 0 ? Named::green : Named::orange)};
    }
    case Tile::executions:
        return {QStringLiteral("Executions"), integer(in.stats.execCount),
            plainInteger(static_cast<std::int64_t>(in.processCount)) + QStringLiteral(" process images"),
            QStringLiteral("terminal"), Tint::of(Named::purple)};
    case Tile::untrusted:
        return {QStringLiteral("Untrusted code"), integer(in.stats.untrustedExecs),
            QStringLiteral("ad-hoc or unsigned execs"), QStringLiteral("xmark.seal"),
            Tint::of(in.stats.untrustedExecs == 0 ? Named::green : Named::orange)};
    case Tile::failures:
        return {QStringLiteral("Failures"), integer(in.stats.failures),
            QStringLiteral("logins, sudo, OD changes\u2026"), QStringLiteral("xmark.octagon"),
            Tint::of(Named::red)};
    case Tile::users:
        return {QStringLiteral("Users"), integer(in.stats.uniqueUsers),
            integer(in.stats.uniqueProcesses) + QStringLiteral(" distinct images"),
            QStringLiteral("person.2"), Tint::of(Named::teal)};
    }
    // Reached only for a value outside the enumerators, since each case returns; the tile is then
    // empty.
    return {};
}

std::array<std::int64_t, 5> severityCounts(std::span<const Finding> findings)
{
    std::array<std::int64_t, 5> counts{};
    // The raw severity is the array index, so it has to stay within 0 to 4; a new severity level
    // needs a larger array here and in the chips.
    for (const Finding& finding : findings)
        ++counts[static_cast<std::size_t>(raw(finding.severity))];
    return counts;
}

std::vector<const Finding*> topFindings(std::span<const Finding> findings, std::size_t limit)
{
    // Holds pointers into the caller's span, which avoids copying findings and lets the comparison
    // fall back on their position.
    std::vector<const Finding*> kept;
    for (const Finding& finding : findings) {
        if (finding.severity >= Severity::medium)
            kept.push_back(&finding);
    }
    // Only the first `limit` are ordered: a large capture has tens of
    // thousands of findings and the card is refreshed on every rebuild. The
    // pointers break ties, which keeps equal findings in store order.
    const auto shown = std::min(limit, kept.size());
    // The sort is not stable and leaves everything after the first `shown` in no particular order,
    // which is why the resize below drops that tail. With 3 kept and a limit of 7, `shown` is 3
    // and the whole list is sorted.
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(shown), kept.end(),
        [](const Finding* a, const Finding* b) {
            if (a->severity != b->severity)
                return a->severity > b->severity;
            if (a->time != b->time)
                return a->time > b->time;
            return a < b;
        });
    kept.resize(shown);
    return kept;
}

std::vector<const ESEvent*> miniListRows(
    std::span<const EventID> ids, const std::function<const ESEvent*(EventID)>& lookup)
{
    // The comparison comes first because the subtraction is unsigned and would wrap for short
    // lists. With 10 ids it starts at index 2 and visits 2 to 9; with 8 or fewer it starts at 0.
    const std::size_t first = ids.size() > kMiniListRows ? ids.size() - kMiniListRows : 0;
    std::vector<const ESEvent*> rows;
    for (std::size_t index = first; index < ids.size(); ++index) {
        // An id whose lookup gives null is skipped and no older id takes its place, so fewer than
        // 8 rows can come back.
        if (const ESEvent* event = lookup(ids[index]))
            rows.push_back(event);
    }
    return rows;
}

std::optional<QString> showAllText(std::size_t idCount)
{
    // Counts ids, not the rows that were found: 8 ids give no text, 9 give "Show all 9…".
    if (idCount <= kMiniListRows)
        return std::nullopt;
    return QStringLiteral("Show all ") + DisplayFormat::plainInteger(static_cast<std::int64_t>(idCount))
        + QStringLiteral("\u2026");
}

std::pair<std::string, std::string> persistenceCard(const ESEvent& event)
{
    std::string title;
    // The first field present wins, so an event with both an item type and a profile is titled by
    // its item type.
    if (const auto item = event.field("Item type"))
        title = *item;
    else if (const auto profile = event.field("Profile"))
        title = *profile;
    else
        title = event.typeTitle();
    std::string detail = (event.paths.empty() ? event.detail : event.paths.front()).str();
    return {std::move(title), std::move(detail)};
}

std::pair<std::string, std::string> privacyCard(const ESEvent& event)
{
    // The fallback stands in only for an absent field; one that is present but empty stays empty.
    auto row = [&](std::string_view key, std::string_view fallback) {
        return std::string(event.field(key).value_or(fallback));
    };
    std::string title = row("Service", "?") + " \u2192 " + row("Right", "?");
    std::string detail = row("Identity", "?") + " \u00b7 " + row("Reason", "");
    return {std::move(title), std::move(detail)};
}

} // namespace DashboardContent
