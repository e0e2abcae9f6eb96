/*
 * Fits and measures text after the same one-line conversion, so a width from width() matches what
 * elided() draws.
 */
#include "Style/ElidedText.h"

#include "Items/ItemText.h"

#include <algorithm>

namespace ElidedText {

QString elided(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width)
{
    // A negative width counts as zero.
    return metrics.elidedText(ItemText::line(text), mode, std::max(0, width));
}

int width(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(ItemText::line(text));
}

} // namespace ElidedText
