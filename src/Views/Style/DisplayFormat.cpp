/*
 * Turns numbers, times and durations into display text, leaving number formats and locale patterns
 * to ItemText. The date and time functions here convert an instant to local time and then apply
 * patterns of the default locale. Durations first pass through wholeSeconds(), which makes the
 * integer divisions in span() and bucketSize() well defined for any input.
 */
#include "Style/DisplayFormat.h"

#include "Items/EventTableModel.h"
#include "Items/ItemText.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <iterator>

namespace DisplayFormat {

QString integer(std::int64_t value)
{
    return ItemText::groupedInteger(value);
}

QString plainInteger(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

QString fileBytes(std::int64_t bytes)
{
    return ItemText::fileSize(bytes);
}

QString abbreviatedDatePattern(const QLocale& locale)
{
    return ItemText::abbreviatedDatePattern(locale);
}

QString monthDayPattern(const QLocale& locale)
{
    return ItemText::monthDayPattern(locale);
}

QString shortenedTimePattern(const QLocale& locale)
{
    return ItemText::hourMinutePattern(locale);
}

QString standardTimePattern(const QLocale& locale)
{
    return ItemText::standardTimePattern(locale);
}

QDateTime localDateTime(TimePoint time)
{
    return ItemText::localDateTime(time);
}

namespace {

// `time` in local time as its date in the locale's `datePattern`, a comma
// and its time in the locale's `timePattern`.
QString dateAndTime(
    TimePoint time, QString (*datePattern)(const QLocale&), QString (*timePattern)(const QLocale&))
{
    // The locale is read at each call, so a changed default locale takes effect with the next
    // text. One local value serves both halves, which keeps date and time from the same
    // conversion.
    const QLocale locale;
    const QDateTime local = localDateTime(time);
    return locale.toString(local, datePattern(locale)) + QStringLiteral(", ")
        + locale.toString(local, timePattern(locale));
}

} // namespace

QString abbreviatedDateTime(TimePoint time)
{
    return dateAndTime(time, abbreviatedDatePattern, shortenedTimePattern);
}

QString abbreviatedDateStandardTime(TimePoint time)
{
    return dateAndTime(time, abbreviatedDatePattern, standardTimePattern);
}

QString abbreviatedDayTime(TimePoint time)
{
    return dateAndTime(time, monthDayPattern, shortenedTimePattern);
}

QString abbreviatedDayStandardTime(TimePoint time)
{
    return ItemText::monthDayTime(time);
}

std::function<QString(TimePoint)> abbreviatedDayPreciseTimeFormatter()
{
    // The patterns are fixed when the formatter is made, so a change of locale needs a new
    // formatter.
    return EventTableModel::localeTimeFormatter(true);
}

QString shortenedTime(const QDateTime& time)
{
    const QLocale locale;
    return locale.toString(time.toLocalTime(), shortenedTimePattern(locale));
}

QString standardTime(TimePoint time)
{
    const QLocale locale;
    return locale.toString(localDateTime(time), standardTimePattern(locale));
}

QString shortenedTime(TimePoint time)
{
    const QLocale locale;
    return locale.toString(localDateTime(time), shortenedTimePattern(locale));
}

std::int64_t wholeSeconds(double seconds)
{
    // About 31,700 years: far beyond any capture, and safe to multiply by 1e9.
    constexpr double kLimit = 1e12;
    // This test has to precede the cast, as converting NaN or infinity to an integer is undefined.
    // Infinity therefore gives 0, not the upper limit.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // The fraction is cut off, not rounded: 59.9 gives 59.
    return static_cast<std::int64_t>(std::min(seconds, kLimit));
}

QString span(double seconds)
{
    const std::int64_t total = wholeSeconds(seconds);
    // Each remainder feeds the next unit: 93,780 s is 1 day with 7,380 s left, then 2 hours with
    // 180 s left, then 3 minutes.
    const std::int64_t values[3] = {total / 86400, total % 86400 / 3600, total % 3600 / 60};
    const char* const units[3] = {"d", "h", "m"};
    int largest = 0;
    // The search stops at minutes even when they are zero, so the index stays inside the arrays.
    while (largest < 2 && values[largest] == 0)
        ++largest;
    QStringList parts;
    // The two units are neighbours by position, not the first two that are non-zero: 86,700 s is 1
    // day, 0 hours and 5 minutes, and reads "1d".
    for (int unit = largest; unit < std::min(3, largest + 2); ++unit) {
        if (values[unit] != 0)
            parts << QString::number(values[unit]) + QLatin1String(units[unit]);
    }
    if (parts.isEmpty())
        return QStringLiteral("0m");
    return parts.join(u' ');
}

QString bucketSize(double seconds)
{
    const std::int64_t total = wholeSeconds(seconds);
    // Hours are the largest unit and are not reduced to days, so 90,000 s reads "25 hours".
    const std::int64_t values[3] = {total / 3600, total % 3600 / 60, total % 60};
    const char* const singular[3] = {"hour", "minute", "second"};
    QStringList parts;
    for (int unit = 0; unit < 3; ++unit) {
        // A zero unit in the middle is skipped while later ones still count: 3,605 s reads "1
        // hour, 5 seconds".
        if (values[unit] == 0)
            continue;
        parts << QString::number(values[unit]) + u' ' + QLatin1String(singular[unit])
                + (values[unit] == 1 ? QString() : QStringLiteral("s"));
    }
    if (parts.isEmpty())
        return QStringLiteral("0 seconds");
    return parts.join(QStringLiteral(", "));
}

} // namespace DisplayFormat
