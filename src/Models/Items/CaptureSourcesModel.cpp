#include "Items/CaptureSourcesModel.h"

#include "Items/ItemText.h"

#include <QStringList>

#include <chrono>

namespace {

const char* const kHeaders[CaptureSourcesModel::kColumns]
    = {"File", "Kind", "Size", "Events", "First event", "Last event", "Schema", "Integrity"};

// Milliseconds since 1970 for the view to format, or the dash of an absent time.
QVariant timeCell(const std::optional<TimePoint>& time)
{
    if (!time)
        return QStringLiteral("\u2014");
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(*time).time_since_epoch().count();
    return QVariant::fromValue(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC));
}

} // namespace

CaptureSourcesModel::CaptureSourcesModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void CaptureSourcesModel::setSources(std::vector<CaptureSource> sources)
{
    beginResetModel();
    m_sources = std::move(sources);
    endResetModel();
}

const CaptureSource* CaptureSourcesModel::source(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_sources.size()))
        return nullptr;
    return &m_sources[static_cast<std::size_t>(row)];
}

int CaptureSourcesModel::rowOf(SourceID id) const
{
    for (std::size_t row = 0; row < m_sources.size(); ++row) {
        if (m_sources[row].id == id)
            return static_cast<int>(row);
    }
    return -1;
}

int CaptureSourcesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_sources.size());
}

int CaptureSourcesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString CaptureSourcesModel::versionList(const std::vector<std::int64_t>& versions)
{
    QStringList parts;
    for (std::int64_t version : versions)
        parts.append(QString::number(static_cast<qlonglong>(version)));
    return parts.join(QStringLiteral(", "));
}

QString CaptureSourcesModel::integrityText(std::size_t issueCount)
{
    if (issueCount == 0)
        return QStringLiteral("Clean");
    return QString::number(static_cast<qulonglong>(issueCount)) + QStringLiteral(" issue(s)");
}

QVariant CaptureSourcesModel::data(const QModelIndex& index, int role) const
{
    const CaptureSource* capture = index.isValid() ? source(index.row()) : nullptr;
    if (!capture)
        return {};
    switch (role) {
    case KindRole:
        return static_cast<int>(capture->kind);
    case IssueCountRole:
        return static_cast<qlonglong>(capture->issues.size());
    case SourceIDRole:
        return static_cast<qlonglong>(raw(capture->id));
    case Qt::ToolTipRole:
        if (index.column() == file)
            return capture->path ? ItemText::fromUtf8(*capture->path) : ItemText::fromUtf8(capture->name);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == size || index.column() == events)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case file:
        return ItemText::fromUtf8(capture->name);
    case kind:
        return ItemText::fromUtf8(rawValue(capture->kind));
    case size:
        return static_cast<qlonglong>(capture->bytes);
    case events:
        return static_cast<qlonglong>(capture->eventCount);
    case firstEvent:
        return timeCell(capture->first);
    case lastEvent:
        return timeCell(capture->last);
    case schema:
        return versionList(capture->schemaVersions);
    case integrity:
        return integrityText(capture->issues.size());
    default:
        return {};
    }
}

QVariant CaptureSourcesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::TextAlignmentRole) // over the cells' own alignment
        return QVariant::fromValue(
            (section == size || section == events ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}
