#pragma once

#include <QStyledItemDelegate>

class ProcessTreeModel;

// Paints one process of the tree in a single line: the icon of its kind, the
// image name, pid, user and signer badge, the arguments after the first, the
// ES-client mark, a "killed" status and the start time. No widget per row.
// It draws the row's indentation and its disclosure chevron itself (the view
// indents nothing), so the indentation stops at kIndentLevels and a deeper
// row shows its depth instead: a name stays readable at any depth.
class ProcessRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ProcessRowDelegate(const ProcessTreeModel& model, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    // A press on the chevron opens or closes the row.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    static constexpr int kIndent = 14;
    static constexpr int kIndentLevels = 24;
    static constexpr int kChevronWidth = 14;
    // The indentation of a row at `depth`, from the row's left edge.
    static int indentOf(int depth);

private:
    const ProcessTreeModel& m_model;
};
