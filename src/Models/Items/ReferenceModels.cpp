#include "Items/ReferenceModels.h"

#include "Items/ItemText.h"

#include <QStringList>

namespace {

using ItemText::fromUtf8;

const QString kAbsentNumber = QStringLiteral("\u2014");

const std::vector<ESEventType>& catalogue()
{
    return ESCatalog::shared().types;
}

QString number(const std::optional<std::int64_t>& value)
{
    return value ? QString::number(static_cast<qlonglong>(*value)) : kAbsentNumber;
}

QVariant header(const QStringList& titles, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles.size())
        return {};
    return titles.at(section);
}

template <class Rows> const typename Rows::value_type* rowAt(const Rows& rows, int row)
{
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? &rows[static_cast<std::size_t>(row)]
                                                                   : nullptr;
}

} // namespace

// ---- EventTypesModel ----

EventTypesModel::EventTypesModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(ReferenceQuery::eventTypeRows(catalogue(), {}))
{ }

void EventTypesModel::setSearch(const QString& search)
{
    auto rows = ReferenceQuery::eventTypeRows(catalogue(), search.toStdString());
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void EventTypesModel::setSupported(const QStringList& names)
{
    QSet<QString> supported(names.cbegin(), names.cend());
    if (supported == m_supported)
        return;
    m_supported = std::move(supported);
    columnChanged(eslogger);
}

EventTypesModel::Support EventTypesModel::support(const ESEventType& type) const
{
    if (m_supported.isEmpty())
        return Support::undetermined;
    return m_supported.contains(fromUtf8(type.name)) ? Support::supported : Support::unsupported;
}

void EventTypesModel::setAnalysis(std::shared_ptr<const StoreAnalysis> analysis)
{
    m_analysis = std::move(analysis);
    columnChanged(loaded);
}

std::int64_t EventTypesModel::loadedCount(const ESEventType& type) const
{
    if (!m_analysis)
        return 0;
    const auto& counts = m_analysis->stats.typeCounts;
    const auto found = counts.find(type.name);
    return found == counts.end() ? 0 : found->second;
}

const ESEventType* EventTypesModel::type(int row) const
{
    const std::uint32_t* position = rowAt(m_rows, row);
    return position ? &catalogue()[*position] : nullptr;
}

void EventTypesModel::columnChanged(int column)
{
    if (!m_rows.empty())
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int EventTypesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EventTypesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant EventTypesModel::data(const QModelIndex& index, int role) const
{
    const ESEventType* entry = index.isValid() ? type(index.row()) : nullptr;
    if (!entry)
        return {};
    const int column = index.column();
    if (role == CategoryRole)
        return column == category ? QVariant(static_cast<int>(entry->category)) : QVariant();
    if (role == SupportRole)
        return column == eslogger ? QVariant(static_cast<int>(support(*entry))) : QVariant();
    // The whole text of a cell that narrow columns elide.
    if (role == Qt::ToolTipRole)
        return column == name || column == description ? data(index, Qt::DisplayRole) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case name:
        return fromUtf8(entry->name);
    case category:
        return fromUtf8(rawValue(entry->category));
    case notifyNumber:
        return number(entry->notifyNumber);
    case authNumber:
        return number(entry->authNumber);
    case eslogger:
        // The view draws a symbol for a determined answer.
        return support(*entry) == Support::undetermined ? QStringLiteral("?") : QString();
    case loaded:
        return ItemText::groupedInteger(loadedCount(*entry));
    case description:
        return fromUtf8(entry->summary);
    default:
        return {};
    }
}

QVariant EventTypesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Category"),
        QStringLiteral("NOTIFY #"), QStringLiteral("AUTH #"), QStringLiteral("eslogger"),
        QStringLiteral("Loaded"), QStringLiteral("Description")};
    return header(titles, section, orientation, role);
}

// ---- RulesModelBase ----

QVariant RulesModelBase::sharedCell(
    std::string_view title, Severity level, std::string_view category, int id, int column, int role)
{
    if (role == IDRole)
        return id;
    if (role == SeverityRole)
        return column == severity ? QVariant(raw(level)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case rule:
        return fromUtf8(title);
    case severity:
        return role == Qt::DisplayRole ? fromUtf8(label(level)) : QVariant();
    case tactic:
        return fromUtf8(category);
    default:
        return {};
    }
}

// ---- EventRulesModel ----

EventRulesModel::EventRulesModel(QObject* parent)
    : RulesModelBase(parent)
    , m_rows(ReferenceQuery::eventRuleRows(Detections::eventRules(), {}))
{ }

void EventRulesModel::setSearch(const QString& search)
{
    auto rows = ReferenceQuery::eventRuleRows(Detections::eventRules(), search.toStdString());
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ReferenceQuery::IndexedRow<Detections::EventRule>* EventRulesModel::row(int row) const
{
    return rowAt(m_rows, row);
}

int EventRulesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EventRulesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant EventRulesModel::data(const QModelIndex& index, int role) const
{
    const auto* entry = index.isValid() ? row(index.row()) : nullptr;
    if (!entry)
        return {};
    const Detections::EventRule& rule = *entry->element;
    // Tool tips: the whole text of a cell that narrow columns elide.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case technique:
            return fromUtf8(rule.technique.value_or(std::string_view()));
        case events:
            return fromUtf8(rule.source);
        case notes:
            return fromUtf8(rule.why);
        default:
            break;
        }
    }
    return sharedCell(rule.title, rule.severity, rule.category, entry->id, index.column(), role);
}

QVariant EventRulesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles
        = {QStringLiteral("Rule"), QStringLiteral("Severity"), QStringLiteral("Tactic"),
            QStringLiteral("ATT&CK"), QStringLiteral("ES events"), QStringLiteral("Notes")};
    return header(titles, section, orientation, role);
}

// ---- CommandRulesModel ----

CommandRulesModel::CommandRulesModel(QObject* parent)
    : RulesModelBase(parent)
    , m_rows(ReferenceQuery::commandRuleRows(Detections::commandRules(), {}))
{ }

void CommandRulesModel::setSearch(const QString& search)
{
    auto rows = ReferenceQuery::commandRuleRows(Detections::commandRules(), search.toStdString());
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ReferenceQuery::IndexedRow<Detections::CommandRule>* CommandRulesModel::row(int row) const
{
    return rowAt(m_rows, row);
}

int CommandRulesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CommandRulesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant CommandRulesModel::data(const QModelIndex& index, int role) const
{
    const auto* entry = index.isValid() ? row(index.row()) : nullptr;
    if (!entry)
        return {};
    const Detections::CommandRule& rule = *entry->element;
    // Tool tips: the whole text of a cell that narrow columns elide.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == technique)
            return fromUtf8(rule.technique);
        if (index.column() == why)
            return fromUtf8(rule.why);
    }
    return sharedCell(rule.title, rule.severity, rule.category, entry->id, index.column(), role);
}

QVariant CommandRulesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles = {QStringLiteral("Rule"), QStringLiteral("Severity"),
        QStringLiteral("Tactic"), QStringLiteral("ATT&CK"), QStringLiteral("Why")};
    return header(titles, section, orientation, role);
}
