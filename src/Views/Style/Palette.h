#pragma once

#include <QColor>
#include <QPalette>

// The hierarchical text and fill colours of the screens, derived from the
// widget's palette so light and dark desktops both read well. Text colours
// are opaque blends of the text into the window colour (translucent pens are
// not honoured everywhere text is drawn).
namespace Palette {

QColor blend(const QColor& from, const QColor& to, qreal amount);

// Secondary and tertiary text: captions, subtitles, hints.
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);

// `widget`'s text in `color`, in every colour group.
void setTextColor(QWidget* widget, const QColor& color);

// `widget`'s text in the secondary (tertiary) colour of its parent's
// palette, kept when the palette changes (a switch to a dark desktop).
void useSecondaryText(QWidget* widget);
void useTertiaryText(QWidget* widget);
// The same in the palette's link colour (a button drawn as a link).
void useLinkText(QWidget* widget);

// True when the window colour is dark.
bool isDark(const QPalette& palette);

} // namespace Palette
