/*
 * Measures, paints and operates one metric tile. textColumn is the root of the geometry:
 * titleRect, detailRect and heightForWidth build on it, and paintEvent draws into the same boxes,
 * so a changed gap or font has to change in measuring and painting alike. The setters store new
 * content and ask for a repaint, a new layout or both. For the mouse, a press arms m_pressed and
 * the release runs the action; the keyboard runs it directly.
 */
#include "Components/StatTile.h"

#include "Components/Card.h"
#include "Components/SymbolGlyph.h"
#include "Style/ElidedText.h"
#include "Style/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

using Typography::Style;

// The one source of the value's font, so that measured and painted sizes agree.
QFont tileValueFont(const QFont& base)
{
    return Typography::weighted(Typography::font(Style::title2, base), QFont::DemiBold);
}

} // namespace

StatTile::StatTile(QString title, QString value, std::optional<QString> detail, QString symbol,
    Palette::Tint tint, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_value(std::move(value))
    , m_detail(std::move(detail))
    , m_symbol(std::move(symbol))
    , m_tint(tint)
    , m_action(std::move(action))
{
    // Tiles of one row share its height: the one whose detail wraps sets it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateInteraction();
}

void StatTile::setValue(QString value, std::optional<QString> detail, Palette::Tint tint)
{
    m_value = std::move(value);
    m_detail = std::move(detail);
    m_tint = tint;
    setAccessibleName(m_title + QStringLiteral(": ") + m_value);
    update();
}

void StatTile::setContent(
    QString title, QString value, std::optional<QString> detail, QString symbol, Palette::Tint tint)
{
    m_title = std::move(title);
    m_symbol = std::move(symbol);
    // Comes after m_title is stored, because setValue builds the accessible name from it.
    setValue(std::move(value), std::move(detail), tint);
    // The new title may wrap differently, so the parent's layout has to ask for the height again;
    // StatTileRow also takes the resulting request as its cue to choose the arrangement anew.
    updateGeometry();
}

void StatTile::updateInteraction()
{
    // m_action is set only in the constructor, so the focus policy and cursor chosen here stay
    // right for the tile's life.
    setFocusPolicy(m_action ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_title + QStringLiteral(": ") + m_value);
}

void StatTile::setArrangement(Arrangement arrangement)
{
    // Without this return the tile and its row would drive each other endlessly: updateGeometry
    // causes a layout request, on which StatTileRow calls this method again.
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    updateGeometry();
    update();
}

namespace {

constexpr int kGap = 12; // between the icon and the text column, beside or above it
constexpr int kTextLeft = StatTile::kPadding + StatTile::kIconSide + kGap;
constexpr double kLeastValueScale = 0.6; // the value shrinks this far before it is elided

int detailHeight(const QFont& font, const std::optional<QString>& detail, int width)
{
    const QFontMetrics metrics(font);
    // A missing detail still counts as one line, so tiles with and without one get the same
    // height. The 100000 below is just a height that wrapped text will not reach.
    if (!detail)
        return metrics.height();
    return std::max(metrics.height(),
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, *detail).height());
}

} // namespace

// The height is left at 0; callers use only left, top and width. For a tile 200 wide, the column
// beside the icon starts at 14 + 34 + 12 = 60 and is 200 - 60 - 14 = 126 wide; under the icon it
// has top 60 and width 172.
QRect StatTile::textColumn(int width) const
{
    if (m_arrangement == Arrangement::iconAbove)
        return {kPadding, kPadding + kIconSide + kGap, std::max(0, width - 2 * kPadding), 0};
    return {kTextLeft, kPadding, std::max(0, width - kTextLeft - kPadding), 0};
}

int StatTile::titleHeight(int width) const
{
    const QFontMetrics caption(Typography::font(Style::caption, font()));
    // An empty title keeps its line, so the value stands at the same height as in other tiles.
    if (m_title.isEmpty())
        return caption.height();
    return std::max(caption.height(),
        caption.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_title).height());
}

// Tests the place beside the icon whatever the present arrangement is, so the answer does not
// swing with the choice made from it. In a tile 200 wide the column is 126, so a value up to 210
// wide passes, as 210 * 0.6 = 126.
bool StatTile::fitsBeside(int width) const
{
    const int column = width - kTextLeft - kPadding;
    const QFontMetrics caption(Typography::font(Style::caption, font()));
    const QFontMetrics value(tileValueFont(font()));
    return caption.horizontalAdvance(m_title) <= column
        && value.horizontalAdvance(m_value) * kLeastValueScale <= column;
}

int StatTile::heightForWidth(int width) const
{
    const QRect column = textColumn(width);
    const QFontMetrics value(tileValueFont(font()));
    // The two gaps of 2 are repeated in detailRect and paintEvent and must stay equal there.
    const int textHeight = titleHeight(column.width()) + 2 + value.height() + 2
        + detailHeight(Typography::font(Style::caption2, font()), m_detail, column.width());
    // column.top() already holds the upper padding, the icon and the gap, so only the lower
    // padding is added.
    if (m_arrangement == Arrangement::iconAbove)
        return column.top() + textHeight + kPadding;
    // Beside short texts the icon sets the height, which is therefore at least 28 + 34 = 62.
    return 2 * kPadding + std::max(kIconSide, textHeight);
}

QSize StatTile::sizeHint() const
{
    const QFontMetrics caption(Typography::font(Style::caption, font()));
    const QFontMetrics value(tileValueFont(font()));
    const QFontMetrics detail(Typography::font(Style::caption2, font()));
    // The hint takes the texts unwrapped and the value at full size; narrower tiles wrap or shrink
    // them.
    const int detailWidth = m_detail ? detail.horizontalAdvance(*m_detail) : 0;
    const int textWidth
        = std::max({caption.horizontalAdvance(m_title), value.horizontalAdvance(m_value), detailWidth});
    const int width
        = (m_arrangement == Arrangement::iconAbove ? 2 * kPadding : kTextLeft + kPadding) + textWidth;
    return {width, heightForWidth(width)};
}

QRect StatTile::titleRect() const
{
    const QRect column = textColumn(width());
    return {column.left(), column.top(), column.width(), titleHeight(column.width())};
}

QRect StatTile::detailRect() const
{
    if (!m_detail)
        return {};
    const QRect title = titleRect();
    // QRect::bottom() is top + height - 1, hence the + 1 before the gap. A title at top 14 and 15
    // high ends at 28, so the value starts at 31. The value counts at full height even when
    // painted smaller.
    const int top = title.bottom() + 1 + 2 + QFontMetrics(tileValueFont(font())).height() + 2;
    return {title.left(), top, title.width(),
        detailHeight(Typography::font(Style::caption2, font()), m_detail, title.width())};
}

QSize StatTile::minimumSizeHint() const
{
    // Leaves 24 pixels of text beside the icon, 60 + 24 + 14 = 98 in all, in both arrangements.
    return {kTextLeft + 24 + kPadding, heightForWidth(kTextLeft + 24 + kPadding)};
}

void StatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette colors = palette();
    paintCardBackground(painter, rect(), colors);
    const QColor tint = m_tint.resolve(colors);

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(kPadding, kPadding, kIconSide, kIconSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(tint, 0.14));
    painter.drawRoundedRect(icon, 8, 8);
    const double glyph = QFontMetrics(Typography::font(Style::title3, font())).height();
    paintSymbol(painter, QRectF(icon.center().x() - glyph / 2, icon.center().y() - glyph / 2, glyph, glyph),
        m_symbol.toStdString(), tint);

    const QRect title = titleRect();
    const int x = title.left();
    const int width = title.width();

    // The title wraps at its words where the column is narrow; the tile's
    // height counts its lines (heightForWidth).
    painter.setFont(Typography::font(Style::caption, font()));
    painter.setPen(Palette::secondary(colors));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    const int y = title.bottom() + 1 + 2;

    // The value shrinks down to 0.6 of its size before it is elided.
    QFont value = tileValueFont(font());
    const QFontMetrics fullMetrics(value);
    const int fullHeight = fullMetrics.height();
    const int fullWidth = ElidedText::width(fullMetrics, m_value);
    if (fullWidth > width && fullWidth > 0) {
        // In a column 126 wide, a value of 200 is scaled by 0.63 and fits; one of 300 would need
        // 0.42, stops at 0.6 and is elided below.
        const double factor = std::max(kLeastValueScale, static_cast<double>(width) / fullWidth);
        // A font whose size was set in pixels reports a point size of -1, so its pixel size is
        // scaled instead, to no less than 1.
        if (value.pointSizeF() > 0)
            value.setPointSizeF(value.pointSizeF() * factor);
        else
            value.setPixelSize(std::max(1, static_cast<int>(value.pixelSize() * factor)));
    }
    painter.setFont(value);
    painter.setPen(Palette::text(colors));
    const QFontMetrics valueMetrics(value);
    // The box keeps the full-size height, so a shrunken value is centred in it and the detail
    // below does not move.
    painter.drawText(QRect(x, y, width, fullHeight), Qt::AlignLeft | Qt::AlignVCenter,
        ElidedText::elided(valueMetrics, m_value, Qt::ElideRight, width));

    if (m_detail) {
        // In the text column; where it is narrow, the detail wraps and the
        // row grows (heightForWidth).
        painter.setFont(Typography::font(Style::caption2, font()));
        painter.setPen(Palette::tertiary(colors));
        painter.drawText(detailRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *m_detail);
    }

    if (hasFocus()) {
        painter.setPen(QPen(Palette::accent(colors), 2));
        // Outline only: a brush left from the icon would fill over the texts. The inset of 1 keeps
        // the 2-pixel stroke inside the tile.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(1, 1, -1, -1), Card::kCornerRadius, Card::kCornerRadius);
    }
}

void StatTile::mousePressEvent(QMouseEvent* event)
{
    // A press that is not accepted goes on to the parent widget. An accepted one makes Qt send the
    // release here even if the pointer has left the tile, which lets the release cancel the click.
    m_pressed = m_action && event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void StatTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool run
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, since the tile may be gone afterwards.
    m_pressed = false;
    if (run) {
        const auto action = m_action; // the action may replace the screen that holds this tile
        action();
    }
}

void StatTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_action && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // Copied for the same reason as in mouseReleaseEvent; no member is touched after the call.
        const auto action = m_action;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}
