/*
 * Lists the store's findings in a table, narrowed by a minimum severity and a search text, with
 * the selected one open in a pane beside it. The picker, the search field, a header click and the
 * store's findingsChanged lead to requery, which gives the model a fresh query; the model answers
 * with updated, and applyRows then refreshes the chips, the count, the overlay and the pane. Rows
 * come from the model, but the pane and the row menu look findings up in the store by id.
 * showRelated and showAround hand over to the store, which may replace this screen, so neither
 * uses the view afterwards.
 */
#include "Screens/Findings/FindingsView.h"

#include "Components/Badges.h"
#include "Components/ChipButton.h"
#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/FilterChip.h"
#include "Components/InspectorSplit.h"
#include "Components/ItemColumns.h"
#include "Components/ScreenParts.h"
#include "Screens/Findings/FindingDetail.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace {

namespace FQ = FindingsQuery;
using Typography::Style;

constexpr InspectorSplit::Widths kFindingsInspector{300, 380, 520};

// The rule, its tactic, the user and the process get room first; the technique is never cut.
std::vector<ColumnSpan> findingSpans()
{
    return columnSpans(FindingsModel::columns(),
        {{FindingsModel::rule, ColumnFill::text}, {FindingsModel::tactic, ColumnFill::text},
            {FindingsModel::technique, ColumnFill::whole}, {FindingsModel::user, ColumnFill::text},
            {FindingsModel::process, ColumnFill::text}});
}

const QString kNoFindings = QStringLiteral("None of the detection rules matched these events.");
const QString kLowerMinimum = QStringLiteral("Lower the minimum severity to see more.");

} // namespace

FindingsView::FindingsView(AppServices& services, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
{
    setObjectName(QStringLiteral("findings"));
    setNavigationTitle(QStringLiteral("Findings"));
    build();
    // Connected before the first requery, so its answer is received even if it comes within the
    // call.
    connect(&m_model, &FindingsModel::updated, this, &FindingsView::applyRows);
    connect(&m_store, &EventStore::findingsChanged, this, &FindingsView::requery);
    // The pane resolves its evidence through the store's events.
    connect(&m_store, &EventStore::eventsChanged, this, &FindingsView::updatePane);
    requery();
    updatePane();
}

FindingsView::~FindingsView() = default;

void FindingsView::build()
{
    QLineEdit* search = addSearchField(QStringLiteral("Rule, tactic, technique\u2026"));
    // textChanged rather than textEdited: chipClicked sets the text from code, and that has to
    // start a query too.
    connect(search, &QLineEdit::textChanged, this, &FindingsView::requery);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(ScreenParts::divider(main));
    m_table = new QTableView(main);
    setMainView(m_table);
    // Needs m_table, and creates the ColumnFitter that ColumnFitter::of looks up for the splitter
    // below, so it belongs between the two.
    buildTable();
    column->addWidget(m_table, 1);

    auto* noSelection
        = new ContentUnavailable(QStringLiteral("exclamationmark.shield"), QStringLiteral("Select a finding"),
            QStringLiteral("Double-click a finding to jump to the events behind it."));
    noSelection->setObjectName(QStringLiteral("findings.noSelection"));
    m_inspector = new InspectorPane(noSelection);
    m_inspector->setObjectName(QStringLiteral("findings.inspector"));

    auto* splitter = new InspectorSplit(main, m_inspector, kFindingsInspector, this);
    splitter->setObjectName(QStringLiteral("findings.splitter"));
    splitter->splitBeside(*ColumnFitter::of(*m_table));
    outer->addWidget(splitter);
}

QWidget* FindingsView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("findings.header"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto* picker = new QWidget(header);
    picker->setFixedWidth(220);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(6);
    auto* pickerLabel = new QLabel(QStringLiteral("Minimum severity"), picker);
    pickerLabel->setTextFormat(Qt::PlainText);
    m_minimumPicker = new QComboBox(picker);
    m_minimumPicker->setObjectName(QStringLiteral("findings.minimum"));
    for (Severity severity : kAllSeverities)
        m_minimumPicker->addItem(DisplayFormat::fromUtf8(label(severity)), raw(severity));
    // The raw severity serves as the combo box index, here and in the handler below. This holds as
    // long as kAllSeverities lists the severities in raw order starting at 0. Set before the
    // signal is connected, so it starts no query.
    m_minimumPicker->setCurrentIndex(raw(m_minimum));
    pickerLabel->setBuddy(m_minimumPicker);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(m_minimumPicker, 1);
    connect(m_minimumPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index that is not a severity falls back to low.
        m_minimum = severityFromRaw(index).value_or(Severity::low);
        requery();
    });
    row->addWidget(picker);

    auto* chips = new QScrollArea(header);
    chips->setObjectName(QStringLiteral("findings.chips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setWidgetResizable(true);
    chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chips->viewport()->setAutoFillBackground(false);
    m_chipStrip = new QWidget(chips);
    m_chipStrip->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(m_chipStrip);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    // This stretch stays the last item of the row for good: rebuildChips inserts in front of it
    // and never takes it out. It keeps the chips together at the start of the strip.
    m_chipRow->addStretch(1);
    chips->setWidget(m_chipStrip);
    scrollChipsSideways(*chips);
    // A throwaway chip supplies the height, so the strip is equally tall with and without chips
    // and the header does not jump when they change.
    chips->setFixedHeight(ChipButton(QStringLiteral("X")).sizeHint().height() + 4);
    row->addWidget(chips, 1);

    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("findings.count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(Typography::font(Style::callout, header->font()));
    Palette::useSecondaryText(m_count);
    row->addWidget(m_count);
    return header;
}

void FindingsView::buildTable()
{
    m_table->setObjectName(QStringLiteral("findings.table"));
    // setModel gives the view a new selection model, so it comes before the selection handling set
    // up further down.
    m_table->setModel(&m_model);
    ScreenParts::setUpRowTable(*m_table);
    QHeaderView* header = m_table->horizontalHeader();
    header->setObjectName(QStringLiteral("findings.header.columns"));
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // This places the arrow; the order of the rows comes from m_order, which requery passes to the
    // model.
    header->setSortIndicator(FindingsModel::time, Qt::AscendingOrder);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Columns fit again for other captures only, never for a filter or a sort.
    connect(&m_store, &EventStore::sourcesChanged, new ColumnFitter(*m_table, findingSpans()),
        &ColumnFitter::startAfresh);
    connect(header, &QHeaderView::sectionClicked, this, &FindingsView::sortBy);

    m_table->setItemDelegateForColumn(FindingsModel::severity,
        new BadgeDelegate(
            [](const QModelIndex& index) {
                // The role carries the raw number, which is checked on the way back: a value
                // outside the known severities yields no badge style.
                const auto severity = severityFromRaw(index.data(FindingsModel::SeverityRole).toInt());
                return severity ? std::optional(BadgeStyle::severity(*severity)) : std::nullopt;
            },
            m_table));
    setCellDelegates(*m_table, FindingsModel::columns());
    elideTextsInTheMiddle(*m_table, findingSpans());

    // A rebuild keeps the selected finding by id; one that the filters hide
    // stays in the pane.
    m_selection = std::make_unique<KeepSelection<Uuid>>(*m_table,
        KeepSelection<Uuid>::Hooks{[this](const QModelIndex& index) {
                                       const Finding* finding = m_model.finding(index.row());
                                       return finding ? std::optional(finding->id) : std::nullopt;
                                   },
            [this](const Uuid& id) {
                // A negative row means the model does not list the id, and the invalid index says
                // that no row can show it.
                const int row = m_model.rowOf(id);
                return row >= 0 ? m_model.index(row, 0) : QModelIndex();
            },
            [this] { updatePane(); }});
    // activated covers the Enter key as well as the platform's activating click, so the keyboard
    // reaches the events too.
    connect(m_table, &QTableView::activated, this,
        [this](const QModelIndex& index) { showRelated(index.row()); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports this position in viewport coordinates, so it fits indexAt as it is
        // and is mapped to the screen through the viewport. A click below the last row gives an
        // invalid index and no menu.
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid())
            return;
        // Selected before the menu opens, so the pane shows the finding that the menu acts on.
        m_table->selectRow(index.row());
        if (QMenu* menu = rowMenu(index.row(), m_table))
            menu->popup(m_table->viewport()->mapToGlobal(at));
    });

    m_overlay = new ContentUnavailable(
        QStringLiteral("checkmark.shield"), QStringLiteral("No findings"), kNoFindings, m_table->viewport());
    m_overlay->setObjectName(QStringLiteral("findings.empty"));
    m_overlay->setProperty("layoutChecks.overlay", true);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay is a child of the viewport, so it covers the rows and leaves the column header
    // visible.
    ScreenParts::coverWith(m_table->viewport(), m_overlay);
    // Hidden until applyRows has a result to judge; otherwise the screen would claim there are no
    // findings before the first answer.
    m_overlay->hide();
}

// Builds the whole query anew from the picker, the search field and the sort order, so callers
// need not say what changed. Nothing reads the rows here: applyRows does that once the model
// reports updated.
void FindingsView::requery()
{
    FindingsModel::Query query;
    query.minimum = m_minimum;
    query.search = searchField()->text().toStdString();
    query.order = m_order;
    m_model.setQuery(m_store.analysis(), std::move(query));
}

void FindingsView::applyRows()
{
    if (m_model.isUpdating())
        return; // a newer query follows
    rebuildChips();
    m_count->setText(QString::number(m_model.rowCount()) + QStringLiteral(" of ")
        + QString::number(m_model.totalCount()) + QStringLiteral(" findings"));
    updateOverlay();
    // Laid out now rather than on the next turn, so no frame shows the new texts squeezed.
    m_count->parentWidget()->layout()->activate();
    // The findings may have changed together with the rows, so the pane is looked up again in the
    // store.
    updatePane();
}

void FindingsView::rebuildChips()
{
    // Stops at one item, the trailing stretch. takeAt hands over the layout item, and deleting
    // that does not delete its widget, so both are deleted.
    while (m_chipRow->count() > 1) {
        QLayoutItem* item = m_chipRow->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QString search = searchField()->text();
    int at = 0;
    for (const FQ::CategoryCount& entry : m_model.categories()) {
        const QString category = DisplayFormat::fromUtf8(entry.category);
        auto* chip = new ChipButton(category + QLatin1Char(' ') + QString::number(entry.count), m_chipStrip);
        chip->setObjectName(QStringLiteral("findings.chip"));
        chip->setProperty("category", category);
        // A chip counts as active only when the search text is exactly its category; a longer or
        // partial text marks none.
        chip->setProperty("active", search == category);
        connect(chip, &ChipButton::clicked, this, [this, category] { chipClicked(category); });
        // Keeps the model's order in front of the stretch: three categories land at 0, 1 and 2,
        // and the stretch moves to 3.
        m_chipRow->insertWidget(at++, chip);
    }
}

// A chip works as a switch on the search text: with "Persistence" in the field, clicking that chip
// empties it, and clicking another puts that category there. The change of text starts the query,
// and rebuildChips then marks the active chip afresh.
void FindingsView::chipClicked(const QString& category)
{
    QLineEdit* search = searchField();
    search->setText(search->text() == category ? QString() : category);
}

void FindingsView::updateOverlay()
{
    const bool empty = m_model.rowCount() == 0;
    // The total tells the two empty cases apart: 0 of 0 means that no rule matched, while 0 of 17
    // means that findings exist but are not listed.
    m_overlay->setDescription(m_model.totalCount() == 0 ? kNoFindings : kLowerMinimum);
    m_overlay->setVisible(empty);
}

// The click itself moves no rows. The helper gets m_order and whether the column can be sorted,
// and only when it returns true does a query with m_order go to the model.
void FindingsView::sortBy(int column)
{
    if (ScreenParts::sortByHeaderClick(*m_table->horizontalHeader(), m_order, column,
            isSortableColumn(FindingsModel::columns(), column)))
        requery();
}

// Returns a pointer into the store's own list, or null when the id is gone. Use it at once and do
// not keep it across a change of the findings; updatePane copies the finding into the pane.
const Finding* FindingsView::findingByID(const Uuid& id) const
{
    // All of the store's findings, not only the listed ones: a finding that a
    // filter hides stays in the pane.
    for (const Finding& finding : m_store.findings()) {
        if (finding.id == id)
            return &finding;
    }
    return nullptr;
}

// Makes a new pane each time, because FindingDetail resolves its evidence only while it is built.
// Null is passed when nothing is selected or the store no longer has the finding.
void FindingsView::updatePane()
{
    const std::optional<Uuid> id = selection();
    const Finding* finding = id ? findingByID(*id) : nullptr;
    m_inspector->setDetail(finding ? new FindingDetail(m_store, *finding) : nullptr);
}

// Goes from the row to its id and from there to the store's finding. Returns null when either step
// fails, which the caller checks; otherwise the menu deletes itself when it closes.
QMenu* FindingsView::rowMenu(int row, QWidget* parent)
{
    const Finding* listed = m_model.finding(row);
    const Finding* finding = listed ? findingByID(listed->id) : nullptr;
    if (!finding)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("findings.menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Show Related Events"), this, [this, row] { showRelated(row); });
    const auto resolves = [this](EventID id) { return m_store.event(id) != nullptr; };
    // Offered only when an anchor resolves to an event, since showAround needs that event's time
    // to build its filter.
    if (FQ::resolvedAnchor(*finding, resolves))
        menu->addAction(
            QStringLiteral("Show \u00b15 Minutes Around"), this, [this, row] { showAround(row); });
    return menu;
}

void FindingsView::showRelated(int row)
{
    const Finding* finding = m_model.finding(row);
    if (!finding)
        return;
    // Copied first: the model's finding, and the pointer to it, may not last through the change
    // that the store call sets off.
    const std::vector<EventID> ids = finding->eventIDs;
    m_store.showEvents(ids, DisplayFormat::fromUtf8(finding->rule)); // last: may replace this screen
}

void FindingsView::showAround(int row)
{
    const Finding* finding = m_model.finding(row);
    // Finding, anchor id and event depend on one another, and a missing link at any step ends in
    // the return below without touching the store.
    const std::optional<EventID> anchor = finding ? FQ::anchorID(*finding) : std::nullopt;
    const ESEvent* event = anchor ? m_store.event(*anchor) : nullptr;
    if (!event)
        return;
    // Only locals from here on: the store call may replace this screen.
    EventStore& store = m_store;
    const EventID anchorID = *anchor;
    // The filter is complete before the call begins, so finding and event are not read again after
    // it; either may be gone by then.
    store.showEvents(FQ::aroundFilter(*finding, event->time));
    // Selected after the new filter is in place, so the anchor ends up as the selected event among
    // its neighbours.
    store.setSelectedEventID(anchorID);
}
