/*
 * Styles one column's cells by rewriting the style option that the base delegate uses for both
 * painting and measuring. The owner's optional callbacks run per cell and take precedence over the
 * fixed look, so they should be cheap.
 */
#include "Components/ColumnDelegate.h"

#include "Style/PlainToolTip.h"
#include "Style/Symbols.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>

ColumnDelegate::ColumnDelegate(Look look, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_look(look)
{ }

void ColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Reads the model's raw value again, because the base call has already turned it into a
    // string.
    if (textOf)
        option->text = textOf(index.data(Qt::DisplayRole));
    QFont font = m_look.monospaced ? Typography::monospaced(m_look.style, option->font)
                                   : Typography::font(m_look.style, option->font);
    font.setWeight(weightOf ? weightOf(index).value_or(m_look.weight) : m_look.weight);
    option->font = font;
    option->textElideMode = m_look.elide;
    // Views can set the wrap flag themselves, so a single-line column has to clear it.
    if (m_look.lines > 1)
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
    std::optional<QColor> color;
    if (colorOf)
        color = colorOf(index, option->palette);
    // The look's tint applies only when the callback is unset or gave no colour; with neither, the
    // palette's text colour stays.
    if (!color && m_look.tint) {
        const Palette::Tint tint = *m_look.tint;
        color = tint.kind == Palette::Tint::Kind::secondary ? Palette::secondaryText(option->palette)
            : tint.kind == Palette::Tint::Kind::tertiary    ? Palette::tertiaryText(option->palette)
                                                            : tint.resolve(option->palette);
    }
    // A selected row keeps the highlighted text colour, readable on the highlight.
    const bool selected = option->state & QStyle::State_Selected;
    if (color && !selected)
        option->palette.setColor(QPalette::Text, *color);
    const QString symbol = symbolOf ? symbolOf(index) : QString();
    if (!symbol.isEmpty()) {
        // Read after the palette change above, so the symbol picks up the row's own colour.
        const QColor ink = selected ? option->palette.color(QPalette::HighlightedText)
                                    : option->palette.color(QPalette::Text);
        // A square as high as the font's ascent keeps the symbol in scale with the letters.
        const int side = QFontMetrics(option->font).ascent();
        option->icon = QIcon(
            Symbols::pixmap(symbol, side, ink, option->widget ? option->widget->devicePixelRatioF() : 1.0));
        option->decorationSize = QSize(side, side);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
}

QSize ColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (m_look.lines > 1) {
        // The caller's option lacks the column's font, so a copy is styled to measure the line
        // spacing.
        QStyleOptionViewItem look = option;
        initStyleOption(&look, index);
        // The style's cell margins (about 2 above and below) around the lines.
        const int most = QFontMetrics(look.font).lineSpacing() * m_look.lines + 6;
        // With 2 lines at a spacing of 16 the cap is 38: a hint of 84 is cut to 38, while one of
        // 20 stays.
        size.setHeight(std::min(size.height(), most));
    }
    return size;
}

bool ColumnDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        // An empty tip also hides the one left from the previous cell; returning true marks the
        // event as handled.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
