#include "Components/RowFit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace RowFit {

namespace {

// Above and below wrapped lines, so a row of two or three lines does not
// touch its neighbours.
constexpr int kWrapAir = 4;

// Only the wrapping columns are measured. (Letting the header size rows to
// their contents measures every cell of every row on each pass, which made
// the reference screen take three times as long to appear.)
class RowHeights : public QObject {
public:
    RowHeights(QTableView* table, std::vector<int> columns)
        : QObject(table)
        , m_table(table)
        , m_columns(std::move(columns))
    {
        table->installEventFilter(this);
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
            if (std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end())
                schedule();
        });
        connect(table->model(), &QAbstractItemModel::modelReset, this, [this] {
            m_widths.clear();
            schedule();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            schedule();
        return false;
    }

private:
    // Several changes in one turn (a show, then the stretched column's new
    // width) are measured once.
    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(this, &RowHeights::refit, Qt::QueuedConnection);
    }

    void refit()
    {
        m_pending = false;
        if (!m_table->isVisible())
            return; // done when it is shown
        std::vector<int> widths;
        for (int column : m_columns)
            widths.push_back(m_table->columnWidth(column));
        if (widths == m_widths)
            return;
        m_widths = widths;
        const QAbstractItemModel* model = m_table->model();
        QHeaderView* rows = m_table->verticalHeader();
        const int least = rows->minimumSectionSize();
        QStyleOptionViewItem option;
        option.initFrom(m_table);
        option.widget = m_table;
        option.features = QStyleOptionViewItem::WrapText;
        // The table follows each row's change at once; here it follows once, after all of them.
        bool changed = false;
        {
            const QSignalBlocker quiet(rows);
            for (int row = 0; row < model->rowCount(); ++row) {
                int height = least;
                for (std::size_t i = 0; i < m_columns.size(); ++i) {
                    // A height of 1 asks for the wrapped height at this width.
                    option.rect = QRect(0, 0, widths[i], 1);
                    const QModelIndex index = model->index(row, m_columns[i]);
                    const int wrapped
                        = m_table->itemDelegateForIndex(index)->sizeHint(option, index).height();
                    height = std::max(height, wrapped + kWrapAir);
                }
                if (rows->sectionSize(row) != height) {
                    rows->resizeSection(row, height);
                    changed = true;
                }
            }
        }
        if (changed)
            m_table->doItemsLayout();
    }

    QTableView* m_table;
    std::vector<int> m_columns;
    std::vector<int> m_widths; // of the last fit; empty: none yet
    bool m_pending = false;
};

// Keeps the last column, which takes the rest of the width, readable: when
// the table narrows, the columns with a minimum give way towards it, in
// proportion, before the last one goes below kFreeMinimum.
} // namespace

void fitRowHeights(QTableView& table, std::vector<int> wrappingColumns)
{
    new RowHeights(&table, std::move(wrappingColumns));
}

} // namespace RowFit
