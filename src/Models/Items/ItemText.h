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

// Abbreviated month, day and the time with seconds, no year:
// "Sep 27, 2:05:09 PM" under en_US.
QString monthDayTime(TimePoint time);

// The locale's short time, hour and minute only: "h:mm AP" in en_US,
// "HH:mm" in C and de_DE, whatever seconds or zone the locale's own short
// format carries.
QString hourMinutePattern(const QLocale& locale);

} // namespace ItemText
