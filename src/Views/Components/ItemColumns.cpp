/*
 * Turns cell styles into the looks of column delegates and sets where cut text is elided. A look
 * from here becomes a ColumnDelegate in setCellDelegates, and cellDelegate finds it again by
 * column, so the functions that adjust a delegate need it to be set first.
 */
#include "Components/ItemColumns.h"

std::optional<ColumnDelegate::Look> cellLook(CellStyle style)
{
    ColumnDelegate::Look look;
    switch (style) {
    case CellStyle::plain:
    case CellStyle::badge:
    case CellStyle::drawn:
        // Without a look setCellDelegates leaves the column's delegate alone.
        return std::nullopt;
    case CellStyle::text:
        break;
    case CellStyle::emphasised:
        look.weight = QFont::Medium;
        break;
    case CellStyle::secondary:
        look.tint = Palette::Tint::secondary();
        break;
    case CellStyle::middle:
        look.elide = Qt::ElideMiddle;
        break;
    case CellStyle::code:
        look.style = Typography::Style::caption;
        look.monospaced = true;
        break;
    case CellStyle::codeSecondary:
        look.style = Typography::Style::caption;
        look.monospaced = true;
        look.tint = Palette::Tint::secondary();
        break;
    case CellStyle::monospaced:
        look.style = Typography::Style::callout;
        look.monospaced = true;
        break;
    case CellStyle::monospacedSecondary:
        look.style = Typography::Style::callout;
        look.monospaced = true;
        look.tint = Palette::Tint::secondary();
        break;
    case CellStyle::codeLine:
        look.style = Typography::Style::callout;
        look.monospaced = true;
        look.elide = Qt::ElideMiddle;
        break;
    // Cut on the left, so the end of a long path stays visible; codeLine keeps both ends instead.
    case CellStyle::codePath:
        look.style = Typography::Style::callout;
        look.monospaced = true;
        look.elide = Qt::ElideLeft;
        break;
    }
    return look;
}

ColumnDelegate* cellDelegate(QTableView& table, int column)
{
    // The cast also gives null for a delegate of another class, so callers must test the result.
    return qobject_cast<ColumnDelegate*>(table.itemDelegateForColumn(column));
}

void elideTextsInTheMiddle(QTableView& table, std::span<const ColumnSpan> spans)
{
    table.setTextElideMode(Qt::ElideMiddle);
    for (std::size_t column = 0; column < spans.size(); ++column) {
        // Other fills keep the elision their look gave them, such as the left cut of codePath.
        if (spans[column].fill != ColumnFill::text)
            continue;
        if (ColumnDelegate* delegate = cellDelegate(table, static_cast<int>(column)))
            delegate->setElide(Qt::ElideMiddle);
    }
}
