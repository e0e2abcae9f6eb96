#pragma once

#include "Analysis/ProcessQuery.h"
#include "Analysis/StoreAnalysis.h"
#include "Items/ItemColumn.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>

#include <memory>
#include <span>
#include <vector>

// The process screen's two presentations of one analysis' nodes: the pruned
// forest as a tree and the filtered, sorted nodes as a table. Both swap a
// worker's result in inside a reset; cells are formatted on demand and
// colours are left to the delegates (roles carry the facts). GUI thread.

namespace ProcessRoles {
enum Role {
    NodeIDRole = Qt::UserRole + 1, // qint64
    SignerRole, // int (SignerKind)
    EuidRole, // uint
    SuspiciousRole, // bool: the image lies in a suspicious place
};
} // namespace ProcessRoles

// "—" for the unset uid, else the user's name, else the decimal uid.
QString userName(std::uint32_t uid);
// The audit name, " → " and the effective name when a known audit user
// differs from the effective one; else the effective name alone.
QString userText(std::uint32_t auid, std::uint32_t euid);

class ProcessTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit ProcessTreeModel(QObject* parent = nullptr);
    ~ProcessTreeModel() override;

    // `opened`: the items whose branches the view opens (items of `forest`).
    void setForest(std::shared_ptr<const StoreAnalysis> analysis,
        std::shared_ptr<const ProcessQuery::Forest> forest, std::vector<std::uint32_t> opened = {});
    const ProcessQuery::Forest& forest() const { return *m_forest; }
    // The rows of the forest's items that the view opens when the forest is
    // set, parents before their children.
    QModelIndexList openedIndexes() const;

    const ProcessNode* node(const QModelIndex& index) const;
    // The row shows children, or it is a pid-1 root whose children stand
    // beside it at the top; a node the filters pruned to a leaf is none.
    bool isParentProcess(const QModelIndex& index) const;
    // The index of the node with `id`, invalid when the tree does not show it.
    QModelIndex indexOf(ProcessNodeID id) const;
    // How many rows stand above the row in its branch: 0 for a top-level row.
    int depth(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const StoreAnalysis> m_analysis;
    std::shared_ptr<const ProcessQuery::Forest> m_forest;
    std::vector<std::uint32_t> m_opened;
    // Per item, filled when a forest is set: a chain of 100,000 processes
    // must not be walked up on every paint of its deepest rows.
    std::vector<std::uint32_t> m_depths;
};

class ProcessListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The table's columns by position, as the header and the views index
    // them; each sorts by its own ProcessQuery::Column (columns()).
    enum Column : int {
        started,
        pid,
        ppid,
        user,
        signer,
        image,
        commandLine,
        signingID,
        events,
        writes,
        count
    };

    // The table's columns, in order.
    static std::span<const ItemColumn<ProcessNode>> columns();

    explicit ProcessListModel(QObject* parent = nullptr);
    ~ProcessListModel() override;

    // `rows` index `analysis->processes`.
    void setRows(std::shared_ptr<const StoreAnalysis> analysis, std::vector<std::uint32_t> rows);

    const ProcessNode* node(int row) const;
    // The row of the node with `id`, or -1.
    int rowOf(ProcessNodeID id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const StoreAnalysis> m_analysis;
    std::vector<std::uint32_t> m_rows;
};
