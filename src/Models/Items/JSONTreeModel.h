#pragma once

#include "ES/JSONNode.h"

#include <QAbstractItemModel>

#include <memory>
#include <string_view>
#include <vector>

// The rows of a JSON tree: one per node below the root, children in display
// order, one column. Parent links are made lazily, for the nodes whose
// children a view asks for, so a wide document costs only what is shown.
// GUI thread.
class JSONTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // QString, as shown (ItemText::line)
        ValueRole, // QString, the whole value as captured; absent when the node has none
        ShownValueRole, // QString, the value cut to kShownValueBytes, as shown (ItemText::visible)
        KindRole, // int (JSONNode::Kind)
        IdRole, // QString, the key path
        DepthRole, // int, 0 for the root's children
    };

    // A value longer than this is painted from its first bytes only: three
    // lines never show more, and a megabyte string must not be converted
    // for every paint.
    static constexpr std::size_t kShownValueBytes = 4096;

    explicit JSONTreeModel(QObject* parent = nullptr);

    // A new tree (null: none), swapped inside a reset.
    void setRoot(std::shared_ptr<const JSONNode> root);
    const std::shared_ptr<const JSONNode>& root() const { return m_root; }

    // The node of a valid index.
    const JSONNode& node(const QModelIndex& index) const;
    // The index of the node with this id, or an invalid index.
    QModelIndex find(std::string_view id) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        const JSONNode* node;
        int parent; // entry of the parent; -1 for the root
        int row;
        int depth; // -1 for the root
        int firstChild; // entry of the first child; -1 until asked for
    };

    int entryOf(const QModelIndex& index) const;
    int childEntry(int parent, int row) const;
    QModelIndex indexOfEntry(int entry) const;

    std::shared_ptr<const JSONNode> m_root;
    // Grows as views ask for children; cleared with a new root. Entry 0 is the root.
    mutable std::vector<Entry> m_entries;
};
