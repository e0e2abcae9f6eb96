#pragma once

#include "Model/Time.h"
#include "Model/VisibleText.h"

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

// The characters a one-line cell, label or header ever lays out or measures:
// more than the widest screen holds, so eliding in the middle, on the left or
// on the right finds what it needs. A longer text is cut to its first and
// last half of these around "…" (a 10 MB path must not be measured on every
// paint); copies take the whole text from the event.
inline constexpr qsizetype kLineCharacters = 2048;

// Capture text as a screen shows it: every character that VisibleText hides
// (bidi controls, zero-width characters, controls, NUL, …) as its escape,
// such as \u202E. Printable ASCII costs one scan and no copy.
QString visible(const QString& text, VisibleText::Lines lines = VisibleText::Lines::escape);
// Capture text for one line (cells, labels, headers, tool tips): cut to
// kLineCharacters around "…", then visible. UTF-8 is cut before it is converted.
QString line(const QString& text);
QString line(std::string_view utf8);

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
