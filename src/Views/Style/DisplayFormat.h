#pragma once

#include "Model/Time.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Numbers and dates as the user's locale writes them (QLocale(), the
// default locale). Times are UTC inside and shown in the local time zone.
namespace DisplayFormat {

// A whole number with the locale's digit grouping: 12345 → "12,345" in en_US.
QString integer(std::int64_t value);

QDateTime localDateTime(TimePoint time);

// The abbreviated date and the shortened time: "Sep 27, 2026, 2:00 PM" in en_US.
QString abbreviatedDateTime(TimePoint time);

} // namespace DisplayFormat
