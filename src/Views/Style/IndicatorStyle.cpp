/*
 * Makes indicators visible on dark palettes by changing the window colour that Fusion derives
 * their outline from. drawPrimitive() gives the base style a copied option whose window colour,
 * once darkened, comes out near darkOutline(). Other elements, palettes and base styles pass
 * through unchanged.
 */
#include "Style/IndicatorStyle.h"

#include "Style/Palette.h"

#include <QStyleOption>

#include <memory>

namespace {

// Fusion's outline is the window colour at QColor::darker(140).
constexpr int kFusionDarkening = 140;
// The outline lies halfway from the base to the text: about 4:1 against a
// #262626 base and a #1e1e1e window, 3:1 where a radio's circle is smoothed.
constexpr double kOutlineMix = 0.5;

bool isIndicator(QStyle::PrimitiveElement element)
{
    return element == QStyle::PE_IndicatorCheckBox || element == QStyle::PE_IndicatorRadioButton
        || element == QStyle::PE_IndicatorItemViewItemCheck;
}

} // namespace

IndicatorStyle::IndicatorStyle(const QString& key)
    : QProxyStyle(key)
{ }

QColor IndicatorStyle::darkOutline(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // Adding 0.5 before the cast rounds to the nearest step when the text is lighter than the
    // base: from 38 to 255 the result is 38 + 109 = 147.
    const auto mix
        = [](int from, int to) { return from + static_cast<int>((to - from) * kOutlineMix + 0.5); };
    return QColor(
        mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

void IndicatorStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (isIndicator(element) && option && Palette::isDark(option->palette)
        && baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        // The copy keeps the option's concrete type, because the base style casts it back to read
        // fields such as an item's check state. A plain QStyleOption would fail that cast.
        std::unique_ptr<QStyleOption> copy;
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            copy = std::make_unique<QStyleOptionButton>(*button);
        else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            copy = std::make_unique<QStyleOptionViewItem>(*item);
        else
            copy = std::make_unique<QStyleOption>(*option);
        // Lightening by the same factor cancels Fusion's darkening: a grey of 147 goes in as about
        // 206 and is drawn as about 147 again.
        const QColor window = darkOutline(option->palette).lighter(kFusionDarkening);
        // The state of the control decides which group is read, so disabled indicators need the
        // colour too.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            copy->palette.setColor(group, QPalette::Window, window);
        QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
