#include "Style/Typography.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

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
    case Style::subheadline:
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

// Whether the font's glyphs are all one width, as drawn. Fontconfig's and Qt's
// fixed-pitch flag comes from a property some monospaced fonts lack (Debian 12's
// "Noto Sans Mono", which fontconfig prefers for "monospace" once installed), so
// the advances decide.
bool evenlySpaced(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return std::abs(metrics.horizontalAdvance(QStringLiteral("iiii"))
               - metrics.horizontalAdvance(QStringLiteral("MMMM")))
        < 0.01;
}

// The family for monospaced text: the system's fixed font when its glyphs are one
// width (empty: keep it as it is), else the first evenly spaced of the families the
// package list installs and those the font database calls fixed-pitch. Chosen once,
// on the GUI thread; the font set does not change while the program runs.
const QString& fixedFamily()
{
    static const QString family = [] {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (evenlySpaced(system))
            return QString();
        QStringList candidates = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
            QStringLiteral("Liberation Mono")};
        for (const QString& name : QFontDatabase::families()) {
            if (QFontDatabase::isFixedPitch(name) && !candidates.contains(name))
                candidates.append(name);
        }
        for (const QString& name : candidates) {
            QFont font = system;
            font.setFamilies({name});
            if (QFontInfo(font).family() == name && evenlySpaced(font))
                return name;
        }
        return QString();
    }();
    return family;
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
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!fixedFamily().isEmpty())
        fixed.setFamilies({fixedFamily()});
    return sized(fixed, base, style);
}

QFont digits(Style style, const QFont& base)
{
    const QFont shown = font(style, base);
    const QFontMetricsF metrics(shown);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) >= 0.01)
            return weighted(monospaced(style, base), shown.weight());
    }
    return shown;
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace Typography
