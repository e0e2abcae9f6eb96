#include "Components/ItemColumns.h"

std::optional<ColumnDelegate::Look> cellLook(CellStyle style)
{
    ColumnDelegate::Look look;
    switch (style) {
    case CellStyle::plain:
    case CellStyle::badge:
        return std::nullopt;
    case CellStyle::emphasised:
        look.weight = QFont::Medium;
        break;
    case CellStyle::secondary:
        look.tint = Palette::Tint::secondary();
        break;
    case CellStyle::code:
        look.style = Typography::Style::caption;
        look.monospaced = true;
        break;
    case CellStyle::codeLine:
        look.style = Typography::Style::callout;
        look.monospaced = true;
        look.elide = Qt::ElideMiddle;
        break;
    }
    return look;
}
