#pragma once

#include "Analysis/CaptureStats.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The activity chart's layout and hit testing as pure functions, so they are
// tested without painting. The timeline is in time order (as the statistics
// build it); hostile captures may hold thousands of buckets, so lookups are
// binary searches.
namespace ActivityChartMath {

// The fraction of its bucket a bar covers, and where the hover rule stands.
inline constexpr double kBarFraction = 0.88;
inline constexpr double kRuleFraction = 0.44;

// The categories with a count above 0 in some bucket, in category order.
std::vector<ESCategory> presentCategories(std::span<const TimeBucket> timeline);

struct Segment {
    ESCategory category;
    std::int64_t lower;
    std::int64_t upper;
    bool operator==(const Segment&) const = default;
};

// One bucket's segments, stacked from 0 in the given order; categories with
// a count below 1 are skipped.
std::vector<Segment> stack(const TimeBucket& bucket, std::span<const ESCategory> categories);

// The largest stacked total over the timeline (0 when empty).
std::int64_t maxTotal(std::span<const TimeBucket> timeline, std::span<const ESCategory> categories);

// The latest bucket starting at or before `time`; none before the first.
std::optional<std::size_t> bucketIndexAt(std::span<const TimeBucket> timeline, TimePoint time);
// The first bucket starting exactly at `start`.
std::optional<std::size_t> bucketIndexOf(std::span<const TimeBucket> timeline, TimePoint start);

// The x scale: from the first bucket's start to the last bucket's end over
// the plot's width, and over at least the minimum span the timeline is sized
// for, so a capture of one instant shows one narrow bar at the start of a
// minute rather than one bar across the plot. A non-positive or non-finite
// bucket size counts as 1 s.
class TimeAxis {
public:
    static std::optional<TimeAxis> make(
        std::span<const TimeBucket> timeline, double bucketSize, double plotLeft, double plotWidth);

    double x(TimePoint time) const;
    // Any x maps to a time; positions outside the plot lie outside the domain.
    TimePoint time(double x) const;
    // x of a point `seconds` after `time`.
    double x(TimePoint time, double seconds) const;

    TimePoint domainStart() const { return m_start; }
    double domainSeconds() const { return m_seconds; }

private:
    TimeAxis(TimePoint start, double seconds, double left, double width);

    TimePoint m_start;
    double m_seconds;
    double m_left;
    double m_width;
};

// The sanitised bucket size every function uses: at most about 285 years,
// at least 1 s when not positive or not finite.
double bucketSeconds(double bucketSize);
// `time` moved by `seconds`, saturating at the ends of the time range.
TimePoint shifted(TimePoint time, double seconds);

// The tooltip's rectangle: above the plot (its bottom kTooltipSpacing above
// the plot's top, never over a bar), centred on the rule and moved
// horizontally to stay inside the plot (its left edge when wider than it).
constexpr double kTooltipSpacing = 6;
QRectF placeTooltip(QSizeF size, double ruleX, const QRectF& plot);
// The tooltip's rectangle where it fits in `bounds` (the part of the window
// that shows the chart), all in one coordinate space: above the plot as
// above when it fits there; else beside the rule, right of it or else left
// of it, from the plot's top (moved down into `bounds`); else below the
// plot, fitted across it; and where nothing fits, the place above moved
// into `bounds` as far as it goes (its top-left corner stays inside).
QRectF placeTooltip(QSizeF size, double ruleX, const QRectF& plot, const QRectF& bounds);

// The date line, then "Process: 3" per present category counted in the bucket.
QStringList tooltipLines(const TimeBucket& bucket, std::span<const ESCategory> categories);

// "Bucket size: 1 hour. Click a bar to drill into that interval."
QString captionText(double bucketSize);

// Tick values 0, step, 2·step, … up to the first at or above `maxValue`;
// the step is 1, 2 or 5 times a power of ten giving about `count` ticks.
std::vector<std::int64_t> valueTicks(std::int64_t maxValue, int count);

// Tick times on local-time multiples of a round step (seconds to days), on
// the first day of every 1, 2, 3 or 6 months, or of every 1, 2, 5, 10, 20,
// 50, … years, inside the axis's domain, at most about `count` of them. Each
// carries its label with the precision its step needs, and no label repeats:
// seconds under a minute; hour and minute under a day, with the date where a
// tick stands at midnight and before the time once the ticks lie a day
// apart or more; month and day, or the date with its year once they span several
// years; month and year; the year alone.
struct TimeTicks {
    std::vector<TimePoint> times;
    QStringList labels;
    // The step's length; a month counts 30 days and a year 365.
    double stepSeconds = 0;
};
TimeTicks timeTicks(const TimeAxis& axis, int count);

} // namespace ActivityChartMath
