/*
 * Turns severities, signers, outcomes and categories into badge values, and measures and paints
 * those values. The factory functions fill a BadgeStyle from the Palette tables. Its sizeHint and
 * paint use the same font and symbol size, so a badge given its hinted width has room for its
 * whole text. BadgeWidget holds one value and forwards to it, while BadgeDelegate asks its
 * callback for a cell's value whenever it paints, measures or shows a tool tip there.
 */
#include "Components/Badges.h"

#include "Components/ItemBackground.h"
#include "Components/SymbolGlyph.h"
#include "Style/DisplayFormat.h"
#include "Style/ElidedText.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

// The symbol is a square as high as a text line. sizeHint and paint must both take its side from
// here, or the text would get a different width than was reserved.
int symbolSide(const QFontMetrics& metrics)
{
    return metrics.height();
}

// Whole pixels that hold the text: integer advances round fractional widths
// down, and text elided to such a width would lose a letter.
int textWidth(const QFont& font, const QString& text)
{
    // An advance of 38.3 is rounded up to 39 and gets one spare pixel, giving 40.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

} // namespace

BadgeStyle BadgeStyle::severity(Severity severity, bool compact)
{
    const auto& style = Palette::severityStyle(severity);
    BadgeStyle badge;
    badge.symbol = DisplayFormat::fromUtf8(style.symbol);
    badge.text = compact ? QString() : DisplayFormat::fromUtf8(style.label);
    badge.tint = style.tint;
    badge.backgroundOpacity = 0.14;
    badge.style = Typography::Style::caption;
    badge.semibold = true;
    badge.paddingH = compact ? 4 : 7;
    badge.paddingV = 2;
    badge.spacing = 4;
    // A compact badge shows no label, so the label moves to the tool tip; the full badge already
    // shows it and needs none.
    badge.help = compact ? DisplayFormat::fromUtf8(style.label) : QString();
    return badge;
}

BadgeStyle BadgeStyle::signer(SignerKind kind, bool compact)
{
    const auto& style = Palette::signerStyle(kind);
    BadgeStyle badge;
    badge.symbol = DisplayFormat::fromUtf8(style.symbol);
    badge.text = compact ? QString() : DisplayFormat::fromUtf8(style.shortLabel);
    badge.tint = style.tint;
    badge.backgroundOpacity = style.backgroundOpacity;
    badge.style = Typography::Style::caption2;
    badge.semibold = true;
    badge.paddingH = compact ? 3 : 6;
    badge.paddingV = 1;
    badge.spacing = 3;
    badge.help = DisplayFormat::fromUtf8(style.help);
    return badge;
}

// Has no text and no capsule, so the help text is the only wording: BadgeWidget also uses it as
// the accessible name.
BadgeStyle BadgeStyle::result(bool success)
{
    const auto& style = Palette::outcomeStyle(success);
    BadgeStyle badge;
    badge.symbol = DisplayFormat::fromUtf8(style.symbol);
    badge.tint = style.tint;
    badge.style = Typography::Style::body;
    badge.help = DisplayFormat::fromUtf8(style.help);
    return badge;
}

BadgeStyle BadgeStyle::outcome(std::optional<bool> success)
{
    // Tests whether there is a value, not whether it is true: a failure still goes to result(),
    // and only an absent outcome gets the placeholder text.
    if (success)
        return result(*success);
    BadgeStyle badge;
    badge.text = DisplayFormat::fromUtf8(Palette::kNoOutcomeText);
    badge.tint = Palette::Tint::tertiary();
    badge.style = Typography::Style::body;
    badge.help = DisplayFormat::fromUtf8(Palette::kNoOutcomeHelp);
    return badge;
}

BadgeStyle BadgeStyle::category(ESCategory category)
{
    const auto& style = Palette::categoryStyle(category);
    BadgeStyle badge;
    badge.symbol = DisplayFormat::fromUtf8(style.symbol);
    badge.text = DisplayFormat::fromUtf8(style.label);
    badge.tint = style.tint;
    badge.style = Typography::Style::caption;
    return badge;
}

QFont BadgeStyle::font(const QFont& base) const
{
    QFont font = Typography::font(style, base);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QSize BadgeStyle::sizeHint(const QFont& base) const
{
    const QFontMetrics metrics(font(base));
    int width = 0;
    if (!symbol.isEmpty())
        width += symbolSide(metrics);
    // The spacing is added only after a symbol. With a line height of 14, a text width of 40,
    // spacing 4 and paddings 7 and 2, the result is 14 + 4 + 40 + 14 = 72 by 14 + 4 = 18.
    if (!text.isEmpty())
        width += (width > 0 ? spacing : 0) + textWidth(font(base), text);
    return {width + 2 * paddingH, metrics.height() + 2 * paddingV};
}

void BadgeStyle::paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QFont& base,
    std::optional<QColor> over) const
{
    const QFont badgeFont = font(base);
    const QFontMetrics metrics(badgeFont);
    const QSize hint = sizeHint(base);
    // The width is cut to the cell but the height is not: a badge 18 high in a row of 24 starts 3
    // px down, and in a lower row it would reach over both edges.
    const QRect box(rect.left(), rect.top() + (rect.height() - hint.height()) / 2,
        std::min(hint.width(), rect.width()), hint.height());
    // One colour serves symbol, text and capsule, so an override recolours all three.
    const QColor color = over ? *over : tint.resolve(palette);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(color, backgroundOpacity));
        // Half the height as radius makes both ends full semicircles.
        const double radius = box.height() / 2.0;
        painter.drawRoundedRect(QRectF(box), radius, radius);
    }
    int x = box.left() + paddingH;
    const int contentTop = box.top() + paddingV;
    if (!symbol.isEmpty()) {
        const int side = symbolSide(metrics);
        paintSymbol(
            painter, QRectF(x, contentTop, side, side).adjusted(1, 1, -1, -1), symbol.toStdString(), color);
        x += side + spacing;
    }
    if (!text.isEmpty()) {
        painter.setFont(badgeFont);
        painter.setPen(color);
        // QRect::right() is left + width - 1, hence the + 1. For the 72 px badge at 0, x is 7 + 14
        // + 4 = 25 and the room is 71 - 7 - 25 + 1 = 40, just the text width measured.
        const int available = box.right() - paddingH - x + 1;
        painter.drawText(QRect(x, contentTop, available, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            ElidedText::elided(metrics, text, Qt::ElideRight, available));
    }
    painter.restore();
}

BadgeWidget::BadgeWidget(BadgeStyle badge, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBadge(std::move(badge));
}

void BadgeWidget::setBadge(BadgeStyle badge)
{
    // The badge is stored first because updateGeometry() makes the layout ask for sizeHint()
    // again, which reads m_badge.
    m_badge = std::move(badge);
    setToolTip(m_badge.help);
    // A badge with only a symbol would have no name for assistive tools, so its help text stands
    // in.
    setAccessibleName(m_badge.text.isEmpty() ? m_badge.help : m_badge.text);
    updateGeometry();
    update();
}

QSize BadgeWidget::sizeHint() const
{
    return m_badge.sizeHint(font());
}

void BadgeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_badge.paint(painter, rect(), palette(), font());
}

BadgeDelegate::BadgeDelegate(BadgeOf badgeOf, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_badgeOf(std::move(badgeOf))
{ }

std::optional<QColor> BadgeStyle::cellColor(const QStyleOptionViewItem& option)
{
    // No value means that the badge keeps its own tint.
    if (!(option.state & QStyle::State_Selected))
        return std::nullopt;
    // Palettes can hold another highlighted text colour for inactive windows, so the group follows
    // the state of the view.
    const QPalette::ColorGroup group
        = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    return option.palette.color(group, QPalette::HighlightedText);
}

void BadgeDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<BadgeStyle> badge = m_badgeOf(index);
    if (!badge) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's background and selection as the style draws them, then the badge.
    QStyleOptionViewItem background = option;
    // initStyleOption() writes the cell's data into the option, which is why it gets a copy; the
    // badge below is painted from the untouched original.
    initStyleOption(&background, index);
    drawItemBackground(painter, background);
    badge->paint(*painter, option.rect.adjusted(4, 0, -4, 0), option.palette, option.font,
        BadgeStyle::cellColor(option));
}

QSize BadgeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The 8 px match the 4 px that paint() takes off each side; without them the badge would be
    // cut in a column sized to its contents.
    if (const std::optional<BadgeStyle> badge = m_badgeOf(index))
        return badge->sizeHint(option.font) + QSize(8, 4);
    return QStyledItemDelegate::sizeHint(option, index);
}

bool BadgeDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        // A badge without help, such as a category, falls through to the base class and the
        // model's own tool tip.
        if (const std::optional<BadgeStyle> badge = m_badgeOf(index); badge && !badge->help.isEmpty()) {
            QToolTip::showText(event->globalPos(), badge->help, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
