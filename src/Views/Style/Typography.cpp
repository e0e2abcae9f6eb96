#include "Style/Typography.h"

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>

namespace Typography {

namespace {

// Ratios of the platform's text styles to its body size (13 pt).
double scale(Style style)
{
    switch (style) {
    case Style::largeTitle:
        return 26.0 / 13.0;
    case Style::title:
        return 22.0 / 13.0;
    case Style::title2:
        return 17.0 / 13.0;
    case Style::title3:
        return 15.0 / 13.0;
    case Style::headline:
    case Style::body:
        return 1.0;
    case Style::callout:
        return 12.0 / 13.0;
    case Style::caption:
        return 11.0 / 13.0;
    case Style::caption2:
        return 10.0 / 13.0;
    }
    return 1.0;
}

QFont sized(QFont font, const QFont& base, Style style)
{
    const double factor = scale(style);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, base.pointSizeF() * factor));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(8, static_cast<int>(base.pixelSize() * factor + 0.5)));
    if (style == Style::headline)
        font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QFont font(Style style)
{
    return font(style, QApplication::font());
}

QFont font(Style style, const QFont& base)
{
    return sized(base, base, style);
}

QFont monospaced(Style style)
{
    return monospaced(style, QApplication::font());
}

QFont monospaced(Style style, const QFont& base)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), base, style);
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace Typography
