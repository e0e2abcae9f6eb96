/*
 * Lists the loaded capture sources as a table, one row each, with sizes, counts and times handed
 * out as values and not as text. Most cells come from a column table whose lambdas see a single
 * source. The integrity text also depends on the set of ids given to `setChangedOnDisk`, so `data`
 * works it out itself. `setSources` replaces the rows in a model reset, while a change of that set
 * only signals the integrity column.
 */
#include "Items/CaptureSourcesModel.h"

#include "Items/ItemText.h"

#include <QStringList>

#include <chrono>

namespace {

// Milliseconds since 1970 for the view to format, or the dash of an absent time.
QVariant timeCell(const std::optional<TimePoint>& time)
{
    // The cell then holds a string where the others hold a QDateTime, so a view that formats by
    // type must accept both.
    if (!time)
        return QStringLiteral("\u2014");
    // Floor rounds towards the past on both sides of 1970: 1.5 ms becomes 1 and -1.5 ms becomes
    // -2, where a plain cast would give -1.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(*time).time_since_epoch().count();
    return QVariant::fromValue(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC));
}

constexpr Qt::Alignment kTrailing = Qt::AlignRight | Qt::AlignVCenter;

// Numbers and times come as values for the view to format. "File" takes what
// the others leave; the others keep one width.
constexpr PlacedColumn<CaptureSource, CaptureSourcesModel::Column> kSourceRows[] = {
    {CaptureSourcesModel::file,
        {"File", 200, 300, std::nullopt, CellStyle::middle,
            // A file's name is as untrusted as the capture in it: escaped like capture text.
            [](const CaptureSource& c) -> QVariant { return ItemText::line(c.name); },
            [](const CaptureSource& c) -> QVariant { return ItemText::line(c.path ? *c.path : c.name); }}},
    {CaptureSourcesModel::kind,
        {"Kind", 80, 80, std::nullopt, CellStyle::secondary,
            [](const CaptureSource& c) -> QVariant { return ItemText::fromUtf8(rawValue(c.kind)); }, nullptr,
            true}},
    {CaptureSourcesModel::size,
        {"Size", 70, 70, std::nullopt, CellStyle::monospaced,
            [](const CaptureSource& c) -> QVariant { return static_cast<qlonglong>(c.bytes); }, nullptr, true,
            1, kTrailing}},
    {CaptureSourcesModel::events,
        {"Events", 70, 70, std::nullopt, CellStyle::monospaced,
            [](const CaptureSource& c) -> QVariant { return static_cast<qlonglong>(c.eventCount); }, nullptr,
            true, 1, kTrailing}},
    {CaptureSourcesModel::firstEvent,
        {"First event", 140, 160, std::nullopt, CellStyle::text,
            [](const CaptureSource& c) { return timeCell(c.first); }, nullptr, true}},
    {CaptureSourcesModel::lastEvent,
        {"Last event", 140, 160, std::nullopt, CellStyle::text,
            [](const CaptureSource& c) { return timeCell(c.last); }, nullptr, true}},
    {CaptureSourcesModel::schema,
        {"Schema", 60, 60, std::nullopt, CellStyle::monospacedSecondary,
            [](const CaptureSource& c) -> QVariant {
                return CaptureSourcesModel::versionList(c.schemaVersions);
            },
            nullptr, true}},
    {CaptureSourcesModel::integrity,
        {"Integrity", 90, 110, std::nullopt, CellStyle::text,
            [](const CaptureSource& c) -> QVariant {
                // The lambda has only the source at hand, so it cannot tell whether the file
                // changed; `data` answers this column's display role before it would get here.
                return CaptureSourcesModel::integrityText(c.issueCount());
            },
            nullptr, true}},
};
constexpr auto kSourceColumns = placedColumns<kSourceRows>();

} // namespace

std::span<const ItemColumn<CaptureSource>> CaptureSourcesModel::columns()
{
    return kSourceColumns;
}

CaptureSourcesModel::CaptureSourcesModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void CaptureSourcesModel::setSources(std::vector<CaptureSource> sources)
{
    // `m_changed` is left alone, so a source whose id is still in that set stays marked in the new
    // list.
    beginResetModel();
    m_sources = std::move(sources);
    endResetModel();
}

const CaptureSource* CaptureSourcesModel::source(int row) const
{
    // Checked before the cast to an unsigned type, where -1 would turn into a huge index.
    if (row < 0 || row >= static_cast<int>(m_sources.size()))
        return nullptr;
    return &m_sources[static_cast<std::size_t>(row)];
}

int CaptureSourcesModel::rowOf(SourceID id) const
{
    // Ids are compared one by one and the first match wins; -1 means the id is not listed.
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
    return parent.isValid() ? 0 : count;
}

QString CaptureSourcesModel::versionList(const std::vector<std::int64_t>& versions)
{
    // Order and duplicates are kept: 1 and 7 give "1, 7", and no versions give an empty text.
    QStringList parts;
    for (std::int64_t version : versions)
        parts.append(QString::number(static_cast<qlonglong>(version)));
    return parts.join(QStringLiteral(", "));
}

void CaptureSourcesModel::setChangedOnDisk(std::set<SourceID> ids)
{
    // The same set again signals nothing, so repeated calls cost no repaint.
    if (ids == m_changed)
        return;
    m_changed = std::move(ids);
    // Without rows the last index would be row -1, which is invalid. Every row is signalled, not
    // just those whose mark changed, and no roles are named, so views take all of them as changed.
    if (!m_sources.empty())
        emit dataChanged(index(0, integrity), index(rowCount() - 1, integrity));
}

QString CaptureSourcesModel::integrityText(std::int64_t issueCount, bool changedOnDisk)
{
    // What was read may be whole, but the file is no longer what was read.
    if (changedOnDisk)
        return QStringLiteral("Changed on disk");
    // Reached only for an unchanged file: 0 gives "Clean" and 3 gives "3 issue(s)". For a changed
    // file those 3 issues are hidden in the text, but IssueCountRole still reports them.
    if (issueCount == 0)
        return QStringLiteral("Clean");
    return QString::number(static_cast<qlonglong>(issueCount)) + QStringLiteral(" issue(s)");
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
        return static_cast<qlonglong>(capture->issueCount());
    case SourceIDRole:
        // The id goes out as a plain integer, so a reader has to turn it back into a SourceID
        // before calling `rowOf`.
        return static_cast<qlonglong>(raw(capture->id));
    case ChangedOnDiskRole:
        return changedOnDisk(capture->id);
    case Qt::DisplayRole:
        // Must come before the general path, whose lambda would show the issue count even for a
        // file marked as changed.
        if (index.column() == integrity)
            return integrityText(capture->issueCount(), changedOnDisk(capture->id));
        return columnData(columns(), index.column(), *capture, role);
    default:
        return columnData(columns(), index.column(), *capture, role);
    }
}

QVariant CaptureSourcesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}
