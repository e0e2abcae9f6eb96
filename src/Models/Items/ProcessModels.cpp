#include "Items/ProcessModels.h"

#include "Analysis/Detections.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"

namespace {

namespace PQ = ProcessQuery;
using namespace ProcessRoles;

std::shared_ptr<const StoreAnalysis> emptyAnalysis()
{
    static const auto empty = std::make_shared<const StoreAnalysis>();
    return empty;
}

std::shared_ptr<const PQ::Forest> emptyForest()
{
    static const auto empty = std::make_shared<const PQ::Forest>();
    return empty;
}

const char* const kTitles[PQ::columnCount]
    = {"Started", "PID", "PPID", "User", "Signer", "Image", "Command line", "Signing ID", "Events", "Writes"};

QString lastComponent(const std::string& path)
{
    const std::string_view text(path);
    return ItemText::line(text.substr(text.find_last_of('/') + 1));
}

} // namespace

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
    , m_analysis(emptyAnalysis())
    , m_forest(emptyForest())
{ }

ProcessTreeModel::~ProcessTreeModel() = default;

void ProcessTreeModel::setForest(
    std::shared_ptr<const StoreAnalysis> analysis, std::shared_ptr<const ProcessQuery::Forest> forest)
{
    beginResetModel();
    m_analysis = analysis ? std::move(analysis) : emptyAnalysis();
    m_forest = forest ? std::move(forest) : emptyForest();
    endResetModel();
}

const ProcessNode* ProcessTreeModel::node(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() >= m_forest->items.size())
        return nullptr;
    return m_forest->items[index.internalId()].node;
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
        return lastComponent(n->image);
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
    , m_analysis(emptyAnalysis())
{ }

ProcessListModel::~ProcessListModel() = default;

void ProcessListModel::setRows(std::shared_ptr<const StoreAnalysis> analysis, std::vector<std::uint32_t> rows)
{
    beginResetModel();
    m_analysis = analysis ? std::move(analysis) : emptyAnalysis();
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
    return parent.isValid() ? 0 : PQ::columnCount;
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const
{
    const ProcessNode* n = index.isValid() ? node(index.row()) : nullptr;
    if (!n)
        return {};
    const int column = index.column();
    switch (role) {
    case NodeIDRole:
        return static_cast<qint64>(raw(n->id));
    case SignerRole:
        return static_cast<int>(n->signer());
    case EuidRole:
        return n->euid;
    case SuspiciousRole:
        return Detections::suspiciousLocation(n->image).has_value();
    case Qt::ToolTipRole:
        if (column == PQ::image)
            return ItemText::line(n->image);
        if (column == PQ::commandLine)
            return ItemText::line(n->commandLine());
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (column) {
    case PQ::started:
        return ItemText::monthDayTime(n->start);
    case PQ::pid:
        return QString::number(n->key.pid);
    case PQ::ppid:
        return QString::number(n->ppid);
    case PQ::user:
        return userText(n->auid, n->euid);
    case PQ::signer:
        return ItemText::fromUtf8(label(n->signer()));
    case PQ::image:
        return ItemText::line(n->image);
    case PQ::commandLine:
        return ItemText::line(n->commandLine());
    case PQ::signingID:
        return n->signingID ? ItemText::line(*n->signingID) : QStringLiteral("\u2014");
    case PQ::events:
        return QString::number(n->eventCount);
    case PQ::writes:
        return QString::number(n->fileWrites);
    default:
        return {};
    }
}

QVariant ProcessListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= PQ::columnCount)
        return {};
    return QString::fromUtf8(kTitles[section]);
}
