/*
 * Draws marked menu items and buttons with a red label by passing the wrapped style a copy of the
 * option with an altered palette. mark() leaves a dynamic property on the action or button, and
 * drawControl() looks it up through isMarked() at each paint. Unmarked items reach the wrapped
 * style with their option untouched.
 */
#include "Style/DestructiveStyle.h"

#include "Style/IndicatorStyle.h"
#include "Style/Palette.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

constexpr char kProperty[] = "destructive";

// Red label text in the enabled groups; a disabled item keeps the
// platform's disabled look, and a highlighted menu item its highlight text.
void redden(QPalette& palette)
{
    const QColor red = DestructiveStyle::textColor(palette);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Which of these roles colours a label depends on the control and the style, so all three
        // are set.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, red);
    }
}

} // namespace

// Without a base, a new style of the current name is created: a proxy owns its base, and the
// application already owns the style object in use.
DestructiveStyle::DestructiveStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name()))
{ }

void DestructiveStyle::mark(QObject* item)
{
    item->setProperty(kProperty, true);
}

bool DestructiveStyle::isMarked(const QObject* item)
{
    return item && item->property(kProperty).toBool();
}

QColor DestructiveStyle::textColor(const QPalette& palette)
{
    return Palette::named(Palette::Named::red, palette);
}

void DestructiveStyle::install()
{
    // The cast makes repeated calls harmless, where a second proxy would otherwise wrap the first.
    // The application takes ownership of the new style.
    if (!qobject_cast<DestructiveStyle*>(QApplication::style()))
        QApplication::setStyle(new DestructiveStyle(new IndicatorStyle(QApplication::style()->name())));
}

void DestructiveStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        // The option does not name its action: the menu finds it by place.
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // The item's rectangle is in menu coordinates, so its centre falls on the action being
        // drawn. isMarked() accepts the null that actionAt() returns when no action is there.
        if (menu && item && isMarked(menu->actionAt(item->rect.center()))) {
            QStyleOptionMenuItem red(*item);
            redden(red.palette);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
    }
    // The two label elements come with different option types, so each needs a copy of its own
    // type.
    if ((element == CE_PushButtonLabel || element == CE_ToolButtonLabel) && isMarked(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton red(*button);
            redden(red.palette);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton red(*tool);
            redden(red.palette);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
