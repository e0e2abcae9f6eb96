#include "Charts/ActivityChartMath.h"

#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ActivityChartMath {

namespace {

constexpr double kMaxSeconds = 9e9; // about 285 years: in range as nanoseconds

std::int64_t countOf(const TimeBucket& bucket, ESCategory category)
{
    const auto it = bucket.counts.find(category);
    return it == bucket.counts.end() ? 0 : it->second;
}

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
        for (ESCategory category : categories)
            total += std::max<std::int64_t>(0, countOf(bucket, category));
        largest = std::max(largest, total);
    }
    return largest;
}

std::optional<std::size_t> bucketIndexAt(std::span<const TimeBucket> timeline, TimePoint time)
{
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
    if (found == timeline.end() || found->start != start)
        return std::nullopt;
    return static_cast<std::size_t>(found - timeline.begin());
}

TimePoint shifted(TimePoint time, double seconds)
{
    const std::int64_t base = time.time_since_epoch().count();
    const std::int64_t offset = nanos(seconds).count();
    std::int64_t sum = 0;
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
    if (timeline.empty() || !(plotWidth > 0))
        return std::nullopt;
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

double TimeAxis::x(TimePoint time, double seconds) const
{
    return m_left + (secondsBetween(m_start, time) + seconds) / m_seconds * m_width;
}

TimePoint TimeAxis::time(double x) const
{
    return shifted(m_start, (x - m_left) / m_width * m_seconds);
}

QRectF placeTooltip(QSizeF size, double ruleX, const QRectF& plot)
{
    double left = ruleX - size.width() / 2;
    left = std::min(left, plot.right() - size.width());
    left = std::max(left, plot.left());
    return {QPointF(left, plot.top() - kTooltipSpacing - size.height()), size};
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
    const double raw = static_cast<double>(maxValue) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw)
            break;
    }
    const auto whole = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(step)));
    std::vector<std::int64_t> ticks;
    for (std::int64_t value = 0;; value += whole) {
        ticks.push_back(value);
        if (value >= maxValue || ticks.size() > 64)
            break;
    }
    return ticks;
}

TimeTicks timeTicks(const TimeAxis& axis, int count)
{
    static constexpr std::array<double, 22> kSteps = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
        7200, 10800, 21600, 43200, 86400, 172800, 604800, 2592000, 31536000};
    count = std::max(1, count);
    double step = kSteps.back();
    for (double candidate : kSteps) {
        if (axis.domainSeconds() / candidate <= count) {
            step = candidate;
            break;
        }
    }
    TimeTicks ticks;
    ticks.stepSeconds = step;
    const QDateTime local = DisplayFormat::localDateTime(axis.domainStart());
    const double offset = local.offsetFromUtc();
    const double startSeconds = std::chrono::duration<double>(axis.domainStart().time_since_epoch()).count();
    double first = std::ceil((startSeconds + offset) / step) * step - offset;
    const double end = startSeconds + axis.domainSeconds();
    for (double at = first; at <= end && ticks.times.size() <= static_cast<std::size_t>(count) + 1;
         at += step)
        ticks.times.push_back(shifted(axis.domainStart(), at - startSeconds));
    return ticks;
}

QString timeTickLabel(TimePoint time, double stepSeconds)
{
    if (stepSeconds < 86400)
        return DisplayFormat::shortenedTime(time);
    const QLocale locale;
    QString pattern = DisplayFormat::abbreviatedDatePattern(locale);
    return locale.toString(DisplayFormat::localDateTime(time), pattern);
}

} // namespace ActivityChartMath
