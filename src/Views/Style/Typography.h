#pragma once

#include <QFont>

// Text styles relative to the application font, so a user's font size
// carries through. "Monospaced" is the system's fixed-pitch font at the
// style's size, or an installed one whose glyphs are really one width where
// the system's are not; the default font's digits serve as monospaced digits.
namespace Typography {

enum class Style {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2
};

QFont font(Style style);
QFont font(Style style, const QFont& base);
QFont monospaced(Style style);
QFont monospaced(Style style, const QFont& base);
// The style's font for counts that must line up or hold still as they
// change: itself when its ten digits share one advance, else the monospaced
// font at its size and weight.
QFont digits(Style style, const QFont& base);
// The same font at another weight.
QFont weighted(QFont font, QFont::Weight weight);

} // namespace Typography
