/*
 * Paints, measures and explains the cells of event tables, and sets up the view that shows them.
 * The model names a cell's kind through CellRole; the delegate switches on that kind to draw it,
 * to give its width and to choose its tool tip, so a change to a gap or font in paint needs the
 * same change in sizeHint. EventTableView takes a model together with its column descriptions,
 * which feed the column fitter and decide which header clicks may sort. Row height comes from the
 * font alone, through one function that the view and the delegate share.
 */
#include "Components/EventTable.h"

#include "Components/ColumnFit.h"
#include "Components/ItemBackground.h"
#include "Items/ItemText.h"

#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>

#include <cmath>

namespace {

// Taken off both sides in paint and added twice in sizeHint: content 40 wide asks for a column of
// 52.
constexpr int kCellPadding = 6;

// The colour for text on this row's background. It depends on whether the window is active as well
// as on the selection, since palettes may give an inactive highlight a different text colour.
QColor textColor(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group
        = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    return option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
}

// Cells are painted from ItemText::line: a bounded text with its hidden
// characters escaped, whatever the model gives (eliding a 10 MB string took
// seconds on every paint of its row).
void drawCellText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
    const QColor& color, Qt::TextElideMode elide)
{
    // Narrow columns reach this with nothing left to draw in: a cell 20 wide has 8 after padding,
    // and an event cell then takes 19 more for its symbol, leaving -11.
    if (rect.width() <= 0 || text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(ItemText::line(text), elide, rect.width()));
}

// An index without CellRole data yields 0 from toInt, so it is treated as whichever kind has the
// value 0.
EventCell cellOf(const QModelIndex& index)
{
    return static_cast<EventCell>(index.data(EventTableModel::CellRole).toInt());
}

// Keeps three states apart: success, failure, and no outcome at all, which a plain toBool would
// turn into a failure.
std::optional<bool> outcomeOf(const QModelIndex& index)
{
    const QVariant value = index.data(EventTableModel::OutcomeRole);
    if (!value.isValid())
        return std::nullopt;
    return value.toBool();
}

// The category symbol in a frame 14 wide, 5 apart from the type title.
void paintEventCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
    const QRect& rect, const QColor& color)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const auto category = static_cast<ESCategory>(index.data(EventTableModel::CategoryRole).toInt());
    const Palette::CategoryStyle& look = Palette::categoryStyle(category);
    // On the highlight the symbol gives up its category colour for the text colour, so it stays
    // readable there.
    const QColor tint = selected ? color : look.tint.resolve(option.palette);
    const int side = 14;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = Symbols::pixmap(
        QString::fromUtf8(look.symbol.data(), static_cast<qsizetype>(look.symbol.size())), 12, tint, dpr);
    const QRect frame(rect.left(), rect.center().y() - side / 2, side, side);
    // Placement counts in logical units: a pixmap of 24 device pixels at ratio 2 is 12 wide here.
    // QRect::center rounds down, which the added 1 makes up for: in a frame from 0 to 13 the
    // centre is 6, so the symbol starts at 6 - 6 + 1 = 1 and ends at 12, one unit free on either
    // side.
    const QSize logical = symbol.deviceIndependentSize().toSize();
    painter.drawPixmap(QRect(QPoint(frame.center().x() - logical.width() / 2 + 1,
                                 frame.center().y() - logical.height() / 2 + 1),
                           logical),
        symbol);
    drawCellText(painter, rect.adjusted(side + 5, 0, 0, 0), text, option.font, color, Qt::ElideMiddle);
}

// The process name, then the compact badge of an untrusted signer.
void paintProcessCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
    const QRect& rect, const QColor& color)
{
    // Bounded and escaped before it is measured, because the badge is placed after the width of
    // the text as painted, not as the model gives it.
    const QString text = ItemText::line(index.data(Qt::DisplayRole).toString());
    const QVariant signer = index.data(EventTableModel::SignerRole);
    QRect textRect = rect;
    if (signer.isValid()) {
        const BadgeStyle badge = BadgeStyle::signer(static_cast<SignerKind>(signer.toInt()), true);
        const QSize size = badge.sizeHint(option.font);
        // The text's own width rounded up: a rounded-down width would elide it.
        const int advance = static_cast<int>(std::ceil(QFontMetricsF(option.font).horizontalAdvance(text)));
        // The badge keeps its full width and the name gives way. With 100 units and a badge of 20,
        // the name gets at most 76. QRect::right is the last unit inside, left + 75, so adding 5
        // leaves a gap of 4 and the badge ends exactly at the cell's edge.
        const int textWidth = std::min(advance, rect.width() - size.width() - 4);
        // Where the badge leaves no room the width would be negative; at 0 the name is skipped and
        // the badge still has a defined start.
        textRect.setWidth(std::max(0, textWidth));
        drawCellText(painter, textRect, text, option.font, color, Qt::ElideMiddle);
        badge.paint(painter, QRect(textRect.right() + 5, rect.top(), size.width(), rect.height()),
            option.palette, option.font, BadgeStyle::cellColor(option));
    } else {
        drawCellText(painter, textRect, text, option.font, color, Qt::ElideMiddle);
    }
}

// How a cell's column takes room (ColumnFitter): the short values a reader
// tells rows apart by are never cut, the texts get room first.
ColumnFill fillOf(EventCell cell)
{
    // There is no default label, so a compiler's switch warning can point at a kind missing here.
    // The return after the switch serves integers that match no kind.
    switch (cell) {
    case EventCell::time:
    case EventCell::pid:
    case EventCell::subjectPID:
        return ColumnFill::whole;
    case EventCell::event:
    case EventCell::user:
    case EventCell::process:
    case EventCell::operation:
    case EventCell::account:
    case EventCell::source:
    case EventCell::actor:
    case EventCell::subjectActor:
        return ColumnFill::text;
    case EventCell::target: // a user, or an "Identity" that may be a long path
    case EventCell::result:
    case EventCell::outcome:
    case EventCell::details:
    case EventCell::path:
        return ColumnFill::plain;
    }
    return ColumnFill::plain;
}

} // namespace

void EventCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's background and selection as the style draws them; the
    // content is painted here.
    QStyleOptionViewItem background = option;
    // Only the copy is filled from the model. The content below is drawn with the option as the
    // view passed it, so a font or colour role of the model does not reach the text.
    initStyleOption(&background, index);
    drawItemBackground(painter, background);

    // Pairs with the restore at the end, so a case must leave by break, not return; otherwise its
    // pen, font and render hint would leak into the next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    const QColor color = textColor(option);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    switch (cellOf(index)) {
    case EventCell::event:
        paintEventCell(*painter, option, index, rect, color);
        break;
    case EventCell::process:
    case EventCell::subjectActor:
        paintProcessCell(*painter, option, index, rect, color);
        break;
    case EventCell::outcome: {
        const BadgeStyle badge = BadgeStyle::outcome(outcomeOf(index));
        const QSize size = badge.sizeHint(option.font);
        badge.paint(*painter, QRect(rect.left(), rect.top(), size.width(), rect.height()), option.palette,
            option.font, BadgeStyle::cellColor(option));
        break;
    }
    case EventCell::result: {
        const BadgeStyle badge = BadgeStyle::outcome(outcomeOf(index));
        const QSize size = badge.sizeHint(option.font);
        badge.paint(*painter, QRect(rect.left(), rect.top(), size.width(), rect.height()), option.palette,
            option.font, BadgeStyle::cellColor(option));
        const QString reason = index.data(EventTableModel::FailureReasonRole).toString();
        const QColor secondary = selected ? color : Palette::secondary(option.palette);
        // The reason follows the badge after a gap of 4, which sizeHint adds too. It is cut at its
        // end so that its beginning stays readable; without a reason only the badge shows.
        drawCellText(*painter, rect.adjusted(size.width() + 4, 0, 0, 0), reason,
            Typography::font(Typography::Style::caption, option.font), secondary, Qt::ElideRight);
        break;
    }
    case EventCell::details:
        drawCellText(*painter, rect, text, Typography::monospaced(Typography::Style::callout, option.font),
            color, Qt::ElideMiddle);
        break;
    case EventCell::path: {
        // A path in a suspicious location stands out in orange, except on
        // the highlight, where the highlighted text colour keeps it readable.
        const bool suspicious = index.data(EventTableModel::SuspiciousRole).toBool();
        const QColor tint = suspicious && !selected
            ? Palette::Tint::of(Palette::Named::orange).resolve(option.palette)
            : color;
        // Cut at the left, so that the file name at the end of a long path stays visible.
        drawCellText(*painter, rect, text, Typography::monospaced(Typography::Style::callout, option.font),
            tint, Qt::ElideLeft);
        break;
    }
    case EventCell::source:
        drawCellText(*painter, rect, text, Typography::monospaced(Typography::Style::callout, option.font),
            color, Qt::ElideMiddle);
        break;
    case EventCell::time:
    case EventCell::user:
    case EventCell::pid:
    case EventCell::operation:
    case EventCell::account:
    case EventCell::target:
    case EventCell::actor:
    case EventCell::subjectPID:
        drawCellText(*painter, rect, text, option.font, color, Qt::ElideMiddle);
        break;
    }
    painter->restore();
}

QSize EventCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width the cell's content is painted in (the column fitter measures
    // a sample of rows with it); the view has one fixed row height.
    const QString text = index.data(Qt::DisplayRole).toString();
    // Rounded up with one unit to spare, so that rounding does not elide a text that fits: 40.2
    // becomes 42. An event cell then asks for 14 + 5 + 42 = 61, and 73 with padding. An empty text
    // adds nothing.
    auto advance = [&text](const QFont& font) {
        return text.isEmpty() ? 0
                              : static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
    };
    int width = 0;
    switch (cellOf(index)) {
    case EventCell::event:
        width = 14 + 5 + advance(option.font);
        break;
    case EventCell::process:
    case EventCell::subjectActor: {
        width = advance(option.font);
        const QVariant signer = index.data(EventTableModel::SignerRole);
        // The badge must be the same compact one that paint draws, or the measured width would not
        // match it.
        if (signer.isValid())
            width += 5
                + BadgeStyle::signer(static_cast<SignerKind>(signer.toInt()), true)
                      .sizeHint(option.font)
                      .width();
        break;
    }
    case EventCell::outcome:
        width = BadgeStyle::outcome(outcomeOf(index)).sizeHint(option.font).width();
        break;
    case EventCell::result:
        width = BadgeStyle::outcome(outcomeOf(index)).sizeHint(option.font).width();
        if (!text.isEmpty())
            width += 4 + advance(Typography::font(Typography::Style::caption, option.font));
        break;
    case EventCell::details:
    case EventCell::path:
    case EventCell::source:
        width = advance(Typography::monospaced(Typography::Style::callout, option.font));
        break;
    case EventCell::time:
    case EventCell::user:
    case EventCell::pid:
    case EventCell::operation:
    case EventCell::account:
    case EventCell::target:
    case EventCell::actor:
    case EventCell::subjectPID:
        width = advance(option.font);
        break;
    }
    // The same height the vertical header uses, so a row measured here agrees with the rows shown.
    return {width + 2 * kCellPadding, EventTableView::rowHeightFor(option.font)};
}

// Answers tool tips in two steps: an outcome badge explains itself, and a cell with nothing to say
// there falls through to the model's ToolTipRole. Other help requests go to the base class.
// Returning true marks the request as handled.
bool EventCellDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const EventCell cell = cellOf(index);
    if (event && event->type() == QEvent::ToolTip
        && (cell == EventCell::result || cell == EventCell::outcome)) {
        const BadgeStyle badge = BadgeStyle::outcome(outcomeOf(index));
        QString help = badge.help;
        const QString reason = index.data(EventTableModel::FailureReasonRole).toString();
        // A failure reason replaces the badge's general help rather than adding to it.
        if (!reason.isEmpty())
            help = ItemText::line(reason);
        if (!help.isEmpty()) {
            QToolTip::showText(event->globalPos(), plainToolTip(help), view);
            return true;
        }
    }
    // Tool tips carry capture text: shown as plain text, never as rich text.
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty()) {
            // Without this, the tip of the cell the pointer came from could stay up over a cell
            // that has none.
            QToolTip::hideText();
            return true;
        }
        // The escaping has to come before the paragraph tag is put in front, or the tag itself
        // would show as text. The pre-wrap style keeps runs of spaces while still letting long
        // lines wrap.
        QToolTip::showText(event->globalPos(),
            ItemText::line(tip).toHtmlEscaped().prepend(QStringLiteral("<p style='white-space:pre-wrap'>")),
            view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

EventTableView::EventTableView(QWidget* parent)
    : QTableView(parent)
{
    // A view does not own its delegate; the parent given here is what deletes it.
    setItemDelegate(new EventCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setCornerButtonEnabled(false);
    // A right click only emits customContextMenuRequested; opening a menu is up to whoever
    // connects to it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the table for the next control; the arrows walk the rows.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    // Fixed rows take the default section size set next, so no row is ever measured by its
    // contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeightFor(font()));
    verticalHeader()->setMinimumSectionSize(rowHeightFor(font()));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
}

// One span per column in the same order, so a span's position is also its column's section number.
std::vector<ColumnSpan> columnSpans(const std::vector<EventColumn>& columns)
{
    std::vector<ColumnSpan> spans;
    for (const EventColumn& column : columns)
        spans.push_back({column.least, column.ideal, fillOf(column.cell)});
    return spans;
}

// A font 16 high gives rows of 26.
int EventTableView::rowHeightFor(const QFont& font)
{
    return QFontMetrics(font).height() + 10;
}

// The model must not be null, as its columns are read at once.
void EventTableView::setEventModel(EventTableModel* model)
{
    m_model = model;
    setRowModel(model, model->columns(), true);
}

void EventTableView::setRowModel(QAbstractItemModel* model, std::vector<EventColumn> columns, bool sortable)
{
    // Replaced before anything else, since the fitter and the sort handler below both work from
    // the new columns.
    m_columns = std::move(columns);
    // Before setModel: enabling sorting would sort by column 0 right away.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    setModel(model);
    // Turning sorting on sorts at once by the header's current indicator, so the first order is
    // column 0 ascending.
    setSortingEnabled(sortable);
    horizontalHeader()->setSortIndicatorShown(sortable);
    if (sortable)
        horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    horizontalHeader()->setStretchLastSection(true);
    // A fitter is built for one set of columns, so a new model needs a new one. On the first call
    // the pointer is null and deleting it does nothing.
    delete m_fitter;
    m_fitter = new ColumnFitter(*this, columnSpans(m_columns));
    // A click on a column that does not sort puts the indicator back where
    // it was (the model ignores the sort it asks for).
    m_sortSection = 0;
    m_sortOrder = Qt::AscendingOrder;
    // Otherwise each further call would add another handler to the same header.
    disconnect(m_sortConnection);
    m_sortConnection = connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this](int section, Qt::SortOrder order) {
            // The section may be -1 when the header has no sort indicator; the check keeps it from
            // being used as an index.
            if (section < 0 || section >= static_cast<int>(m_columns.size()))
                return;
            // Only a column with a sort key becomes the place to return to. Sorted by column 2
            // descending, a click on column 4 without a key leaves 2 and descending remembered,
            // and the indicator goes back there.
            if (m_columns[static_cast<std::size_t>(section)].sortKey) {
                m_sortSection = section;
                m_sortOrder = order;
                return;
            }
            // Moving the indicator emits sortIndicatorChanged, which would enter this handler
            // again and make the view sort once more.
            const QSignalBlocker blocker(horizontalHeader());
            horizontalHeader()->setSortIndicator(m_sortSection, m_sortOrder);
            horizontalHeader()->viewport()->update();
        });
}

// The base class also scrolls sideways to bring the index's column into view. Putting the old
// position back makes moving to another row scroll up or down only, and the columns stay where the
// reader left them.
void EventTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void EventTableView::keyPressEvent(QKeyEvent* event)
{
    // F10 counts only with Shift alone; with a further modifier it goes on to the table.
    if (event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            emit menuKeyPressed(current);
        // Accepted even when there is no current row, so the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void EventTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The row height was worked out from the old font, and fixed rows do not adapt by themselves.
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(rowHeightFor(font()));
}
