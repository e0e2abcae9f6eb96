#pragma once

#include "Components/Badges.h"
#include "Items/EventTableModel.h"

#include <QStyledItemDelegate>
#include <QTableView>

// Paints the cells of an event table by their EventCell: the category symbol
// and title, the process name with the compact signer badge of an untrusted
// process, the outcome badge and failure reason, the middle-elided detail.
// Badges are BadgeStyle values, painted as BadgeDelegate paints them; no
// widget per row.
class EventCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
};

// A table view set up for millions of event rows: one fixed row height, a
// hidden vertical header, interactive columns at the model's ideal widths
// (never sized to contents) fitted to the viewport until the user drags one, single row selection, sorting
// through the model's own sort. The context menu is the caller's (customContextMenuRequested).
class ColumnFitter;
struct ColumnSpan;

// The least and ideal widths of the columns, for fitting them.
std::vector<ColumnSpan> columnSpans(const std::vector<EventColumn>& columns);

class EventTableView : public QTableView {
    Q_OBJECT

public:
    explicit EventTableView(QWidget* parent = nullptr);
    // Sets the model and applies its column widths.
    void setEventModel(EventTableModel* model);
    // Any model whose cells answer EventTableModel's roles, over `columns`;
    // without sorting the header only resizes.
    void setRowModel(QAbstractItemModel* model, std::vector<EventColumn> columns, bool sortable);
    static int rowHeightFor(const QFont& font);
    // Up and down only: a row clicked in a cell right of the view's edge
    // (a table narrower than its columns) keeps its first columns on screen.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The Menu key (or Shift+F10) on the current row.
    void menuKeyPressed(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EventTableModel* m_model = nullptr;
    std::vector<EventColumn> m_columns;
    ColumnFitter* m_fitter = nullptr;
    int m_sortSection = 0; // the indicator of the last sortable column clicked
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QMetaObject::Connection m_sortConnection;
};
