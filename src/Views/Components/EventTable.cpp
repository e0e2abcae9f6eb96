#include "Components/EventTable.h"

#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kCellPadding = 6;

QColor textColor(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group
        = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    return option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
    const QColor& color, Qt::TextElideMode elide)
{
    if (rect.width() <= 0 || text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(text, elide, rect.width()));
}

EventCell cellOf(const QModelIndex& index)
{
    return static_cast<EventCell>(index.data(EventTableModel::CellRole).toInt());
}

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
    const QColor tint = selected ? color : look.tint.resolve(option.palette);
    const int side = 14;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = Symbols::pixmap(
        QString::fromUtf8(look.symbol.data(), static_cast<qsizetype>(look.symbol.size())), 12, tint, dpr);
    const QRect frame(rect.left(), rect.center().y() - side / 2, side, side);
    const QSize logical = symbol.deviceIndependentSize().toSize();
    painter.drawPixmap(QRect(QPoint(frame.center().x() - logical.width() / 2 + 1,
                                 frame.center().y() - logical.height() / 2 + 1),
                           logical),
        symbol);
    drawText(painter, rect.adjusted(side + 5, 0, 0, 0), text, option.font, color, Qt::ElideRight);
}

// The process name, then the compact badge of an untrusted signer.
void paintProcessCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
    const QRect& rect, const QColor& color)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant signer = index.data(EventTableModel::SignerRole);
    QRect textRect = rect;
    if (signer.isValid()) {
        const BadgeStyle badge = BadgeStyle::signer(static_cast<SignerKind>(signer.toInt()), true);
        const QSize size = badge.sizeHint(option.font);
        const QFontMetrics metrics(option.font);
        const int textWidth = std::min(metrics.horizontalAdvance(text), rect.width() - size.width() - 4);
        textRect.setWidth(std::max(0, textWidth));
        drawText(painter, textRect, text, option.font, color, Qt::ElideRight);
        badge.paint(painter, QRect(textRect.right() + 5, rect.top(), size.width(), rect.height()),
            option.palette, option.font, BadgeStyle::cellColor(option));
    } else {
        drawText(painter, textRect, text, option.font, color, Qt::ElideRight);
    }
}

} // namespace

void EventCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's background and selection as the style draws them; the
    // content is painted here.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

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
    case EventCell::actor:
        paintProcessCell(*painter, option, index, rect, color);
        break;
    case EventCell::result: {
        const BadgeStyle badge = BadgeStyle::outcome(outcomeOf(index));
        const QSize size = badge.sizeHint(option.font);
        badge.paint(*painter, QRect(rect.left(), rect.top(), size.width(), rect.height()), option.palette,
            option.font, BadgeStyle::cellColor(option));
        const QString reason = index.data(EventTableModel::FailureReasonRole).toString();
        const QColor secondary = selected ? color : Palette::secondary(option.palette);
        drawText(*painter, rect.adjusted(size.width() + 4, 0, 0, 0), reason,
            Typography::font(Typography::Style::caption, option.font), secondary, Qt::ElideRight);
        break;
    }
    case EventCell::details:
        drawText(*painter, rect, text, Typography::monospaced(Typography::Style::callout, option.font), color,
            Qt::ElideMiddle);
        break;
    case EventCell::time:
    case EventCell::user:
    case EventCell::pid:
    case EventCell::subjectPID:
        drawText(*painter, rect, text, option.font, color, Qt::ElideRight);
        break;
    }
    painter->restore();
}

QSize EventCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Never measured per row: the view has one fixed row height.
    return {80, EventTableView::rowHeightFor(option.font)};
}

bool EventCellDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && cellOf(index) == EventCell::result) {
        const BadgeStyle badge = BadgeStyle::outcome(outcomeOf(index));
        QString help = badge.help;
        const QString reason = index.data(EventTableModel::FailureReasonRole).toString();
        if (!reason.isEmpty())
            help = reason;
        if (!help.isEmpty()) {
            QToolTip::showText(event->globalPos(), help, view);
            return true;
        }
    }
    // Tool tips carry capture text: shown as plain text, never as rich text.
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(),
            tip.toHtmlEscaped().prepend(QStringLiteral("<p style='white-space:pre-wrap'>")), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

EventTableView::EventTableView(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new EventCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeightFor(font()));
    verticalHeader()->setMinimumSectionSize(rowHeightFor(font()));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
}

int EventTableView::rowHeightFor(const QFont& font)
{
    return QFontMetrics(font).height() + 10;
}

void EventTableView::setEventModel(EventTableModel* model)
{
    m_model = model;
    setRowModel(model, model->columns(), true);
}

void EventTableView::setRowModel(QAbstractItemModel* model, std::vector<EventColumn> columns, bool sortable)
{
    m_columns = std::move(columns);
    // Before setModel: enabling sorting would sort by column 0 right away.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    setModel(model);
    setSortingEnabled(sortable);
    horizontalHeader()->setSortIndicatorShown(sortable);
    if (sortable)
        horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    int least = 40;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        setColumnWidth(static_cast<int>(i), m_columns[i].idealWidth);
        least = std::min(least, m_columns[i].minWidth);
    }
    horizontalHeader()->setMinimumSectionSize(least);
    horizontalHeader()->setStretchLastSection(true);
    // Each column keeps its own minimum width when dragged narrower.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (section < 0 || section >= static_cast<int>(m_columns.size()))
            return;
        const int minimum = m_columns[static_cast<std::size_t>(section)].minWidth;
        if (width < minimum)
            horizontalHeader()->resizeSection(section, minimum);
        if (!m_fitting && section + 1 < static_cast<int>(m_columns.size()))
            m_userResized = true;
    });
    fitColumns();
}

std::vector<int> EventTableView::fittedWidths(const std::vector<EventColumn>& columns, int available)
{
    std::vector<int> widths;
    int minimums = 0;
    int room = 0;
    for (const EventColumn& column : columns) {
        widths.push_back(column.minWidth);
        minimums += column.minWidth;
        room += std::max(0, column.idealWidth - column.minWidth);
    }
    if (columns.empty())
        return widths;
    const int extra = std::max(0, available - minimums);
    int used = minimums;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const int wanted = std::max(0, columns[i].idealWidth - columns[i].minWidth);
        const int share
            = room > 0 ? static_cast<int>(static_cast<long long>(std::min(extra, room)) * wanted / room) : 0;
        widths[i] += share;
        used += share;
    }
    widths.back() = std::max(columns.back().minWidth, columns.back().minWidth + available - used);
    return widths;
}

void EventTableView::fitColumns()
{
    if (m_columns.empty() || m_userResized)
        return;
    const std::vector<int> widths = fittedWidths(m_columns, viewport()->width());
    m_fitting = true;
    for (std::size_t i = 0; i < widths.size(); ++i)
        horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
    m_fitting = false;
}

void EventTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void EventTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            emit menuKeyPressed(current);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void EventTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(rowHeightFor(font()));
}
