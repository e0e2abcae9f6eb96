/*
 * Shows four reference sections behind a tab bar: event types, event rules, command rules and code
 * signing. A tab's enum value, its index in the bar and its page in the stack are one and the same
 * number, and setTab() keeps bar and stack in step through it. One search text goes to every
 * section, whichever is shown. Only the event types change with outside data: store statistics
 * bring a new analysis, and a listing made on a worker brings the names eslogger supports.
 */
#include "Screens/Reference/ReferenceView.h"

#include "Components/Badges.h"
#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Components/ItemColumns.h"
#include "Components/RowFit.h"
#include "Components/ScreenParts.h"
#include "Live/ESSystemStatus.h"
#include "Screens/Reference/ReferenceSigning.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace {

using Typography::Style;

constexpr int kTabBarMaximumWidth = 560;
constexpr int kTabBarPadding = 10;
// Rows are few (at most 106) and fixed; each takes the height its wrapped
// texts need (RowFit). The columns fit the width (ColumnFitter), the last
// one never below its least width. No selection and no sorting.
template <class Row> void setUpReferenceTable(QTableView& table, std::span<const ItemColumn<Row>> described)
{
    std::vector<ColumnSpan> columns = columnSpans(described);
    table.setSelectionMode(QAbstractItemView::NoSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setTabKeyNavigation(false);
    table.setAlternatingRowColors(true);
    table.setShowGrid(false);
    table.setWordWrap(true);
    table.setFrameShape(QFrame::NoFrame);
    table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = table.verticalHeader();
    rows->hide();
    // The least height is one line of text plus 10, so a font 16 high gives 26. It is also the
    // default size below, and rows with wrapped text grow from there.
    rows->setMinimumSectionSize(QFontMetrics(table.font()).height() + 10);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rows->minimumSectionSize());
    QHeaderView* header = table.horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column is left out because it stretches. Writing column + 1 < size() also handles
    // an empty list: size() - 1 would wrap round to a huge unsigned number.
    for (std::size_t column = 0; column + 1 < columns.size(); ++column) {
        // A column whose least and ideal widths are equal has no room to vary, so the user cannot
        // drag it; the others can be resized.
        const bool fixed = columns[column].minimum == columns[column].ideal;
        header->setSectionResizeMode(int(column), fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    header->setStretchLastSection(true);
    // Moves the spans away, so whatever reads columns has to come before this line.
    new ColumnFitter(table, std::move(columns));
    // Callers set their badge delegates after this function returns, and a later
    // setItemDelegateForColumn() replaces an earlier one, so theirs win in their columns.
    setCellDelegates(table, described);
}

// Serves both rule tables, which share SeverityRole through their base. A raw number that
// severityFromRaw() does not recognise gives no badge.
BadgeDelegate* severityDelegate(QTableView* table)
{
    return new BadgeDelegate(
        [](const QModelIndex& index) -> std::optional<BadgeStyle> {
            const auto severity = severityFromRaw(index.data(RulesModelBase::SeverityRole).toInt());
            return severity ? std::optional(BadgeStyle::severity(*severity)) : std::nullopt;
        },
        table);
}

// "?" while the listing has not answered, else a green check or a grey minus.
std::optional<BadgeStyle> supportBadge(const QModelIndex& index)
{
    const QVariant value = index.data(EventTypesModel::SupportRole);
    // No value means no badge at all, which differs from undetermined: that one is a valid value
    // and shows the question mark.
    if (!value.isValid())
        return std::nullopt;
    BadgeStyle badge;
    badge.style = Style::body;
    // Each state sets either a text or a symbol, plus its tint. A new Support value needs its own
    // case here.
    switch (static_cast<EventTypesModel::Support>(value.toInt())) {
    case EventTypesModel::Support::undetermined:
        badge.text = QStringLiteral("?");
        badge.tint = Palette::Tint::text();
        break;
    case EventTypesModel::Support::supported:
        badge.symbol = QStringLiteral("checkmark");
        badge.tint = Palette::Tint::of(Palette::Named::green);
        break;
    case EventTypesModel::Support::unsupported:
        badge.symbol = QStringLiteral("minus");
        badge.tint = Palette::Tint::secondary();
        break;
    }
    return badge;
}

} // namespace

std::optional<ReferenceView::Tab> ReferenceView::tabFromRaw(const QString& title)
{
    return ReferenceQuery::tabFromRaw(title.toStdString());
}

ReferenceView::ReferenceView(AppServices& services, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
{
    setObjectName(QStringLiteral("reference"));
    setNavigationTitle(QStringLiteral("Reference"));
    m_eventTypes.setAnalysis(m_store.analysis());
    build();
    // Statistics change whenever captures are opened, imported or removed.
    connect(
        &m_store, &EventStore::statsChanged, this, [this] { m_eventTypes.setAnalysis(m_store.analysis()); });
    // Asked for once per screen, after the tables are built. A change of statistics refreshes the
    // analysis but does not start the listing again.
    listSupportedTypes(services.live().esloggerPath());
}

ReferenceView::~ReferenceView() = default;

void ReferenceView::build()
{
    QLineEdit* search = addSearchField(QStringLiteral("Search reference"));
    search->setObjectName(QStringLiteral("reference.search"));
    connect(search, &QLineEdit::textChanged, this, &ReferenceView::applySearch);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTabBar());
    column->addWidget(ScreenParts::divider(this));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("reference.pages"));
    // The pages must be added in the order of ReferenceQuery::kAllTabs, because setTab() uses the
    // tab's number as the page index. A section inserted in only one of the two places would show
    // the wrong page.
    m_pages->addWidget(buildEventTypes());
    m_pages->addWidget(buildEventRules());
    m_pages->addWidget(buildCommandRules());
    m_pages->addWidget(buildSigning());
    column->addWidget(m_pages, 1);
    // Runs when both the bar and all pages exist, and brings them to the starting tab together.
    setTab(m_tab);
}

QWidget* ReferenceView::mainView() const
{
    // The pointer is null until build() has made the stack, and so is the answer.
    return m_pages ? m_pages->currentWidget() : nullptr;
}

QWidget* ReferenceView::buildTabBar()
{
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(kTabBarPadding, kTabBarPadding, kTabBarPadding, kTabBarPadding);
    m_tabBar = new QTabBar(strip);
    m_tabBar->setObjectName(QStringLiteral("reference.section"));
    m_tabBar->setAccessibleName(QStringLiteral("Section"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setFocusPolicy(Qt::StrongFocus);
    // The length is passed along with the data, so a title need not end in a zero byte.
    for (Tab tab : ReferenceQuery::kAllTabs)
        m_tabBar->addTab(QString::fromUtf8(ReferenceQuery::rawValue(tab).data(),
            static_cast<qsizetype>(ReferenceQuery::rawValue(tab).size())));
    m_tabBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tabBar->setMaximumWidth(kTabBarMaximumWidth);
    // Connected after the tabs are added. The first addTab() makes that tab current and emits
    // currentChanged, and setTab() would then use m_pages, which build() creates only later.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // The bar reports -1 when it has no current tab. The sign is tested before the cast, which
        // would turn -1 into a huge index.
        if (index >= 0 && static_cast<std::size_t>(index) < ReferenceQuery::kAllTabs.size())
            setTab(ReferenceQuery::kAllTabs[static_cast<std::size_t>(index)]);
    });
    row->addStretch(1);
    // Shares the width 1:4:1, which centres the bar. With 600 to share the bar gets about 400 and
    // each side 100; with 1200 its share of 800 is cut to 560 and each side gets about 320.
    row->addWidget(m_tabBar, 4);
    row->addStretch(1);
    return strip;
}

QTableView* ReferenceView::buildEventTypes()
{
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("reference.eventTypes"));
    table->setModel(&m_eventTypes);
    setUpReferenceTable(*table, EventTypesModel::columns());
    using C = EventTypesModel::Column;
    table->setItemDelegateForColumn(C::category,
        new BadgeDelegate(
            [](const QModelIndex& index) -> std::optional<BadgeStyle> {
                const QVariant category = index.data(EventTypesModel::CategoryRole);
                if (!category.isValid())
                    return std::nullopt;
                return BadgeStyle::category(static_cast<ESCategory>(category.toInt()));
            },
            table));
    table->setItemDelegateForColumn(C::eslogger, new BadgeDelegate(supportBadge, table));
    // Names the column whose wrapped text decides the row height. A column that may wrap but is
    // not listed here would not make its row grow.
    RowFit::fitRowHeights(*table, {C::description});
    return table;
}

QTableView* ReferenceView::buildEventRules()
{
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("reference.eventRules"));
    table->setModel(&m_eventRules);
    setUpReferenceTable(*table, EventRulesModel::columns());
    using C = EventRulesModel;
    table->setItemDelegateForColumn(C::severity, severityDelegate(table));
    RowFit::fitRowHeights(*table, {C::events, C::notes});
    return table;
}

QTableView* ReferenceView::buildCommandRules()
{
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("reference.commandRules"));
    table->setModel(&m_commandRules);
    setUpReferenceTable(*table, CommandRulesModel::columns());
    using C = CommandRulesModel;
    table->setItemDelegateForColumn(C::severity, severityDelegate(table));
    RowFit::fitRowHeights(*table, {C::why});
    return table;
}

QWidget* ReferenceView::buildSigning()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("reference.signingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so the descriptions wrap instead of running off the
    // side. The horizontal bar can be switched off below because of this.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_signing = new ReferenceSigningPage(scroll);
    scroll->setWidget(m_signing);
    return scroll;
}

void ReferenceView::setTab(Tab tab)
{
    m_tab = tab;
    const int index = static_cast<int>(tab);
    // Changing the bar emits currentChanged, which calls setTab() again with the same tab. That
    // inner call finds the index already equal, so it stops there; the outer one then sets the
    // same page once more, which changes nothing.
    if (m_tabBar->currentIndex() != index)
        m_tabBar->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
}

void ReferenceView::applySearch()
{
    // One search for every section, so a tab shows it the moment it is chosen;
    // the tables are small enough that filtering all four costs nothing.
    const QString search = searchField()->text();
    m_eventTypes.setSearch(search);
    m_eventRules.setSearch(search);
    m_commandRules.setSearch(search);
    m_signing->setSearch(search);
}

// The worker's lambda copies the path, since the work can run after this call has returned and the
// caller's string is gone. The second lambda receives the names and is the one that touches the
// model.
void ReferenceView::listSupportedTypes(const QString& eslogger)
{
    // eslogger runs on a worker, never on the GUI thread; the answer is
    // dropped with this screen if it is gone first.
    m_listing.start([eslogger] { return ESSystemStatus::supportedEventTypes(eslogger); },
        [this](const QStringList& names) {
            m_eventTypes.setSupported(names);
            // Set after the model has its names, and for an empty list as well: it says that an
            // answer came, not what was in it.
            m_listingDone = true;
        });
}
