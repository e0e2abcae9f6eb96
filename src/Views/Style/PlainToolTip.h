#pragma once

#include <QString>

// A tool tip that shows `text` exactly as given: capture texts may hold
// markup, which must never be interpreted. Hidden characters (bidi controls,
// zero-width characters, controls) show as escapes; line breaks and tabs
// stay. Past kToolTipCharacters the text is cut to its beginning and "…":
// the tip lays out all it holds when it appears, and a 20 MB command line
// took seconds on each hover.
inline constexpr qsizetype kToolTipCharacters = 4096;
QString plainToolTip(const QString& text);
