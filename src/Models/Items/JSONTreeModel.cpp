/*
 * Presents a JSON tree to Qt views by way of a flat vector of entries, where an index's internal
 * id is its entry's position in that vector. Entry 0 stands for the root, which views know only as
 * the invalid index. Going down, a node's children are appended as one block the first time an
 * index below it is needed; going up follows the stored parent positions. Entries point into the
 * tree that the model shares ownership of, so both are replaced together in a reset.
 */
#include "Items/JSONTreeModel.h"

#include "Items/ItemText.h"

#include <limits>

namespace {

using ItemText::fromUtf8;

// The first `limit` bytes of `text`, not cutting a UTF-8 sequence.
std::string_view prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // `text[end]` is the first byte left out; while it is a continuation byte, the cut moves back.
    // With a limit of 4096 and a three-byte character starting at 4095, `end` stops at 4095 and
    // the whole character is dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

int childCount(const JSONNode& node)
{
    // A Qt model counts rows in int; a tree never holds more (JSONNode caps its nodes).
    return node.children ? static_cast<int>(std::min<std::size_t>(
               node.children->size(), static_cast<std::size_t>(std::numeric_limits<int>::max())))
                         : 0;
}

} // namespace

JSONTreeModel::JSONTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

void JSONTreeModel::setRoot(std::shared_ptr<const JSONNode> root)
{
    beginResetModel();
    m_root = std::move(root);
    m_entries.clear();
    // Depth -1 here gives the root's children depth 0. Without a root the vector stays empty, so
    // callers must check `m_root` before taking entry 0.
    if (m_root)
        m_entries.push_back({m_root.get(), -1, 0, -1, -1});
    endResetModel();
}

int JSONTreeModel::entryOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<int>(index.internalId()) : 0;
}

int JSONTreeModel::childEntry(int parent, int row) const
{
    // Siblings are contiguous, so a child is found by adding its row. If the root has three
    // children they take entries 1 to 3; opening entry 2 with two children then adds 4 and 5.
    // Entries are only appended until the next reset, so ids already handed out keep their meaning
    // even when the vector reallocates.
    if (m_entries[parent].firstChild < 0) {
        const JSONNode& node = *m_entries[parent].node;
        const int count = childCount(node);
        m_entries[parent].firstChild = static_cast<int>(m_entries.size());
        const int depth = m_entries[parent].depth + 1;
        m_entries.reserve(m_entries.size() + static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            m_entries.push_back({&(*node.children)[static_cast<std::size_t>(i)], parent, i, depth, -1});
    }
    return m_entries[parent].firstChild + row;
}

QModelIndex JSONTreeModel::indexOfEntry(int entry) const
{
    // Covers the root (0) and the root's own parent (-1).
    if (entry <= 0)
        return {};
    return createIndex(m_entries[entry].row, 0, static_cast<quintptr>(entry));
}

const JSONNode& JSONTreeModel::node(const QModelIndex& index) const
{
    return *m_entries[entryOf(index)].node;
}

QModelIndex JSONTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_root || column != 0 || row < 0)
        return {};
    const int parentEntry = entryOf(parent);
    // `childEntry` does not check the row, so it is bounded here.
    if (row >= childCount(*m_entries[parentEntry].node))
        return {};
    return indexOfEntry(childEntry(parentEntry, row));
}

QModelIndex JSONTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfEntry(m_entries[entryOf(child)].parent);
}

int JSONTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!m_root || parent.column() > 0)
        return 0;
    return childCount(*m_entries[entryOf(parent)].node);
}

int JSONTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool JSONTreeModel::hasChildren(const QModelIndex& parent) const
{
    // Counts from the node itself, so asking creates no entries.
    return rowCount(parent) > 0;
}

QVariant JSONTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Entry& entry = m_entries[entryOf(index)];
    const JSONNode& node = *entry.node;
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole:
        return ItemText::line(node.key);
    case ValueRole:
        return node.value ? QVariant(fromUtf8(*node.value)) : QVariant();
    case ShownValueRole:
        // NUL, bidi controls and line breaks of a value show as escapes;
        // a NUL once ended what the row showed.
        return node.value ? QVariant(ItemText::visible(fromUtf8(prefix(*node.value, kShownValueBytes))))
                          : QVariant();
    case KindRole:
        return static_cast<int>(node.kind);
    case IdRole:
        return fromUtf8(node.id);
    case DepthRole:
        return entry.depth;
    default:
        return {};
    }
}

Qt::ItemFlags JSONTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!node(index).hasChildren())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QModelIndex JSONTreeModel::find(std::string_view id) const
{
    if (!m_root || id.empty() || id.front() != '$')
        return {};
    int entry = 0;
    while (true) {
        const std::string_view here = m_entries[entry].node->id;
        // Each step down enters a child whose id equals or begins `id`, so equal length there
        // means a full match. A match at the root returns the invalid index.
        if (here.size() == id.size())
            return indexOfEntry(entry);
        const int count = childCount(*m_entries[entry].node);
        // A child's id extends its parent's; a member name may hold a dot, so
        // the child whose id is the whole of `id` wins over one that only starts it.
        int next = -1;
        for (int row = 0; row < count && next < 0; ++row)
            if ((*m_entries[entry].node->children)[static_cast<std::size_t>(row)].id == id)
                next = childEntry(entry, row);
        for (int row = 0; row < count && next < 0; ++row) {
            const std::string_view childID
                = (*m_entries[entry].node->children)[static_cast<std::size_t>(row)].id;
            // The next character must start a new path step: "$.items" leads to "$.items[2]", but
            // "$.a" does not lead to "$.ab".
            if (childID.size() < id.size() && id.substr(0, childID.size()) == childID
                && (id[childID.size()] == '.' || id[childID.size()] == '['))
                next = childEntry(entry, row);
        }
        if (next < 0)
            return {};
        entry = next;
    }
}
