#include "Components/ColumnDelegate.h"

#include "Style/PlainToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

ColumnDelegate::ColumnDelegate(Look look, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_look(look)
{ }

void ColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QFont font = m_look.monospaced ? Typography::monospaced(m_look.style, option->font)
                                   : Typography::font(m_look.style, option->font);
    font.setWeight(weightOf ? weightOf(index).value_or(m_look.weight) : m_look.weight);
    option->font = font;
    option->textElideMode = m_look.elide;
    std::optional<QColor> color;
    if (colorOf)
        color = colorOf(index, option->palette);
    if (!color && m_look.tint) {
        const Palette::Tint tint = *m_look.tint;
        color = tint.kind == Palette::Tint::Kind::secondary ? Palette::secondaryText(option->palette)
            : tint.kind == Palette::Tint::Kind::tertiary    ? Palette::tertiaryText(option->palette)
                                                            : tint.resolve(option->palette);
    }
    // A selected row keeps the highlighted text colour, readable on the highlight.
    if (color && !(option->state & QStyle::State_Selected))
        option->palette.setColor(QPalette::Text, *color);
}

bool ColumnDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
