#pragma once

#include <QStyledItemDelegate>

class ProcessTreeModel;

// Paints one process of the tree in a single line: the icon of its kind, the
// image name, pid, user and signer badge, the arguments after the first, the
// ES-client mark, a "killed" status and the start time. No widget per row.
class ProcessRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ProcessRowDelegate(const ProcessTreeModel& model, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    const ProcessTreeModel& m_model;
};
