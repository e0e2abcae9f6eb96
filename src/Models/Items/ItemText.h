#pragma once

#include "Model/Time.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <string_view>

// Cell texts of the item models, in the default locale (QLocale()) and the
// local time zone. QtCore only.
namespace ItemText {

inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QDateTime localDateTime(TimePoint time);

// A whole number with the locale's digit grouping, even where the default
// locale omits it: 12345 → "12,345" in en_US.
QString groupedInteger(std::int64_t value);

// A size in decimal units with the locale's decimal separator: "Zero KB",
// "999 bytes", "2 KB", "1.4 MB", "1.23 GB" (see ByteCount::fileSize).
QString fileSize(std::int64_t bytes);

// The locale's long date without the weekday and with abbreviated month
// names: "MMM d, yyyy" in en_US, "d. MMM yyyy" in de_DE.
QString abbreviatedDatePattern(const QLocale& locale);
// The abbreviated date without its year: "MMM d" in en_US, "d. MMM" in de_DE.
QString monthDayPattern(const QLocale& locale);
// The locale's long time without the zone: "h:mm:ss AP" in en_US.
QString standardTimePattern(const QLocale& locale);
// The abbreviated date, a comma and the time with seconds, in local time:
// "Sep 27, 2026, 2:05:09 PM" under en_US.
QString mediumDateTime(TimePoint time);

// Abbreviated month, day and the time with seconds, no year:
// "Sep 27, 2:05:09 PM" under en_US.
QString monthDayTime(TimePoint time);

} // namespace ItemText
