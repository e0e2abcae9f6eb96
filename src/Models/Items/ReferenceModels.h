#pragma once

#include "Analysis/ReferenceQuery.h"
#include "Analysis/StoreAnalysis.h"
#include "Items/ItemColumn.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// The three tables of the reference screen over the fixed catalogues. At most
// 106 rows each, filtered through ReferenceQuery on the GUI thread: a search
// takes microseconds. A new search swaps the rows inside a reset; a new
// support set or new counts change one column. Colours, symbols and badges
// are the views'; the models return semantic values through roles. GUI thread.

// The catalogue of event types, with whether this machine's eslogger lists
// each and how many of each the loaded captures hold.
class EventTypesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int { name, category, notifyNumber, authNumber, eslogger, loaded, description, count };
    enum Role {
        CategoryRole = Qt::UserRole + 1, // int, the ESCategory
        SupportRole, // int, a Support
    };
    enum class Support { undetermined, supported, unsupported };
    // What a cell reads: the type and the model's support set and counts.
    struct Row {
        const ESEventType& type;
        const EventTypesModel& model;
    };
    // The table's columns, in Column order; none sorts.
    static std::span<const ItemColumn<Row>> columns();

    explicit EventTypesModel(QObject* parent = nullptr);

    void setSearch(const QString& search);
    // The names `eslogger --list-events` printed; empty: undetermined.
    void setSupported(const QStringList& names);
    Support support(const ESEventType& type) const;
    // The statistics the "Loaded" column reads; null reads as no events.
    void setAnalysis(std::shared_ptr<const StoreAnalysis> analysis);
    std::int64_t loadedCount(const ESEventType& type) const;

    const ESEventType* type(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void columnChanged(int column);

    std::vector<std::uint32_t> m_rows; // positions in the catalogue
    QSet<QString> m_supported;
    std::shared_ptr<const StoreAnalysis> m_analysis;
};

// What the two rule tables share: their first four columns (title, severity,
// tactic, technique) and their roles.
class RulesModelBase : public QAbstractTableModel {
    Q_OBJECT

public:
    enum SharedColumn : int { rule, severity, tactic, technique };
    enum Role {
        SeverityRole = Qt::UserRole + 1, // int, 0 (info) to 4 (critical)
        IDRole, // int, the row's position in the unfiltered table
    };

    using QAbstractTableModel::QAbstractTableModel;

protected:
    // A role both tables answer, beside their columns' own cells.
    static QVariant sharedRole(Severity level, int id, int column, int role);
};

// One rule table over the whole list of rules of type `Rule`, narrowed by a
// search; a row's id is its position in the whole table. Instantiated for
// the two kinds of rule in ReferenceModels.cpp.
template <class Rule> class RulesModel : public RulesModelBase {
public:
    using Row = ReferenceQuery::IndexedRow<Rule>;
    // The table's columns, in Column order; none sorts.
    static std::span<const ItemColumn<Row>> columns();

    explicit RulesModel(QObject* parent = nullptr);

    void setSearch(const QString& search);
    const Row* row(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> m_rows;
};

extern template class RulesModel<Detections::EventRule>;
extern template class RulesModel<Detections::CommandRule>;

// The event-based detection rules.
class EventRulesModel : public RulesModel<Detections::EventRule> {
public:
    enum Column : int { events = technique + 1, notes, count };
    using RulesModel::RulesModel;
};

// The command-line rules.
class CommandRulesModel : public RulesModel<Detections::CommandRule> {
public:
    enum Column : int { why = technique + 1, count };
    using RulesModel::RulesModel;
};
