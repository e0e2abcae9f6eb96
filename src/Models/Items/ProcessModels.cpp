#include "Items/ProcessModels.h"

#include "Analysis/Detections.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"

#include <climits>
#include <functional>
#include <limits>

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

// ProcessNode::commandLine() as one line, without joining megabytes of
// arguments on each call: a cell and a tool tip ask for it on every paint.
QString commandLineText(const ProcessNode& node)
{
    return node.args.empty() ? ItemText::line(node.image) : ItemText::joinedLine(node.args);
}

// The command line takes what the others leave.
constexpr PlacedColumn<ProcessNode, ProcessListModel::Column> kListRows[] = {
    {ProcessListModel::started,
        {"Started", 120, 140, PQ::started, CellStyle::plain,
            [](const ProcessNode& n) -> QVariant { return ItemText::monthDayTime(n.start); }, nullptr, true}},
    {ProcessListModel::pid,
        {"PID", 40, 55, PQ::pid, CellStyle::plain, [](const ProcessNode& n) { return number(n.key.pid); },
            nullptr, true}},
    {ProcessListModel::ppid,
        {"PPID", 40, 55, PQ::ppid, CellStyle::secondary, [](const ProcessNode& n) { return number(n.ppid); },
            nullptr, true}},
    {ProcessListModel::user,
        {"User", 60, 90, PQ::user, CellStyle::drawn,
            [](const ProcessNode& n) -> QVariant { return userText(n.auid, n.euid); }, nullptr, true}},
    {ProcessListModel::signer,
        {"Signer", 60, 80, PQ::signer, CellStyle::badge,
            [](const ProcessNode& n) -> QVariant { return ItemText::fromUtf8(label(n.signer())); }, nullptr,
            true}},
    {ProcessListModel::image,
        {"Image", 140, 220, PQ::image, CellStyle::codePath,
            [](const ProcessNode& n) -> QVariant { return ItemText::line(n.image); },
            [](const ProcessNode& n) -> QVariant { return ItemText::line(n.image); }}},
    {ProcessListModel::commandLine,
        {"Command line", 200, 340, PQ::commandLine, CellStyle::codeLine,
            [](const ProcessNode& n) -> QVariant { return commandLineText(n); },
            [](const ProcessNode& n) -> QVariant { return commandLineText(n); }}},
    {ProcessListModel::signingID,
        {"Signing ID", 80, 150, std::nullopt, CellStyle::codeSecondary,
            [](const ProcessNode& n) -> QVariant {
                return n.signingID ? ItemText::line(*n.signingID) : QStringLiteral("\u2014");
            }}},
    {ProcessListModel::events,
        {"Events", 40, 55, PQ::events, CellStyle::plain,
            [](const ProcessNode& n) { return number(static_cast<std::int64_t>(n.eventCount)); }, nullptr,
            true}},
    {ProcessListModel::writes,
        {"Writes", 40, 55, PQ::writes, CellStyle::secondary,
            [](const ProcessNode& n) { return number(static_cast<std::int64_t>(n.fileWrites)); }, nullptr,
            true}},
};
constexpr auto kListColumns = placedColumns<kListRows>();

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

void ProcessTreeModel::setForest(std::shared_ptr<const StoreAnalysis> analysis,
    std::shared_ptr<const ProcessQuery::Forest> forest, std::vector<std::uint32_t> opened)
{
    beginResetModel();
    m_analysis = analysis ? std::move(analysis) : emptyStoreAnalysis();
    m_forest = forest ? std::move(forest) : emptyForest();
    m_opened = std::move(opened);
    std::erase_if(m_opened, [this](std::uint32_t item) { return item >= m_forest->items.size(); });
    // Each item's depth once: walk up to the first item already known, then
    // fill the path on the way down (each item is written once).
    const std::vector<ProcessQuery::TreeItem>& items = m_forest->items;
    constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
    m_depths.assign(items.size(), kUnknown);
    std::vector<std::uint32_t> path;
    for (std::size_t start = 0; start < items.size(); ++start) {
        std::int64_t at = static_cast<std::int64_t>(start);
        while (at >= 0 && m_depths[static_cast<std::size_t>(at)] == kUnknown) {
            path.push_back(static_cast<std::uint32_t>(at));
            at = items[static_cast<std::size_t>(at)].parent;
        }
        std::uint32_t depth = at >= 0 ? m_depths[static_cast<std::size_t>(at)] + 1 : 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            m_depths[*it] = depth++;
        path.clear();
    }
    endResetModel();
}

QModelIndexList ProcessTreeModel::openedIndexes() const
{
    QModelIndexList indexes;
    indexes.reserve(static_cast<qsizetype>(m_opened.size()));
    for (const std::uint32_t item : m_opened)
        indexes.append(
            createIndex(static_cast<int>(m_forest->items[item].row), 0, static_cast<quintptr>(item)));
    return indexes;
}

int ProcessTreeModel::depth(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() >= m_depths.size())
        return 0;
    return static_cast<int>(std::min<std::uint32_t>(m_depths[index.internalId()], INT_MAX));
}

const ProcessNode* ProcessTreeModel::node(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() >= m_forest->items.size())
        return nullptr;
    return m_forest->items[index.internalId()].node;
}

bool ProcessTreeModel::isParentProcess(const QModelIndex& index) const
{
    const ProcessNode* shown = node(index);
    if (!shown)
        return false;
    // The rows under it decide, so a node the filters pruned to a leaf reads
    // as one; but a pid-1 root stands alone with its children beside it.
    const ProcessQuery::TreeItem& item = m_forest->items[index.internalId()];
    if (!item.children.empty())
        return true;
    if (item.parent >= 0 || shown->key.pid != 1)
        return false;
    // The forest's items point into the analysis' list.
    const std::vector<ProcessNode>& processes = m_analysis->processes;
    const std::less<const ProcessNode*> less;
    if (less(shown, processes.data()) || !less(shown, processes.data() + processes.size()))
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
        return commandLineText(*n);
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
    return parent.isValid() ? 0 : count;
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
