#pragma once

#include "Items/JSONTreeModel.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <set>
#include <string>
#include <string_view>

class QMenu;

// The whole JSON object of one event as an indented tree of key and value
// rows. A single click on a row opens or closes it; the arrow keys walk the
// rows. The view is as tall as its open rows (up to kMaxHeight), so the
// column that holds it does the scrolling. The set of open key paths outlives
// the bytes shown: a new event opens the same paths, plus its event-type object.
class JSONTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit JSONTreeView(QWidget* parent = nullptr);

    // The tree of new bytes (none when they are not one JSON object or array).
    void setRaw(std::string_view raw);
    bool hasRoot() const { return m_model.root() != nullptr; }
    JSONTreeModel& treeModel() { return m_model; }
    const std::set<std::string>& expandedIDs() const { return m_expanded; }

    // "Copy Value" (when the node has a value) and "Copy Key Path".
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kIndent = 12;
    static constexpr int kChevronWidth = 10;
    static constexpr int kSpacing = 4;
    static constexpr int kStringLines = 3;
    static constexpr int kMaxHeight = 20000;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggle(const QModelIndex& index);
    void updateHeight();
    int contentHeight(const QModelIndex& parent, int limit) const;

    JSONTreeModel m_model;
    std::set<std::string> m_expanded{"$.event"};
    QPersistentModelIndex m_pressed;
    int m_laidOutWidth = -1;
};
