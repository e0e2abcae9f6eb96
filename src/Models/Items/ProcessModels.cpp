#include "Items/ProcessModels.h"

#include "Analysis/Detections.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"

#include <functional>

namespace {

namespace PQ = ProcessQuery;
using namespace ProcessRoles;

std::shared_ptr<const PQ::Forest> emptyForest()
{
    static const auto empty = std::make_shared<const PQ::Forest>();
    return empty;
}

QVariant number(std::int64_t value)
{
    return QString::number(value);
}

// The command line takes what the others leave.
const ItemColumn<ProcessNode> kListColumns[] = {
    {"Started", 120, 140, PQ::started, CellStyle::plain,
        [](const ProcessNode& n) -> QVariant { return ItemText::monthDayTime(n.start); }, nullptr, true},
    {"PID", 40, 55, PQ::pid, CellStyle::plain, [](const ProcessNode& n) { return number(n.key.pid); },
        nullptr, true},
    {"PPID", 40, 55, PQ::ppid, CellStyle::secondary, [](const ProcessNode& n) { return number(n.ppid); },
        nullptr, true},
    {"User", 60, 90, PQ::user, CellStyle::drawn,
        [](const ProcessNode& n) -> QVariant { return userText(n.auid, n.euid); }, nullptr, true},
    {"Signer", 60, 80, PQ::signer, CellStyle::badge,
        [](const ProcessNode& n) -> QVariant { return ItemText::fromUtf8(label(n.signer())); }, nullptr,
        true},
    {"Image", 140, 220, PQ::image, CellStyle::codePath,
        [](const ProcessNode& n) -> QVariant { return ItemText::line(n.image); },
        [](const ProcessNode& n) -> QVariant { return ItemText::line(n.image); }},
    {"Command line", 200, 340, PQ::commandLine, CellStyle::codeLine,
        [](const ProcessNode& n) -> QVariant { return ItemText::line(n.commandLine()); },
        [](const ProcessNode& n) -> QVariant { return ItemText::line(n.commandLine()); }},
    {"Signing ID", 80, 150, std::nullopt, CellStyle::codeSecondary,
        [](const ProcessNode& n) -> QVariant {
            return n.signingID ? ItemText::line(*n.signingID) : QStringLiteral("\u2014");
        }},
    {"Events", 40, 55, PQ::events, CellStyle::plain,
        [](const ProcessNode& n) { return number(static_cast<std::int64_t>(n.eventCount)); }, nullptr, true},
    {"Writes", 40, 55, PQ::writes, CellStyle::secondary,
        [](const ProcessNode& n) { return number(static_cast<std::int64_t>(n.fileWrites)); }, nullptr, true},
};

} // namespace

std::span<const ItemColumn<ProcessNode>> ProcessListModel::columns()
{
    return kListColumns;
}

QString userName(std::uint32_t uid)
{
    if (uid == kUnsetID)
        return QStringLiteral("\u2014");
    if (const auto name = UserResolver::shared().name(uid))
        return ItemText::fromUtf8(*name);
    return QString::number(uid);
}

QString userText(std::uint32_t auid, std::uint32_t euid)
{
    const QString audit = userName(auid);
    const QString effective = userName(euid);
    if (audit != QStringLiteral("\u2014") && audit != effective)
        return audit + QStringLiteral(" \u2192 ") + effective;
    return effective;
}

// ---- Tree ----

ProcessTreeModel::ProcessTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_analysis(emptyStoreAnalysis())
    , m_forest(emptyForest())
{ }

ProcessTreeModel::~ProcessTreeModel() = default;

void ProcessTreeModel::setForest(
    std::shared_ptr<const StoreAnalysis> analysis, std::shared_ptr<const ProcessQuery::Forest> forest)
{
    beginResetModel();
    m_analysis = analysis ? std::move(analysis) : emptyStoreAnalysis();
    m_forest = forest ? std::move(forest) : emptyForest();
    endResetModel();
}

const ProcessNode* ProcessTreeModel::node(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() >= m_forest->items.size())
        return nullptr;
    return m_forest->items[index.internalId()].node;
}

bool ProcessTreeModel::isParentProcess(const QModelIndex& index) const
{
    // The forest's items point into the analysis' list.
    const ProcessNode* shown = node(index);
    const std::vector<ProcessNode>& processes = m_analysis->processes;
    const std::less<const ProcessNode*> less;
    if (!shown || less(shown, processes.data()) || !less(shown, processes.data() + processes.size()))
        return false;
    return m_analysis->processTree.hasChildren(static_cast<std::uint32_t>(shown - processes.data()));
}

QModelIndex ProcessTreeModel::indexOf(ProcessNodeID id) const
{
    const std::int64_t item = m_forest->itemOf(id);
    if (item < 0)
        return {};
    return createIndex(static_cast<int>(m_forest->items[static_cast<std::size_t>(item)].row), 0,
        static_cast<quintptr>(item));
}

QModelIndex ProcessTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    const std::vector<std::uint32_t>& siblings
        = parent.isValid() ? m_forest->items[parent.internalId()].children : m_forest->roots;
    if (static_cast<std::size_t>(row) >= siblings.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(siblings[static_cast<std::size_t>(row)]));
}

QModelIndex ProcessTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const std::int32_t parent = m_forest->items[child.internalId()].parent;
    if (parent < 0)
        return {};
    const auto& item = m_forest->items[static_cast<std::size_t>(parent)];
    return createIndex(static_cast<int>(item.row), 0, static_cast<quintptr>(parent));
}

int ProcessTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_forest->roots.size());
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(m_forest->items[parent.internalId()].children.size());
}

int ProcessTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ProcessTreeModel::data(const QModelIndex& index, int role) const
{
    const ProcessNode* n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ItemText::lastPathComponent(n->image);
    case Qt::ToolTipRole:
        return ItemText::line(n->commandLine());
    case NodeIDRole:
        return static_cast<qint64>(raw(n->id));
    case SignerRole:
        return static_cast<int>(n->signer());
    case EuidRole:
        return n->euid;
    case SuspiciousRole:
        return Detections::suspiciousLocation(n->image).has_value();
    default:
        return {};
    }
}

// ---- List ----

ProcessListModel::ProcessListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_analysis(emptyStoreAnalysis())
{ }

ProcessListModel::~ProcessListModel() = default;

void ProcessListModel::setRows(std::shared_ptr<const StoreAnalysis> analysis, std::vector<std::uint32_t> rows)
{
    beginResetModel();
    m_analysis = analysis ? std::move(analysis) : emptyStoreAnalysis();
    m_rows = std::move(rows);
    endResetModel();
}

const ProcessNode* ProcessListModel::node(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_analysis->processes[m_rows[static_cast<std::size_t>(row)]];
}

int ProcessListModel::rowOf(ProcessNodeID id) const
{
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_analysis->processes[m_rows[row]].id == id)
            return static_cast<int>(row);
    }
    return -1;
}

int ProcessListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProcessListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::size(kListColumns));
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const
{
    const ProcessNode* n = index.isValid() ? node(index.row()) : nullptr;
    if (!n)
        return {};
    switch (role) {
    case NodeIDRole:
        return static_cast<qint64>(raw(n->id));
    case SignerRole:
        return static_cast<int>(n->signer());
    case EuidRole:
        return n->euid;
    case SuspiciousRole:
        return Detections::suspiciousLocation(n->image).has_value();
    default:
        return columnData(columns(), index.column(), *n, role);
    }
}

QVariant ProcessListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}
