#include "Style/Palette.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>
#include <utility>

QColor Palette::blend(const QColor& from, const QColor& to, qreal amount)
{
    const auto mix = [amount](qreal a, qreal b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
        static_cast<float>(mix(from.greenF(), to.greenF())),
        static_cast<float>(mix(from.blueF(), to.blueF())));
}

QColor Palette::secondaryText(const QPalette& palette)
{
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.4);
}

QColor Palette::tertiaryText(const QPalette& palette)
{
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.55);
}

void Palette::setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

bool Palette::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

namespace {

// Recomputes a widget's text colour from the palette it would inherit,
// whenever that palette or the widget's parent changes.
class TextColorKeeper : public QObject {
public:
    TextColorKeeper(QWidget* widget, std::function<QColor(const QPalette&)> color)
        : QObject(widget)
        , m_color(std::move(color))
    {
        widget->installEventFilter(this);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget)
    {
        const QPalette inherited
            = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
        const QColor color = m_color(inherited);
        // Equal colours end the round: setting the palette sends PaletteChange again.
        if (widget->palette().color(QPalette::WindowText) != color)
            Palette::setTextColor(widget, color);
    }

    std::function<QColor(const QPalette&)> m_color;
};

} // namespace

void Palette::useSecondaryText(QWidget* widget)
{
    new TextColorKeeper(widget, &Palette::secondaryText);
}

void Palette::useTertiaryText(QWidget* widget)
{
    new TextColorKeeper(widget, &Palette::tertiaryText);
}

void Palette::useLinkText(QWidget* widget)
{
    new TextColorKeeper(widget, [](const QPalette& palette) { return palette.color(QPalette::Link); });
}
