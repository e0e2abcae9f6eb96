/*
 * Paints each process row by hand and handles clicks on the chevron it draws. Painting goes from
 * the left through indent, chevron and icon, then places the right-hand parts from the edge
 * inwards, and last fills the middle with whatever room is left. The x position runs through the
 * whole method, each part handing on where it ended. The click test repeats the same offsets as
 * the painting, so a change to the indent, the left margin or the chevron width must hold for
 * both.
 */
#include "Screens/Processes/ProcessRowDelegate.h"

#include "Analysis/Detections.h"
#include "Components/Badges.h"
#include "Components/ItemBackground.h"
#include "Items/ItemText.h"
#include "Items/ProcessModels.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeView>

namespace {

using Palette::Named;
using Typography::Style;

// The symbol is a view that owns no text. That works because iconOf() fills it from string
// literals, which last as long as the program.
struct IconTint {
    QStringView symbol;
    QColor color;
};

// The order of the tests is the priority, and the first match wins: an unsigned process in a
// suspicious location shows the triangle, and an unsigned root process the seal. Only a process
// that passes them all with euid 0 gets the red shield. Being a parent matters only for the
// ordinary terminal icon.
IconTint iconOf(const ProcessNode& node, bool isParent, const QPalette& palette)
{
    if (node.isPlaceholder)
        return {u"questionmark.square.dashed", Palette::secondaryText(palette)};
    if (Detections::suspiciousLocation(node.image))
        return {u"exclamationmark.triangle.fill", Palette::named(Named::orange, palette)};
    if (node.signer() == SignerKind::unsigned_)
        return {u"xmark.seal.fill", Palette::named(Named::red, palette)};
    if (node.euid != 0)
        return {isParent ? u"terminal.fill" : u"terminal", Palette::secondaryText(palette)};
    return {u"bolt.shield", Palette::named(Named::red, palette)};
}

// Draws `text` at x in `font` and `color` as one line with its hidden
// characters escaped, at most `room` wide (elided in `mode`); returns the x
// after it.
int drawText(QPainter& painter, int x, const QRect& row, const QString& text, const QFont& font,
    const QColor& color, int room, Qt::TextElideMode mode = Qt::ElideRight)
{
    // With nothing to draw, x comes back unchanged, so callers can chain calls and pass a room of
    // zero or less without testing it first.
    if (text.isEmpty() || room <= 0)
        return x;
    const QFontMetrics metrics(font);
    const QString shown = ElidedText::elided(metrics, text, mode, room);
    const int width = metrics.horizontalAdvance(shown);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(x, row.top(), width + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return x + width;
}

} // namespace

ProcessRowDelegate::ProcessRowDelegate(const ProcessTreeModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{ }

void ProcessRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProcessNode* node = m_model.node(index);
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Drawn before the node is tested, so a row without a node still has its background and
    // selection.
    drawItemBackground(painter, background);
    if (!node)
        return;

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary
        = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // On a selected row every tint gives way to the highlighted text colour, since red or grey
    // could be hard to read on the highlight.
    auto muted = [&](const QColor& color) { return selected ? primary : color; };
    const QColor secondary = muted(Palette::secondaryText(palette));
    const QColor tertiary = muted(Palette::tertiaryText(palette));
    const QRect row = option.rect.adjusted(4, 0, -6, 0);
    const QFont base = option.font;
    const int depth = m_model.depth(index);
    int x = row.left() + indentOf(depth);
    // The indent stops growing at kIndentLevels, so deeper rows would all look alike. The depth is
    // written as a number just left of the chevron to tell them apart.
    if (depth > kIndentLevels) {
        const QFont font = Typography::font(Style::caption2, base);
        const QString shown = ItemText::groupedInteger(depth);
        const int width = QFontMetrics(font).horizontalAdvance(shown);
        drawText(*painter, x - 4 - width, row, shown, font, tertiary, width + 1);
    }
    if (m_model.rowCount(index) > 0) {
        const auto* view = qobject_cast<const QTreeView*>(option.widget);
        const bool open = view && view->isExpanded(index);
        const QPixmap chevron
            = Symbols::pixmap(u"chevron.right", 10, secondary, painter->device()->devicePixelRatioF());
        // The chevron turns about its own centre: the 10-pixel symbol is drawn from -5, -5 after
        // the move, and 90 degrees points it down. The half pixel makes up for QRect::center()
        // rounding down: a height of 23 starting at 0 gives 11, while its middle is 11.5.
        const QPointF centre(x + kChevronWidth / 2.0, row.center().y() + 0.5);
        painter->save();
        painter->translate(centre);
        painter->rotate(open ? 90 : 0);
        painter->drawPixmap(QPointF(-5, -5), chevron);
        painter->restore();
    }
    // Added for rows without children too, so that the icons of siblings line up.
    x += kChevronWidth;

    const IconTint icon = iconOf(*node, m_model.isParentProcess(index), palette);
    const QPixmap pixmap
        = Symbols::pixmap(icon.symbol, 14, muted(icon.color), painter->device()->devicePixelRatioF());
    painter->drawPixmap(x + 1, row.center().y() - 7, pixmap);
    x += 16 + 8;

    // Right-hand parts first, so the middle knows its room.
    const QFont timeFont = Typography::font(Style::caption, base);
    const QString started = ItemText::monthDayTime(node->start);
    // Each part moves right further left by its width and a gap of 8. With the edge at 400, a time
    // 80 wide starts at 320, a killed status 60 wide at 252, and the middle ends at 244. Other
    // exit statuses aren't shown in the row. When these parts use up the width, the middle texts
    // get no room and are skipped.
    int right = row.right() - QFontMetrics(timeFont).horizontalAdvance(started);
    drawText(*painter, right, row, started, timeFont, tertiary, row.right() - right + 1);
    if (node->exitStatus && node->exitStatus->starts_with("killed")) {
        const QFont font = Typography::font(Style::caption, base);
        const QString status = ItemText::line(*node->exitStatus);
        right -= 8 + QFontMetrics(font).horizontalAdvance(status);
        drawText(*painter, right, row, status, font, muted(Palette::named(Named::red, palette)), row.width());
    }
    if (node->isESClient) {
        const QFont font = Typography::font(Style::caption2, base);
        const QString mark = QStringLiteral("ES client");
        right -= 8 + QFontMetrics(font).horizontalAdvance(mark);
        drawText(*painter, right, row, mark, font, muted(Palette::named(Named::blue, palette)), row.width());
    }
    const int limit = right - 8;

    QFont nameFont = Typography::weighted(Typography::font(Style::callout, base), QFont::Medium);
    x = drawText(*painter, x, row, index.data().toString(), nameFont,
        node->isPlaceholder ? secondary : primary, limit - x);
    x += 8;
    x = drawText(*painter, x, row, QString::number(node->key.pid),
        Typography::monospaced(Style::caption, base), secondary, limit - x);
    x += 8;
    if (!node->isPlaceholder) {
        const QFont userFont = Typography::font(Style::caption, base);
        const QString audit = userName(node->auid);
        const QString effective = userName(node->euid);
        // Two names appear only when the audit user is known and differs from the effective one:
        // audit user admin running as root reads as admin, an arrow, then root in red. Otherwise
        // the effective user stands alone.
        if (audit != QStringLiteral("\u2014") && audit != effective) {
            x = drawText(*painter, x, row, audit, userFont, primary, limit - x);
            x = drawText(*painter, x + 3, row, QStringLiteral("\u2192"),
                Typography::font(Style::caption2, base), secondary, limit - x - 3);
            x += 3;
        }
        x = drawText(*painter, x, row, effective, userFont,
            node->euid == 0 ? muted(Palette::named(Named::red, palette)) : primary, limit - x);
        const SignerKind signer = node->signer();
        if (isUntrusted(signer) || signer == SignerKind::developer) {
            const BadgeStyle badge = BadgeStyle::signer(signer, signer == SignerKind::developer);
            const QSize size = badge.sizeHint(base);
            // Unlike text, a badge isn't shortened: it is painted whole or left out, and x moves
            // only when it was painted. From x = 200 a badge 30 wide ends at 238, which fits below
            // a limit of 244.
            if (x + 8 + size.width() < limit) {
                badge.paint(*painter, QRect(x + 8, row.top(), size.width(), row.height()), palette, base,
                    BadgeStyle::cellColor(option));
                x += 8 + size.width();
            }
        }
        x += 8;
    }
    // The first argument is skipped because the row already starts with the process name. Eliding
    // in the middle keeps both the first options and the end of the line, often a path, in view.
    if (node->args.size() > 1) {
        const QString rest = ItemText::joinedLine(std::span<const SharedText>(node->args).subspan(1));
        drawText(*painter, x, row, rest, Typography::monospaced(Style::caption, base), secondary, limit - x,
            Qt::ElideMiddle);
    }
    painter->restore();
}

// A negative depth counts as 0, and one beyond kIndentLevels gets the same indent as kIndentLevels
// itself.
int ProcessRowDelegate::indentOf(int depth)
{
    return std::clamp(depth, 0, kIndentLevels) * kIndent;
}

// Toggles a row when the left button goes down on its chevron. The 4 matches the left margin in
// paint(), and the child test matches the one that draws the chevron, so leaf rows don't react
// there. The range includes its left edge and excludes its right one. The cast is needed because
// the option holds its widget as const, while expanding changes the view.
bool ProcessRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    auto* view = qobject_cast<QTreeView*>(const_cast<QWidget*>(option.widget));
    if (view && event->type() == QEvent::MouseButtonPress && m_model.rowCount(index) > 0) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int left = option.rect.left() + 4 + indentOf(m_model.depth(index));
        const int x = press->position().toPoint().x();
        if (press->button() == Qt::LeftButton && x >= left && x < left + kChevronWidth) {
            view->setExpanded(index, !view->isExpanded(index));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Keeps at least 4 pixels above and below the text, and leaves the base height alone when it
    // is larger.
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).height() + 8));
    return size;
}

bool ProcessRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Tooltip events end here even when the tip is empty. Hiding the text then matters, as the tip
    // of the row visited before could otherwise stay on screen over this one.
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (!tip.isEmpty())
            QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        else
            QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
