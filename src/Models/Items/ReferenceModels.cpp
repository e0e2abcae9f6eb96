#include "Items/ReferenceModels.h"

#include "Items/ItemText.h"

#include <QStringList>

#include <type_traits>

namespace {

using ItemText::fromUtf8;

const QString kAbsentNumber = QStringLiteral("\u2014");

const std::vector<ESEventType>& catalogue()
{
    return ESCatalog::shared().types;
}

QString numberOrDash(const std::optional<std::int64_t>& value)
{
    return value ? QString::number(static_cast<qlonglong>(*value)) : kAbsentNumber;
}

template <class Rows> const typename Rows::value_type* rowAt(const Rows& rows, int row)
{
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? &rows[static_cast<std::size_t>(row)]
                                                                   : nullptr;
}

// The descriptions and notes keep at least this much of a narrow window;
// they take what the others leave.
constexpr int kLastColumnMinimum = 200;

using TypeRow = EventTypesModel::Row;

// The whole text of a cell that narrow columns elide is its tool tip.
constexpr PlacedColumn<TypeRow, EventTypesModel::Column> kTypeRows[] = {
    {EventTypesModel::name,
        {"Name", 150, 190, std::nullopt, CellStyle::monospaced,
            [](const TypeRow& r) -> QVariant { return fromUtf8(r.type.name); },
            [](const TypeRow& r) -> QVariant { return fromUtf8(r.type.name); }, true}},
    {EventTypesModel::category,
        {"Category", 80, 110, std::nullopt, CellStyle::badge,
            [](const TypeRow& r) -> QVariant { return fromUtf8(rawValue(r.type.category)); }, nullptr, true}},
    {EventTypesModel::notifyNumber,
        {"NOTIFY #", 60, 60, std::nullopt, CellStyle::text,
            [](const TypeRow& r) -> QVariant { return numberOrDash(r.type.notifyNumber); }, nullptr, true}},
    {EventTypesModel::authNumber,
        {"AUTH #", 55, 55, std::nullopt, CellStyle::secondary,
            [](const TypeRow& r) -> QVariant { return numberOrDash(r.type.authNumber); }, nullptr, true}},
    // The view draws a symbol for a determined answer.
    {EventTypesModel::eslogger,
        {"eslogger", 60, 60, std::nullopt, CellStyle::badge,
            [](const TypeRow& r) -> QVariant {
                return r.model.support(r.type) == EventTypesModel::Support::undetermined ? QStringLiteral("?")
                                                                                         : QString();
            },
            nullptr, true}},
    {EventTypesModel::loaded,
        {"Loaded", 60, 60, std::nullopt, CellStyle::secondary,
            [](const TypeRow& r) -> QVariant {
                return ItemText::groupedInteger(r.model.loadedCount(r.type));
            },
            nullptr, true}},
    {EventTypesModel::description,
        {"Description", kLastColumnMinimum, kLastColumnMinimum, std::nullopt, CellStyle::text,
            [](const TypeRow& r) -> QVariant { return fromUtf8(r.type.summary); },
            [](const TypeRow& r) -> QVariant { return fromUtf8(r.type.summary); }, false, 2}},
};
constexpr auto kTypeColumns = placedColumns<kTypeRows>();

// The four columns both rule tables begin with.
template <class Rule> QVariant ruleTitle(const ReferenceQuery::IndexedRow<Rule>& r)
{
    return fromUtf8(r.element->title);
}
template <class Rule> QVariant ruleSeverity(const ReferenceQuery::IndexedRow<Rule>& r)
{
    return fromUtf8(label(r.element->severity));
}
template <class Rule> QVariant ruleTactic(const ReferenceQuery::IndexedRow<Rule>& r)
{
    return fromUtf8(r.element->category);
}
template <class Rule> QVariant ruleTechnique(const ReferenceQuery::IndexedRow<Rule>& r)
{
    if constexpr (std::is_same_v<decltype(r.element->technique), std::string_view>)
        return fromUtf8(r.element->technique);
    else
        return fromUtf8(r.element->technique.value_or(std::string_view()));
}
template <class Rule>
constexpr ItemColumn<ReferenceQuery::IndexedRow<Rule>> kRuleColumns[] = {
    {"Rule", 160, 220, std::nullopt, CellStyle::emphasised, &ruleTitle<Rule>, &ruleTitle<Rule>, true},
    {"Severity", 90, 90, std::nullopt, CellStyle::badge, &ruleSeverity<Rule>, nullptr, true},
    {"Tactic", 100, 130, std::nullopt, CellStyle::secondary, &ruleTactic<Rule>, &ruleTactic<Rule>},
    {"ATT&CK", 70, 70, std::nullopt, CellStyle::code, &ruleTechnique<Rule>, &ruleTechnique<Rule>, true},
};

using EventRow = EventRulesModel::Row;
QVariant eventSources(const EventRow& r)
{
    return fromUtf8(r.element->source);
}
QVariant eventNotes(const EventRow& r)
{
    return fromUtf8(r.element->why);
}
const ItemColumn<EventRow> kEventRuleColumns[] = {
    kRuleColumns<Detections::EventRule>[0],
    kRuleColumns<Detections::EventRule>[1],
    kRuleColumns<Detections::EventRule>[2],
    kRuleColumns<Detections::EventRule>[3],
    { "ES events", 140, 200, std::nullopt, CellStyle::code, &eventSources, &eventSources, false, 2 },
    {
        "Notes", kLastColumnMinimum, kLastColumnMinimum, std::nullopt, CellStyle::text, &eventNotes,
            &eventNotes, false, 3
    },
};
static_assert(std::size(kEventRuleColumns) == EventRulesModel::count, "one row per column");

using CommandRow = CommandRulesModel::Row;
QVariant commandWhy(const CommandRow& r)
{
    return fromUtf8(r.element->why);
}
const ItemColumn<CommandRow> kCommandRuleColumns[] = {
    kRuleColumns<Detections::CommandRule>[0],
    kRuleColumns<Detections::CommandRule>[1],
    kRuleColumns<Detections::CommandRule>[2],
    kRuleColumns<Detections::CommandRule>[3],
    {
        "Why", kLastColumnMinimum, kLastColumnMinimum, std::nullopt, CellStyle::text, &commandWhy,
            &commandWhy, false, 3
    },
};
static_assert(std::size(kCommandRuleColumns) == CommandRulesModel::count, "one row per column");

} // namespace

// ---- EventTypesModel ----

std::span<const ItemColumn<TypeRow>> EventTypesModel::columns()
{
    return kTypeColumns;
}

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
    return parent.isValid() ? 0 : count;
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
    return columnData(columns(), column, Row{*entry, *this}, role);
}

QVariant EventTypesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}

// ---- RulesModelBase ----

QVariant RulesModelBase::sharedRole(Severity level, int id, int column, int role)
{
    if (role == IDRole)
        return id;
    if (role == SeverityRole)
        return column == severity ? QVariant(raw(level)) : QVariant();
    return {};
}

// ---- RulesModel ----

namespace {

// What tells the two rule tables apart.
template <class Rule> struct RuleTable;
template <> struct RuleTable<Detections::EventRule> {
    static constexpr int kColumns = EventRulesModel::count;
    static auto rows(const std::string& search)
    {
        return ReferenceQuery::eventRuleRows(Detections::eventRules(), search);
    }
    static std::span<const ItemColumn<EventRow>> columns() { return kEventRuleColumns; }
};
template <> struct RuleTable<Detections::CommandRule> {
    static constexpr int kColumns = CommandRulesModel::count;
    static auto rows(const std::string& search)
    {
        return ReferenceQuery::commandRuleRows(Detections::commandRules(), search);
    }
    static std::span<const ItemColumn<CommandRow>> columns() { return kCommandRuleColumns; }
};

} // namespace

template <class Rule> std::span<const ItemColumn<typename RulesModel<Rule>::Row>> RulesModel<Rule>::columns()
{
    return RuleTable<Rule>::columns();
}

template <class Rule>
RulesModel<Rule>::RulesModel(QObject* parent)
    : RulesModelBase(parent)
    , m_rows(RuleTable<Rule>::rows({}))
{ }

template <class Rule> void RulesModel<Rule>::setSearch(const QString& search)
{
    auto rows = RuleTable<Rule>::rows(search.toStdString());
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

template <class Rule> const typename RulesModel<Rule>::Row* RulesModel<Rule>::row(int row) const
{
    return rowAt(m_rows, row);
}

template <class Rule> int RulesModel<Rule>::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

template <class Rule> int RulesModel<Rule>::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RuleTable<Rule>::kColumns;
}

template <class Rule> QVariant RulesModel<Rule>::data(const QModelIndex& index, int role) const
{
    const Row* entry = index.isValid() ? row(index.row()) : nullptr;
    if (!entry)
        return {};
    if (role == IDRole || role == SeverityRole)
        return sharedRole(entry->element->severity, entry->id, index.column(), role);
    return columnData(columns(), index.column(), *entry, role);
}

template <class Rule>
QVariant RulesModel<Rule>::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}

template class RulesModel<Detections::EventRule>;
template class RulesModel<Detections::CommandRule>;
