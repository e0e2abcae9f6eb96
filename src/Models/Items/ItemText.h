#pragma once

#include "Model/SharedText.h"
#include "Model/Time.h"
#include "Model/VisibleText.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

// Cell texts of the item models, in the default locale (QLocale()) and the
// local time zone. QtCore only.
namespace ItemText {

// UTF-8 capture text as a QString, every character kept. QString::fromUtf8
// drops a byte-order mark that opens its input, but in a name or an argument
// U+FEFF is a character like any other, and it must reach the escaping
// ("/tmp/\uFEFFbom" must not show as "bom").
QString fromUtf8(std::string_view text);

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
// line() of `words` joined with single blanks (a command line), without
// joining more of them than a line keeps.
QString joinedLine(std::span<const SharedText> words);
// line() of the part of `path` after its last "/" (all of it without one).
QString lastPathComponent(std::string_view path);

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
// The same with milliseconds: "h:mm:ss.zzz AP" in en_US.
QString preciseTimePattern(const QLocale& locale);
// The abbreviated date, a comma and the time with seconds, in local time:
// "Sep 27, 2026, 2:05:09 PM" under en_US.
QString mediumDateTime(TimePoint time);

// Abbreviated month and day in the locale's order, a comma and the time with
// seconds (and milliseconds when asked), no year: "MMM d, h:mm:ss AP" in
// en_US, "d MMM, HH:mm:ss" in C. Every table and pane that shows a time
// without its year takes this one pattern.
QString monthDayTimePattern(const QLocale& locale, bool milliseconds = false);
// "Sep 27, 2:05:09 PM" under en_US, "27 Sep, 14:05:09" under C.
QString monthDayTime(TimePoint time);

// The locale's short time, hour and minute only: "h:mm AP" in en_US,
// "HH:mm" in C and de_DE, whatever seconds or zone the locale's own short
// format carries.
QString hourMinutePattern(const QLocale& locale);

} // namespace ItemText
