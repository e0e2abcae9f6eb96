#pragma once

#include "Items/ItemColumn.h"
#include "Model/CaptureSource.h"

#include <QAbstractTableModel>

#include <optional>
#include <set>
#include <span>
#include <vector>

// The table of loaded captures, one row per capture in the store's order, no
// sorting. It keeps its own copy of the records (a handful, each small next
// to its events), swapped inside a reset. Cells give values, not looks: the
// size, event count and times come as numbers for the view to format; the
// integrity cell is its text, with the issue count beside it. GUI thread.
class CaptureSourcesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { file, kind, size, events, firstEvent, lastEvent, schema, integrity, count };
    // The table's columns, in Column order; none sorts.
    static std::span<const ItemColumn<CaptureSource>> columns();

    enum Role {
        KindRole = Qt::UserRole + 1, // int: CaptureSource::Kind
        IssueCountRole, // qlonglong
        SourceIDRole, // qlonglong
        ChangedOnDiskRole, // bool: the capture's file changed on disk since it was opened
    };

    explicit CaptureSourcesModel(QObject* parent = nullptr);

    void setSources(std::vector<CaptureSource> sources);
    const std::vector<CaptureSource>& sources() const { return m_sources; }
    const CaptureSource* source(int row) const;
    // The row of the capture with `id`; -1 when none has it.
    int rowOf(SourceID id) const;
    // The captures whose files changed on disk since they were opened, as
    // the latest check found them (CaptureLoader::changedOnDisk); their
    // integrity is no longer "Clean".
    void setChangedOnDisk(std::set<SourceID> ids);
    bool changedOnDisk(SourceID id) const { return m_changed.contains(id); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "4, 7": the versions in their stored order, decimal, ", "-joined.
    static QString versionList(const std::vector<std::int64_t>& versions);
    // "Clean", or the count and " issue(s)"; "Changed on disk" before either.
    static QString integrityText(std::int64_t issueCount, bool changedOnDisk = false);

private:
    std::vector<CaptureSource> m_sources;
    std::set<SourceID> m_changed;
};
