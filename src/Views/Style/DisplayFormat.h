#pragma once

#include "Items/ItemText.h"
#include "Model/Time.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

#include <cstdint>
#include <string_view>

// Numbers, dates, times and durations as the screens show them. Numbers,
// dates and times follow QLocale() (the default locale), with patterns derived
// from the locale's own formats, never a fixed English pattern; times are UTC
// inside and shown in the local time zone. Duration units are English.
namespace DisplayFormat {

// A whole number with the locale's digit grouping, even where the default
// locale omits it: 12345 → "12,345" in en_US.
QString integer(std::int64_t value);
// "12345": plain decimal, never grouped.
QString plainInteger(std::int64_t value);
// A file size in decimal units as a file browser shows it: "Zero KB",
// "1 byte", "999 bytes", "2 KB" (whole kilobytes), "1.2 MB", "1.23 GB" and up
// (trailing zeros dropped), with the locale's decimal separator. Negative
// sizes read as zero.
QString fileBytes(std::int64_t bytes);

// The locale's long date without the weekday and with abbreviated month
// names: "MMM d, yyyy" in en_US, "d. MMM yyyy" in de_DE.
QString abbreviatedDatePattern(const QLocale& locale);
// The abbreviated date without its year: "MMM d" in en_US, "d. MMM" in de_DE.
QString monthDayPattern(const QLocale& locale);
// The locale's short time, hour and minute only: "h:mm AP" in en_US,
// "HH:mm" in C and de_DE, whatever seconds the locale's own short format has.
QString shortenedTimePattern(const QLocale& locale);
// The locale's long time without the zone: "h:mm:ss AP" in en_US.
QString standardTimePattern(const QLocale& locale);

QDateTime localDateTime(TimePoint time);

// "Sep 27, 2026, 2:05 PM": abbreviated date and shortened time.
QString abbreviatedDateTime(TimePoint time);
// "2:05:09 PM".
QString standardTime(TimePoint time);
// "2:05 PM".
QString shortenedTime(TimePoint time);
// "Sep 27, 2026, 2:05:09 PM": abbreviated date and standard time.
QString abbreviatedDateStandardTime(TimePoint time);
// "Sep 27, 2:05 PM": abbreviated month and day in the locale's order, no
// year, and shortened time.
QString abbreviatedDayTime(TimePoint time);
// "Sep 27, 2:05:09 PM": the same with standard time.
QString abbreviatedDayStandardTime(TimePoint time);
// The same with three fractional digits of the second ("Sep 27, 2:05:09.123 PM"),
// as a formatter that reads the locale's patterns once, for table cells.
std::function<QString(TimePoint)> abbreviatedDayPreciseTimeFormatter();
// "2:05 PM" for a date-time shown in local time, whatever zone it was given in.
QString shortenedTime(const QDateTime& time);

// A span in days, hours and minutes, abbreviated, at most two units counted
// from the largest non-zero one, truncated, zero units hidden: 93,780 s →
// "1d 2h", 59 s → "0m". Negative and non-finite spans read as 0.
QString span(double seconds);

// A bucket size in hours, minutes and seconds, wide, every non-zero unit:
// 3,600 s → "1 hour", 90 s → "1 minute, 30 seconds", 86,400 s → "24 hours".
QString bucketSize(double seconds);

// Whole seconds of a duration, clamped to a range every caller can multiply.
std::int64_t wholeSeconds(double seconds);

// A UTF-8 text of the core as a QString.
using ItemText::fromUtf8;

} // namespace DisplayFormat
