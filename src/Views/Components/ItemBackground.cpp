/*
 * Paints a view item through the style after emptying text and icon on a by-value copy, so the
 * caller's option keeps both.
 */
#include "Components/ItemBackground.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QWidget>

void drawItemBackground(QPainter* painter, QStyleOptionViewItem option)
{
    option.text.clear();
    option.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}
