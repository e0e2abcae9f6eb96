#pragma once

#include <QStyleOptionViewItem>

class QPainter;

// Draws a view item's background, selection and focus frame as the style
// does, without its text or icon, for delegates that paint the content
// themselves. `option` is the item's option after initStyleOption.
void drawItemBackground(QPainter* painter, QStyleOptionViewItem option);
