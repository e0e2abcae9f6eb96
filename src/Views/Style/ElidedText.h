#pragma once

#include <QFontMetrics>
#include <QString>

// The one way a painted cell, a label or a tile fits text that may come from
// a capture into a width. The text is made one line first (ItemText::line:
// cut to ItemText::kLineCharacters around "…", hidden characters such as
// U+202E shown as escapes), so a 10 MB argument costs what 2,048 characters
// cost: QFontMetrics shapes all it is given, and eliding or measuring the
// whole of it on each paint froze the window for seconds. GUI thread.
namespace ElidedText {

// `text` as one line, elided to `width` in `mode`.
QString elided(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width);
// The advance of `text` as one line, as elided() measures it.
int width(const QFontMetrics& metrics, const QString& text);

} // namespace ElidedText
