#include "Style/DisplayFormat.h"

#include "Items/ItemText.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <iterator>

namespace DisplayFormat {

namespace {

// Removes a field ("dddd", the weekday, or "t", the zone) and the separator
// that follows it, or the one before it when it ends the pattern.
QString withoutField(QString pattern, QLatin1String field)
{
    const int start = pattern.indexOf(field);
    if (start < 0)
        return pattern;
    int end = start + static_cast<int>(field.size());
    int cutStart = start;
    int cutEnd = end;
    auto isSeparator
        = [](QChar c) { return c == u',' || c == u' ' || c == QChar(0x202f) || c == QChar(0x00a0); };
    while (cutEnd < pattern.size() && isSeparator(pattern[cutEnd]))
        ++cutEnd;
    if (cutEnd == pattern.size()) {
        cutEnd = end;
        while (cutStart > 0 && isSeparator(pattern[cutStart - 1]))
            --cutStart;
    }
    pattern.remove(cutStart, cutEnd - cutStart);
    return pattern;
}

} // namespace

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
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // A value that rounds up to 1000 moves to the next unit ("1 MB", not "1,000 KB").
    while (unit + 1 < std::size(kUnits)
        && std::round(value * std::pow(10.0, kUnits[unit].decimals))
            >= 1000.0 * std::pow(10.0, kUnits[unit].decimals)) {
        value /= 1000.0;
        ++unit;
    }
    const QLocale locale;
    QString number = locale.toString(value, 'f', kUnits[unit].decimals);
    if (kUnits[unit].decimals > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (number.endsWith(zero))
            number.chop(zero.size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit].name);
}

QString abbreviatedDatePattern(const QLocale& locale)
{
    QString pattern = withoutField(locale.dateFormat(QLocale::LongFormat), QLatin1String("dddd"));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

QString monthDayPattern(const QLocale& locale)
{
    QString pattern = abbreviatedDatePattern(locale);
    for (const char* year : {"yyyy", "yy"})
        pattern = withoutField(pattern, QLatin1String(year));
    return pattern.trimmed();
}

QString shortenedTimePattern(const QLocale& locale)
{
    return ItemText::hourMinutePattern(locale);
}

QString standardTimePattern(const QLocale& locale)
{
    return withoutField(locale.timeFormat(QLocale::LongFormat), QLatin1String("t")).trimmed();
}

QDateTime localDateTime(TimePoint time)
{
    // floor, not truncation: a time before 1970 keeps its own millisecond.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::LocalTime);
}

namespace {

// `time` in local time as its date in the locale's `datePattern`, a comma
// and its time in the locale's `timePattern`.
QString dateAndTime(
    TimePoint time, QString (*datePattern)(const QLocale&), QString (*timePattern)(const QLocale&))
{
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
    return dateAndTime(time, monthDayPattern, standardTimePattern);
}

std::function<QString(TimePoint)> abbreviatedDayPreciseTimeFormatter()
{
    const QLocale locale;
    QString time = standardTimePattern(locale);
    if (!time.contains(QLatin1String("zzz")))
        time.replace(QLatin1String("ss"), QLatin1String("ss.zzz"));
    const QString pattern = monthDayPattern(locale) + QStringLiteral(", ") + time;
    return [locale, pattern](TimePoint point) { return locale.toString(localDateTime(point), pattern); };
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
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(seconds, kLimit));
}

QString span(double seconds)
{
    const std::int64_t total = wholeSeconds(seconds);
    const std::int64_t values[3] = {total / 86400, total % 86400 / 3600, total % 3600 / 60};
    const char* const units[3] = {"d", "h", "m"};
    int largest = 0;
    while (largest < 2 && values[largest] == 0)
        ++largest;
    QStringList parts;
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
    const std::int64_t values[3] = {total / 3600, total % 3600 / 60, total % 60};
    const char* const singular[3] = {"hour", "minute", "second"};
    QStringList parts;
    for (int unit = 0; unit < 3; ++unit) {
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
