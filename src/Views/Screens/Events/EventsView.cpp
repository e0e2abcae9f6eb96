/*
 * Builds the events screen and keeps it in step with the event store and the table model. The
 * constructor builds the widgets, connectModels wires the signals, and the sync and update methods
 * then run once so the screen opens on the store's present state. From there data flows from store
 * and model signals into the table, footer, overlay and inspector, while the search text and the
 * user's row flow back through setFilter and setSelectedEventID. Because a written value comes
 * back as a signal, the write paths compare first. Requests to bring the selected row on screen
 * share m_centerPending, which the deferred step in revealCurrentLater consumes.
 */
#include "Screens/Events/EventsView.h"

#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/EventContextMenu.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Components/FilterBar.h"
#include "Components/InspectorSplit.h"
#include "Components/ScreenParts.h"
#include "Components/Spinner.h"
#include "ES/ESCatalog.h"
#include "Services/AppServices.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr InspectorSplit::Widths kEventsInspector{340, 420, 640};

} // namespace

EventsView::EventsView(AppServices& services, QWidget* parent)
    : ScreenView(parent)
    , m_services(services)
    , m_store(services.store())
    , m_processSelection(services.processSelection())
{
    setObjectName(QStringLiteral("events"));
    setNavigationTitle(QStringLiteral("Events"));

    QLineEdit* search = addSearchField(QStringLiteral("Path, command, signing ID, user, pid\u2026"));
    search->setObjectName(QStringLiteral("events.search"));
    search->setText(QString::fromStdString(m_store.filter().text));
    // textEdited fires for the user's typing but not for setText, so the text written by the
    // filterChanged handler below does not come back here as another setFilter.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A copy of the whole filter with just the text replaced, so whatever other criteria it
        // holds survive a keystroke.
        EventFilter filter = m_store.filter();
        filter.text = text.toStdString();
        m_store.setFilter(std::move(filter));
    });
    // The field itself is the context object: the connection ends with it, so the captured pointer
    // is not used after the field is gone.
    connect(&m_store, &EventStore::filterChanged, search, [this, search] {
        const QString text = QString::fromStdString(m_store.filter().text);
        // Equal text is left alone. Each keystroke returns here through setFilter, and setText
        // would move the cursor to the end and drop the undo history while the user edits the
        // middle of a word.
        if (search->text() != text)
            search->setText(text);
    });

    m_inspectorButton = new QToolButton;
    m_inspectorButton->setObjectName(QStringLiteral("events.inspectorButton"));
    m_inspectorButton->setText(QStringLiteral("Inspector"));
    m_inspectorButton->setIcon(Symbols::icon(QStringLiteral("sidebar.right"), Palette::text(palette())));
    m_inspectorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_inspectorButton->setToolTip(QStringLiteral("Show or hide the event inspector"));
    m_inspectorButton->setCheckable(true);
    // Set before toggled is connected, so the button starts in agreement with a column that has
    // not been hidden and no signal is needed.
    m_inspectorButton->setChecked(true);
    addToolbarWidget(m_inspectorButton);

    // The two builders set m_table and m_inspectorColumn, which the splitter, the toggle
    // connection and connectModels use below, so they have to run first.
    QWidget* main = buildMain();
    m_splitter = new InspectorSplit(main, buildInspectorColumn(), kEventsInspector, this);
    m_splitter->setObjectName(QStringLiteral("events.splitter"));
    // The table must already have its ColumnFitter here: the result of the lookup is dereferenced
    // at once.
    m_splitter->splitBeside(*ColumnFitter::of(*m_table));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    connect(m_inspectorButton, &QToolButton::toggled, m_inspectorColumn, &QWidget::setVisible);

    // connectModels goes first: it creates m_selection, which syncSelectionFromStore dereferences,
    // and hands the model the list whose row count the footer and the overlay read.
    connectModels();
    syncSelectionFromStore();
    updateInspector();
    updateFooter();
    updateOverlay();
}

EventsView::~EventsView() = default;

// The table follows the store's list, selection and filter state; the
// user's row, menu and key go back to the store.
void EventsView::connectModels()
{
    // The hooks turn a row into an id, an id into a row, pass the user's choice on to the store,
    // and bring a row into view. The third reads m_selection, which is assigned only after
    // make_unique returns, so it must not run during construction.
    m_selection = std::make_unique<KeepSelection<EventID>>(*m_table,
        KeepSelection<EventID>::Hooks{[this](const QModelIndex& index) {
                                          const ESEvent* event = m_model.event(index.row());
                                          return event ? std::optional(event->id) : std::nullopt;
                                      },
            [this](EventID id) {
                // The lookup can fail at two points: the store no longer has the event, or it has
                // it but the model lists no row for it. Both give an invalid index.
                const ESEvent* event = m_store.event(id);
                const std::optional<int> row = event ? m_model.rowOf(*event) : std::nullopt;
                return row ? m_model.index(*row, 0) : QModelIndex();
            },
            [this] {
                const std::optional<EventID> id = m_selection->id();
                // Written only when it differs, so a selection that came from the store is not
                // sent back to it. An emptied table selection is not written either, and the store
                // keeps its id.
                if (id && m_store.selectedEventID() != id)
                    m_store.setSelectedEventID(*id);
            },
            // A row chosen elsewhere (a drill-down, the screenshot run, a
            // new list) is brought to the middle; the user's own move is
            // already on screen.
            [this](const QModelIndex& index) {
                // Scrolled at once and again on the next turn of the event loop, because the row
                // positions may still change when a layout is pending.
                m_table->scrollTo(index, QAbstractItemView::PositionAtCenter);
                m_centerPending = true;
                revealCurrentLater();
            }},
        // The selected row, not the current one: the table's focus alone (a
        // click on a header, the window's activation) makes a row current
        // without the user choosing it.
        KeepSelection<EventID>::WhenHidden::keep, KeepSelection<EventID>::Follows::selection);
    // The resolver and the formatter are set before the list, so the first rows can already use
    // them.
    m_model.setUserResolver(m_store.users());
    m_model.setTimeFormatter(DisplayFormat::abbreviatedDayPreciseTimeFormatter());
    m_model.setList(m_store.filtered());
    connect(&m_store, &EventStore::filteredChanged, this, [this] { m_model.setList(m_store.filtered()); });
    // Columns fit again for other captures only, never for a filter or a sort.
    connect(&m_store, &EventStore::sourcesChanged, ColumnFitter::of(*m_table), &ColumnFitter::startAfresh);
    // The footer's total is the size of the store's event list, and the inspected event may have
    // come or gone with the change.
    connect(&m_store, &EventStore::eventsChanged, this, [this] {
        updateFooter();
        updateInspector();
    });
    connect(&m_store, &EventStore::isFilteringChanged, this, [this] {
        updateFooter();
        updateOverlay();
    });
    // A row chosen by the user also arrives here after the store has taken it. Selecting the same
    // id again ends the round trip, since the hook above writes nothing for an equal id.
    connect(&m_store, &EventStore::selectedEventIDChanged, this, [this] {
        syncSelectionFromStore();
        updateInspector();
        updateFooter();
    });
    connect(&m_model, &EventTableModel::isSortingChanged, this, &EventsView::updateFooter);
    connect(&m_model, &EventTableModel::rowsRebuilt, this, [this] {
        // The selection is restored by id first, because the current index read next has to be the
        // selected event's place in the new order.
        syncSelectionFromStore();
        // A sort or a filter moves the selected row: brought back on screen when it left it.
        const QModelIndex row = m_table->selectionModel()->currentIndex();
        // A row that is partly visible stays put. In a viewport 600 high, a 24 high row at 590
        // still intersects it and is left alone, while one at 900 is centred.
        if (row.isValid() && !m_table->viewport()->rect().intersects(m_table->visualRect(row))) {
            m_centerPending = true;
            revealCurrentLater();
        }
        updateFooter();
        updateOverlay();
    });
    EventContextMenu::attach(*m_table, m_model, m_store, m_processSelection, this);
}

// Stacks the filter bar, the table and the footer from top to bottom. The stretch of 1 goes to the
// table's cell alone, so spare height ends up there and the bar and footer keep their own.
QWidget* EventsView::buildMain()
{
    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("events.main"));
    main->setMinimumWidth(480);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filterBar = new FilterBar(m_store, main);
    column->addWidget(m_filterBar);
    column->addWidget(ScreenParts::divider(main));

    auto* stack = new QWidget(main);
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    m_table = new EventTableView(stack);
    setMainView(m_table);
    m_table->setObjectName(QStringLiteral("events.table"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setEventModel(&m_model);
    grid->addWidget(m_table, 0, 0);
    // Shares grid cell 0,0 with the table. It is created after the table under the same parent, so
    // it lies on top.
    m_overlay = new ContentUnavailable(QStringLiteral("line.3.horizontal.decrease.circle"),
        QStringLiteral("No matching events"), QStringLiteral("Adjust or clear the filters."), stack);
    m_overlay->setObjectName(QStringLiteral("events.overlay"));
    m_overlay->setProperty("layoutChecks.overlay", true);
    // The overlay covers part of the table, so clicks and wheel turns are let through to it.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
    column->addWidget(stack, 1);

    column->addWidget(ScreenParts::divider(main));
    column->addWidget(buildFooter());
    return main;
}

// Creates the spinner and the two labels with empty texts; updateFooter fills them. The stretch
// between the labels pushes the identity to the far end.
QWidget* EventsView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("events.footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_spinner = new Spinner(14, footer);
    m_spinner->setObjectName(QStringLiteral("events.footer.spinner"));
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_count = ScreenParts::plainText(QString(), footer);
    m_count->setObjectName(QStringLiteral("events.footer.count"));
    m_count->setFont(Typography::font(Typography::Style::callout));
    Palette::useSecondaryText(m_count);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_identity = ScreenParts::plainText(QString(), footer);
    m_identity->setObjectName(QStringLiteral("events.footer.identity"));
    m_identity->setFont(Typography::monospaced(Typography::Style::caption));
    Palette::useTertiaryText(m_identity);
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_identity, 0, Qt::AlignVCenter);
    return footer;
}

// A single EventInspector is made here and reused for each selection: updateInspector gives it
// another event or switches to the empty page.
QWidget* EventsView::buildInspectorColumn()
{
    m_inspectorColumn = new QWidget(this);
    m_inspectorColumn->setObjectName(QStringLiteral("events.inspectorColumn"));
    auto* column = new QVBoxLayout(m_inspectorColumn);
    column->setContentsMargins(0, 0, 0, 0);
    auto* none = new ContentUnavailable(QStringLiteral("sidebar.right"), QStringLiteral("No selection"),
        QStringLiteral("Select an event to see its process, signing identity and every JSON field."));
    none->setObjectName(QStringLiteral("events.noSelection"));
    m_inspectorPages = new InspectorPane(none, m_inspectorColumn);
    m_inspector = new EventInspector(m_services.store(), m_services.processSelection());
    m_inspector->setObjectName(QStringLiteral("events.inspector"));
    m_inspectorPages->setDetail(m_inspector);
    column->addWidget(m_inspectorPages);
    return m_inspectorColumn;
}

// The selection can change while the screen is hidden and its sizes are not final, so each show
// asks for the row to be centred again.
void EventsView::showEvent(QShowEvent* event)
{
    ScreenView::showEvent(event);
    m_centerPending = true;
    revealCurrentLater();
}

// Several requests in one turn queue several timers; the first to run clears the flag and the
// others do nothing. With this as the context, a timer that outlives the view does not fire.
void EventsView::revealCurrentLater()
{
    // Once the layout has its sizes, a selected row out of sight is brought
    // to the middle.
    QTimer::singleShot(0, this, [this] {
        const QModelIndex row = m_table->selectionModel()->currentIndex();
        if (m_centerPending && row.isValid() && m_table->selectionModel()->isRowSelected(row.row()))
            m_table->scrollTo(row, QAbstractItemView::PositionAtCenter);
        // Cleared even when there was no selected row to scroll to, so an old request cannot move
        // the table later.
        m_centerPending = false;
    });
}

void EventsView::syncSelectionFromStore()
{
    // A hidden or missing selection: no row shows it, the store keeps it.
    m_selection->select(m_store.selectedEventID(), false);
}

// No selected id and an id without an event both leave the pointer null and lead to the empty
// page.
void EventsView::updateInspector()
{
    std::shared_ptr<const ESEvent> event;
    if (const auto id = m_store.selectedEventID())
        event = m_store.sharedEvent(*id); // shared, not copied: an event may hold megabytes of strings
    if (event) {
        // The event is set before the page is switched, so the detail page does not come up with
        // the previous one.
        m_inspector->setEvent(std::move(event));
        m_inspectorPages->showDetail();
    } else {
        m_inspectorPages->showEmpty();
    }
}

// Shows listed rows against all stored events, such as "12 of 340 events", and appends the model's
// reason when a sort failed. The identity is cleared when the selected id is missing or no longer
// resolves.
void EventsView::updateFooter()
{
    m_spinner->setVisible(m_store.isFiltering() || m_model.isSorting());
    QString count = DisplayFormat::integer(m_model.rowCount()) + QStringLiteral(" of ")
        + DisplayFormat::integer(static_cast<std::int64_t>(m_store.events()->size()))
        + QStringLiteral(" events");
    if (!m_model.sortFailure().isEmpty())
        count += QStringLiteral(" \u00b7 ") + m_model.sortFailure();
    m_count->setText(count);
    const ESEvent* event = nullptr;
    if (const auto id = m_store.selectedEventID())
        event = m_store.event(*id);
    if (!event) {
        m_identity->clear();
        return;
    }
    // Id 42 with sequence number 1007, version 8 and 512 raw bytes reads "#42 · seq 1007 · message
    // v8 · 512 bytes".
    m_identity->setText(QStringLiteral("#%1 \u00b7 seq %2 \u00b7 message v%3 \u00b7 %4 bytes")
                            .arg(QString::number(raw(event->id)), QString::number(event->globalSeqNum),
                                QString::number(event->version), QString::number(event->raw.view().size())));
}

// No rows while a filter is still running is not yet a result, so the overlay waits;
// isFilteringChanged brings control back here when the run ends.
void EventsView::updateOverlay()
{
    m_overlay->setVisible(m_model.rowCount() == 0 && !m_store.isFiltering());
}
