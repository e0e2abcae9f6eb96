/*
 * Turns a timeline of buckets into the numbers a bar chart needs: stacked segments, a linear time
 * scale, tooltip positions, and value and time ticks with their labels. The functions hold no
 * state; what they share is the order of the timeline and a TimeAxis, which is built once by
 * make() and then passed to the tick code. timeTicks() picks a step from a table, hands it to
 * calendarTicks() or fixedTicks(), and labels the result. Times move through shifted(), which
 * saturates, while differences are taken in floating point, so extreme times cannot overflow.
 */
#include "Charts/ActivityChartMath.h"

#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ActivityChartMath {

namespace {

constexpr double kMaxSeconds = 9e9; // about 285 years: in range as nanoseconds

// A category missing from the map counts as 0; find() leaves the const bucket as it is.
std::int64_t countOf(const TimeBucket& bucket, ESCategory category)
{
    const auto it = bucket.counts.find(category);
    return it == bucket.counts.end() ? 0 : it->second;
}

// Infinities go to the limit of their own sign and NaN to the negative one, since NaN > 0 is
// false. The clamp keeps the product at 9e18 or less in magnitude, below the int64 limit of about
// 9.22e18, so the cast is defined.
std::chrono::nanoseconds nanos(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = seconds > 0 ? kMaxSeconds : -kMaxSeconds;
    seconds = std::clamp(seconds, -kMaxSeconds, kMaxSeconds);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

// In floating point: hostile times at both ends of the range would overflow
// an integer difference.
double secondsBetween(TimePoint from, TimePoint to)
{
    return (static_cast<double>(to.time_since_epoch().count())
               - static_cast<double>(from.time_since_epoch().count()))
        / 1e9;
}

} // namespace

// Walking kAllCategories rather than the maps fixes the order whatever the buckets hold. Handing
// the same list to stack() and maxTotal() keeps the tallest stack equal to the maximum.
std::vector<ESCategory> presentCategories(std::span<const TimeBucket> timeline)
{
    std::vector<ESCategory> present;
    for (ESCategory category : kAllCategories) {
        const bool seen = std::any_of(timeline.begin(), timeline.end(),
            [category](const TimeBucket& bucket) { return countOf(bucket, category) > 0; });
        if (seen)
            present.push_back(category);
    }
    return present;
}

// Each segment starts where the one before it ended: counts of 3, 0 and 2 give 0 to 3 and 3 to 5,
// with nothing for the middle category.
std::vector<Segment> stack(const TimeBucket& bucket, std::span<const ESCategory> categories)
{
    std::vector<Segment> segments;
    std::int64_t total = 0;
    for (ESCategory category : categories) {
        const std::int64_t count = countOf(bucket, category);
        if (count < 1)
            continue;
        segments.push_back({category, total, total + count});
        total += count;
    }
    return segments;
}

std::int64_t maxTotal(std::span<const TimeBucket> timeline, std::span<const ESCategory> categories)
{
    std::int64_t largest = 0;
    for (const TimeBucket& bucket : timeline) {
        std::int64_t total = 0;
        // Negative counts add nothing, matching stack(), which skips them; otherwise the maximum
        // could fall below the top of a drawn stack.
        for (ESCategory category : categories)
            total += std::max<std::int64_t>(0, countOf(bucket, category));
        largest = std::max(largest, total);
    }
    return largest;
}

std::optional<std::size_t> bucketIndexAt(std::span<const TimeBucket> timeline, TimePoint time)
{
    // upper_bound finds the first bucket starting after the time, so the one before it is the
    // answer. With starts at 0, 60 and 120 s, a time of 90 s finds index 2 and returns 1. A time
    // past the last bucket's end still returns the last bucket.
    const auto after = std::upper_bound(timeline.begin(), timeline.end(), time,
        [](TimePoint value, const TimeBucket& bucket) { return value < bucket.start; });
    if (after == timeline.begin())
        return std::nullopt;
    return static_cast<std::size_t>(after - timeline.begin()) - 1;
}

std::optional<std::size_t> bucketIndexOf(std::span<const TimeBucket> timeline, TimePoint start)
{
    const auto found = std::lower_bound(timeline.begin(), timeline.end(), start,
        [](const TimeBucket& bucket, TimePoint value) { return bucket.start < value; });
    // lower_bound may stop at a later start, so equality has to be checked before the index counts
    // as a match.
    if (found == timeline.end() || found->start != start)
        return std::nullopt;
    return static_cast<std::size_t>(found - timeline.begin());
}

TimePoint shifted(TimePoint time, double seconds)
{
    const std::int64_t base = time.time_since_epoch().count();
    const std::int64_t offset = nanos(seconds).count();
    std::int64_t sum = 0;
    // A sum can only overflow when both terms have the same sign, so the sign of the offset alone
    // tells which end to saturate at.
    if (__builtin_add_overflow(base, offset, &sum))
        sum = offset > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
    return TimePoint(std::chrono::nanoseconds(sum));
}

double bucketSeconds(double bucketSize)
{
    if (!std::isfinite(bucketSize) || bucketSize <= 0)
        return 1.0;
    return std::min(bucketSize, kMaxSeconds);
}

TimeAxis::TimeAxis(TimePoint start, double seconds, double left, double width)
    : m_start(start)
    , m_seconds(seconds)
    , m_left(left)
    , m_width(width)
{ }

std::optional<TimeAxis> TimeAxis::make(
    std::span<const TimeBucket> timeline, double bucketSize, double plotLeft, double plotWidth)
{
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones; time() divides by the width.
    if (timeline.empty() || !(plotWidth > 0))
        return std::nullopt;
    // The last bucket's own length is added because the starts alone leave it out: hourly buckets
    // starting at 0, 3600 and 7200 s span 10800 s.
    const double seconds = std::max(CaptureStats::kMinimumSpan,
        secondsBetween(timeline.front().start, timeline.back().start) + bucketSeconds(bucketSize));
    if (!(seconds > 0))
        return std::nullopt;
    return TimeAxis(timeline.front().start, seconds, plotLeft, plotWidth);
}

double TimeAxis::x(TimePoint time) const
{
    return m_left + secondsBetween(m_start, time) / m_seconds * m_width;
}

// Adds the seconds in floating point before scaling, so a point inside or at the end of a bucket
// needs no intermediate TimePoint that might saturate.
double TimeAxis::x(TimePoint time, double seconds) const
{
    return m_left + (secondsBetween(m_start, time) + seconds) / m_seconds * m_width;
}

// The inverse of x(): on a 10800 s domain drawn from 40 over a width of 300, x = 190 gives 5400 s
// after the start.
TimePoint TimeAxis::time(double x) const
{
    return shifted(m_start, (x - m_left) / m_width * m_seconds);
}

QRectF placeTooltip(QSizeF size, double ruleX, const QRectF& plot)
{
    double left = ruleX - size.width() / 2;
    left = std::min(left, plot.right() - size.width());
    // The left limit is applied last so that it wins when the tooltip is wider than the plot. With
    // a plot from 40 to 340, a width of 100 and the rule at 60, centring gives 10 and this moves
    // it to 40.
    left = std::max(left, plot.left());
    return {QPointF(left, plot.top() - kTooltipSpacing - size.height()), size};
}

namespace {

// `box` moved up or down into `bounds` when it is no taller than they are.
QRectF clampedVertically(QRectF box, const QRectF& bounds)
{
    // The top is corrected after the bottom, so a box taller than the bounds ends up aligned with
    // their top and then fails fits().
    if (box.bottom() > bounds.bottom())
        box.moveBottom(bounds.bottom());
    if (box.top() < bounds.top())
        box.moveTop(bounds.top());
    return box;
}

bool fits(const QRectF& box, const QRectF& bounds)
{
    // Half a pixel of slack: the bounds are whole pixels, the scale is not.
    return bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box);
}

} // namespace

QRectF placeTooltip(QSizeF size, double ruleX, const QRectF& plot, const QRectF& bounds)
{
    const QRectF above = placeTooltip(size, ruleX, plot);
    if (fits(above, bounds))
        return above;
    // Starting at the lower of the two tops keeps the box in view when the plot's top is scrolled
    // above the bounds. Only the vertical position is adjusted; a box too far right fails the
    // check and the left side is tried.
    const QRectF right = clampedVertically(
        QRectF(QPointF(ruleX + kTooltipSpacing, std::max(plot.top(), bounds.top())), size), bounds);
    if (fits(right, bounds))
        return right;
    const QRectF left = clampedVertically(
        QRectF(QPointF(ruleX - kTooltipSpacing - size.width(), std::max(plot.top(), bounds.top())), size),
        bounds);
    if (fits(left, bounds))
        return left;
    // Copied from the place above to keep its horizontal fit across the plot.
    QRectF below = above;
    below.moveTop(plot.bottom() + kTooltipSpacing);
    if (fits(below, bounds))
        return below;
    QRectF moved = above;
    // The maximum is outermost on both axes, so a tooltip larger than the bounds overflows to the
    // right or bottom and keeps its top-left corner visible.
    moved.moveLeft(std::max(bounds.left(), std::min(moved.left(), bounds.right() - size.width())));
    moved.moveTop(std::max(bounds.top(), std::min(moved.top(), bounds.bottom() - size.height())));
    return moved;
}

QStringList tooltipLines(const TimeBucket& bucket, std::span<const ESCategory> categories)
{
    QStringList lines = {DisplayFormat::abbreviatedDateTime(bucket.start)};
    for (ESCategory category : categories) {
        const std::int64_t count = countOf(bucket, category);
        if (count > 0)
            lines << DisplayFormat::fromUtf8(Palette::categoryStyle(category).label) + QStringLiteral(": ")
                    + DisplayFormat::plainInteger(count);
    }
    return lines;
}

QString captionText(double bucketSize)
{
    return QStringLiteral("Bucket size: ") + DisplayFormat::bucketSize(bucketSize)
        + QStringLiteral(". Click a bar to drill into that interval.");
}

std::vector<std::int64_t> valueTicks(std::int64_t maxValue, int count)
{
    maxValue = std::max<std::int64_t>(1, maxValue);
    count = std::max(1, count);
    // For a maximum of 130 and a count of 4, raw is 32.5 and the power is 10; factors 1 and 2 give
    // 10 and 20, too small, so the step is 50 and the ticks are 0, 50, 100 and 150.
    const double raw = static_cast<double>(maxValue) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw)
            break;
    }
    // Counts are whole numbers, so a fractional step is raised to at least 1: a maximum of 1 with
    // a count of 4 gives just 0 and 1.
    const auto whole = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(step)));
    std::vector<std::int64_t> ticks;
    for (std::int64_t value = 0;; value += whole) {
        ticks.push_back(value);
        if (value >= maxValue || ticks.size() > 64)
            break;
    }
    return ticks;
}

namespace {

constexpr double kDay = 86400;
constexpr double kMonth = 30 * kDay;
constexpr double kYear = 365 * kDay;

// A step either of fixed seconds or of whole calendar months.
struct TickStep {
    double seconds;
    int months;
};

// Must stay in ascending order, since timeTicks() takes the first step that fits. The array size
// must match the entries too: a larger one would append zero steps, and the last entry is the
// fallback.
constexpr std::array<TickStep, 35> kTickSteps = {{{1, 0}, {2, 0}, {5, 0}, {10, 0}, {15, 0}, {30, 0}, {60, 0},
    {120, 0}, {300, 0}, {600, 0}, {900, 0}, {1800, 0}, {3600, 0}, {7200, 0}, {10800, 0}, {21600, 0},
    {43200, 0}, {kDay, 0}, {2 * kDay, 0}, {7 * kDay, 0}, {kMonth, 1}, {2 * kMonth, 2}, {3 * kMonth, 3},
    {6 * kMonth, 6}, {kYear, 12}, {2 * kYear, 24}, {5 * kYear, 60}, {10 * kYear, 120}, {20 * kYear, 240},
    {50 * kYear, 600}, {100 * kYear, 1200}, {200 * kYear, 2400}, {500 * kYear, 6000}, {1000 * kYear, 12000},
    {2000 * kYear, 24000}}};

TimePoint fromLocal(const QDateTime& local)
{
    return TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// The index is year * 12 + month - 1, so 24291 is April 2024.
QDate monthStart(std::int64_t index)
{
    return {static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1};
}

// Ticks at local midnight on the first day of every `months` months, on
// whole multiples counted from year 0 (so five-year steps fall on 1970,
// 1975, …), from the first at or after the domain's start. Times lie within
// ±292 years of 1970, so month indices stay positive.
void calendarTicks(TimeTicks& ticks, const TimeAxis& axis, int months, std::size_t limit)
{
    const TimePoint end = shifted(axis.domainStart(), axis.domainSeconds());
    const QDate start = DisplayFormat::localDateTime(axis.domainStart()).date();
    const std::int64_t index = static_cast<std::int64_t>(start.year()) * 12 + start.month() - 1;
    // Rounds up to a multiple of the step: from March 2024, index 24290, three-month steps give
    // 24291, which is April. A start in mid-January is already on a multiple, yet its first of the
    // month lies before the domain, hence the extra step below.
    std::int64_t at = (index + months - 1) / months * months;
    if (fromLocal(monthStart(at).startOfDay()) < axis.domainStart())
        at += months;
    for (; ticks.times.size() <= limit; at += months) {
        const TimePoint time = fromLocal(monthStart(at).startOfDay());
        if (time > end)
            break;
        ticks.times.push_back(time);
    }
}

void fixedTicks(TimeTicks& ticks, const TimeAxis& axis, double step, std::size_t limit)
{
    const QDateTime local = DisplayFormat::localDateTime(axis.domainStart());
    const double offset = local.offsetFromUtc();
    const double startSeconds = std::chrono::duration<double>(axis.domainStart().time_since_epoch()).count();
    // Adding the offset rounds in local time, and subtracting it returns to UTC. At 10:10 UTC with
    // an offset of 5:30, local time is 15:40; an hourly step rounds it to 16:00, which is 10:30
    // UTC.
    const double first = std::ceil((startSeconds + offset) / step) * step - offset;
    const double end = startSeconds + axis.domainSeconds();
    for (double at = first; at <= end && ticks.times.size() <= limit; at += step)
        ticks.times.push_back(shifted(axis.domainStart(), at - startSeconds));
}

QString tickLabel(const QDateTime& local, const TickStep& step, bool severalDays, bool severalYears)
{
    const QLocale locale;
    if (step.months >= 12)
        return locale.toString(local, QStringLiteral("yyyy"));
    if (step.months > 0)
        return locale.toString(local, QStringLiteral("MMM yyyy"));
    const QString date = locale.toString(local,
        severalYears ? DisplayFormat::abbreviatedDatePattern(locale)
                     : DisplayFormat::monthDayPattern(locale));
    if (step.seconds >= kDay)
        return date;
    const bool midnight = local.time() == QTime(0, 0);
    // Steps under a minute skip this case and keep showing the time at midnight, because their
    // labels need the seconds.
    if (step.seconds >= 60 && midnight)
        return date;
    const QString time = locale.toString(local,
        step.seconds < 60 ? DisplayFormat::standardTimePattern(locale)
                          : DisplayFormat::shortenedTimePattern(locale));
    return severalDays ? date + QStringLiteral(", ") + time : time;
}

} // namespace

TimeTicks timeTicks(const TimeAxis& axis, int count)
{
    count = std::max(1, count);
    TickStep step = kTickSteps.back();
    for (const TickStep& candidate : kTickSteps) {
        // For a domain of one day and a count of 6, three-hour steps would give 8 intervals, so
        // the six-hour step with 4 is chosen.
        if (axis.domainSeconds() / candidate.seconds <= count) {
            step = candidate;
            break;
        }
    }
    TimeTicks ticks;
    ticks.stepSeconds = step.seconds;
    const auto limit = static_cast<std::size_t>(count) + 1;
    if (step.months > 0)
        calendarTicks(ticks, axis, step.months, limit);
    else
        fixedTicks(ticks, axis, step.seconds, limit);
    if (ticks.times.empty())
        return ticks;
    // A time of day repeats once the ticks lie a day apart or more.
    const bool severalDays = ticks.times.back() - ticks.times.front() >= std::chrono::hours(24);
    const bool severalYears = DisplayFormat::localDateTime(ticks.times.front()).date().year()
        != DisplayFormat::localDateTime(ticks.times.back()).date().year();
    // Times and labels are matched by index, so a tick whose label is dropped must lose its time
    // as well.
    std::vector<TimePoint> kept;
    for (TimePoint time : ticks.times) {
        QString label = tickLabel(DisplayFormat::localDateTime(time), step, severalDays, severalYears);
        // A clock change can bring two ticks to one local label: the later goes.
        if (!ticks.labels.isEmpty() && ticks.labels.contains(label))
            continue;
        kept.push_back(time);
        ticks.labels << std::move(label);
    }
    ticks.times = std::move(kept);
    return ticks;
}

} // namespace ActivityChartMath
