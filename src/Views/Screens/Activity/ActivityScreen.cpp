/*
 * Runs the shared life of an activity screen: an input change starts a pass, a worker filters and
 * sorts the store's events, and the GUI thread installs the result. Inputs arrive through
 * recompute, typing by way of a debounce timer, and start packs them with the subclass's job.
 * apply then updates table, cards, count and empty state together, while passFailed changes the
 * count text alone. m_updating spans the time from input to result, and m_cardsStale remembers
 * that the cards still owe a pass to the latest events.
 */
#include "Screens/Activity/ActivityScreen.h"

#include "Components/BarList.h"
#include "Components/Card.h"
#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/EventContextMenu.h"
#include "Components/EventTable.h"
#include "Components/ScreenParts.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Typography.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kCardsMaxHeight = 250;
constexpr int kCardSpacing = 16;
constexpr int kPadding = 12;

} // namespace

// The model reads its columns from m_content, since the parameter has already been moved from. No
// pass starts here: makeJob is pure virtual until the subclass is constructed, so the subclass
// calls recompute once its controls exist.
ActivityScreen::ActivityScreen(AppServices& services, Content content, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
    , m_processSelection(services.processSelection())
    , m_content(std::move(content))
    , m_model(m_content.columns)
{
    setObjectName(m_content.name);
    setNavigationTitle(m_content.title);
    m_model.setUserResolver(m_store.users());
    m_model.setTimeFormatter(&DisplayFormat::abbreviatedDayStandardTime);

    m_search = addSearchField(m_content.searchPrompt);
    m_search->setObjectName(m_content.name + QStringLiteral(".search"));
    // Single shot, and restarted by each edit, so a burst of typing leads to one pass after the
    // last change.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(EventStore::kFilterDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &ActivityScreen::recompute);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // Set while the timer is still waiting, so isUpdating() already reports that the shown
        // rows lag behind the search text.
        m_updating = true;
        m_debounce.start();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildCards());
    column->addWidget(ScreenParts::divider(this));
    // Creates m_controls and m_count, which addPicker and addToggle rely on when the subclass
    // constructor runs.
    column->addWidget(buildControlBar());
    column->addWidget(ScreenParts::divider(this));
    column->addWidget(buildTable(), 1);

    connect(&m_store, &EventStore::eventsChanged, this, [this] {
        // Marked before recompute, which reads the flag to decide whether this pass computes the
        // cards.
        m_cardsStale = true;
        recompute();
    });
}

ActivityScreen::~ActivityScreen() = default;

QWidget* ActivityScreen::buildCards()
{
    auto* row = new QWidget(this);
    row->setObjectName(m_content.name + QStringLiteral(".cards"));
    row->setMaximumHeight(kCardsMaxHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kCardSpacing);
    for (std::size_t i = 0; i < m_cardLists.size(); ++i) {
        const CardLook& look = m_content.cards[i];
        auto* card = new Card(look.title, look.symbol, row);
        card->setObjectName(m_content.name + QStringLiteral(".card%1").arg(i));
        BarList::OnSelect onSelect;
        // Without a handler the list gets an empty function, so cardRowSelected is reached from
        // clickable cards only. The index is captured by value because the loop variable is gone
        // by the time of a click.
        if (look.clickable)
            onSelect = [this, i](const CountItem& item) { cardRowSelected(i, item); };
        m_cardLists[i]
            = new BarList({}, Palette::Tint::of(look.tint), look.monospaced, std::move(onSelect), card);
        m_cardLists[i]->setObjectName(m_content.name + QStringLiteral(".card%1.list").arg(i));
        card->addWidget(m_cardLists[i]);
        card->contentLayout()->addStretch(1);
        layout->addWidget(card, 1);
    }
    return row;
}

QWidget* ActivityScreen::buildControlBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(m_content.name + QStringLiteral(".controls"));
    m_controls = new QHBoxLayout(bar);
    m_controls->setContentsMargins(kPadding, 6, kPadding, 6);
    m_controls->setSpacing(16);
    // The stretch and the count label stay the last two items of the bar; addControl computes its
    // insert position from that.
    m_controls->addStretch(1);
    m_count = new QLabel(bar);
    m_count->setObjectName(m_content.name + QStringLiteral(".count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(Typography::font(Typography::Style::callout, font()));
    Palette::useSecondaryText(m_count);
    m_controls->addWidget(m_count);
    return bar;
}

void ActivityScreen::addControl(QWidget* widget)
{
    // Before the stretch that pushes the count to the end.
    m_controls->insertWidget(m_controls->count() - 2, widget);
}

QComboBox* ActivityScreen::addPicker(
    const QString& title, const QStringList& titles, int width, const QString& name)
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new QLabel(title, holder);
    label->setTextFormat(Qt::PlainText);
    auto* picker = new QComboBox(holder);
    picker->setObjectName(name);
    picker->addItems(titles);
    picker->setFixedWidth(width);
    picker->setAccessibleName(title);
    label->setBuddy(picker);
    row->addWidget(label);
    row->addWidget(picker);
    addControl(holder);
    // Connected after addItems, because filling an empty combo box changes its current index.
    // Connected earlier, it would call recompute from the subclass constructor before the caller
    // had stored the returned picker.
    connect(picker, &QComboBox::currentIndexChanged, this, &ActivityScreen::recompute);
    return picker;
}

QCheckBox* ActivityScreen::addToggle(const QString& text, bool checked, const QString& name)
{
    auto* toggle = new QCheckBox(ActionText::of(text), this);
    toggle->setObjectName(name);
    toggle->setChecked(checked);
    addControl(toggle);
    // Connected after setChecked for the same reason as in addPicker: an initially checked box
    // must not start a pass while the screen is being built.
    connect(toggle, &QCheckBox::toggled, this, &ActivityScreen::recompute);
    return toggle;
}

const UserResolver& ActivityScreen::users() const
{
    return m_store.users();
}

QWidget* ActivityScreen::buildTable()
{
    m_table = new EventTableView(this);
    setMainView(m_table);
    m_table->setObjectName(m_content.name + QStringLiteral(".table"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setEventModel(&m_model);
    // Columns fit again for other captures only, never for a filter or a sort.
    connect(&m_store, &EventStore::sourcesChanged, ColumnFitter::of(*m_table), &ColumnFitter::startAfresh);

    m_overlay = new ContentUnavailable(
        m_content.emptySymbol, m_content.emptyTitle, m_content.emptyDescription, m_table->viewport());
    m_overlay->setObjectName(m_content.name + QStringLiteral(".empty"));
    m_overlay->setProperty("layoutChecks.overlay", true);
    // The overlay lies over the viewport, so without this it would swallow clicks and wheel events
    // meant for the table.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScreenParts::coverWith(m_table->viewport(), m_overlay);
    // Hidden until a pass reports zero rows; otherwise the empty message would show before the
    // first result is known.
    m_overlay->hide();

    // The rows were replaced or reordered: the selected event keeps its
    // selection wherever it went; an event that left the table clears it.
    m_selection = std::make_unique<KeepSelection<EventID>>(*m_table,
        KeepSelection<EventID>::Hooks{[this](const QModelIndex& index) {
                                          // Remembers the selection by event id, as row numbers
                                          // change with each sort or filter.
                                          const ESEvent* event = m_model.event(index.row());
                                          return event ? std::optional(event->id) : std::nullopt;
                                      },
            [this](const EventID& id) {
                // The way back goes from id to event to row. Either step can fail, for an event
                // gone from the store or one filtered out, and the invalid index then says there
                // is nothing to select.
                const ESEvent* event = m_store.event(id);
                const std::optional<int> row = event ? m_model.rowOf(*event) : std::nullopt;
                return row ? m_model.index(*row, 0) : QModelIndex();
            },
            {}},
        KeepSelection<EventID>::WhenHidden::forget);
    connect(&m_model, &EventTableModel::rowsRebuilt, this, [this] { m_selection->restore(true); });
    connect(m_table, &QTableView::activated, this, &ActivityScreen::drillDown);
    EventContextMenu::attach(*m_table, m_model, m_store, m_processSelection, this);
    return m_table;
}

QString ActivityScreen::searchText() const
{
    return m_search->text();
}

void ActivityScreen::setSearchText(const QString& text)
{
    // A changed text also starts the debounce timer through textChanged; recompute stops it again,
    // so one click gives one pass. An unchanged text emits no signal, and the explicit call still
    // runs the pass.
    m_search->setText(text);
    recompute();
}

void ActivityScreen::recompute()
{
    // This pass already reads the current search text, so a pending timer would merely repeat it.
    m_debounce.stop();
    // Cards are skipped only if they follow the events alone and are up to date. With that
    // setting, typing gives false and a store change gives true; without it the result is true
    // every time.
    start(!m_cardsFollowEventsOnly || m_cardsStale);
}

void ActivityScreen::start(bool withCards)
{
    m_updating = true;
    // Runs on a worker, which spreads the pass over the shared worker pool:
    // reads only the list it holds, the resolver (thread-safe) and the
    // inputs the job copied.
    m_pass.start(
        [job = makeJob(withCards), events = m_store.events(), order = m_model.sortOrder(),
            users = &m_store.users(),
            workers = m_workers](const CancelToken& cancel) -> std::optional<Applied> {
            // A store without a list gives an empty span, so the pass still runs and ends in zero
            // rows and the empty state.
            const std::span<const ESEvent* const> all
                = events ? events->span() : std::span<const ESEvent* const>();
            std::optional<Pass> pass = job(all, cancel.flag());
            if (!pass)
                return std::nullopt;
            // The rows are plain pointers to the store's events; the new list carries the source
            // list's snapshots along with them.
            auto list = std::make_shared<EventList>();
            list->events = std::move(pass->rows);
            if (events)
                list->snapshots = events->snapshots;
            // Sorting happens here on the worker, in the order copied when the pass started, so
            // the GUI thread has only to install the result. Cancellation can strike in this step
            // too and drops the whole pass, cards included.
            std::optional<EventTableModel::Presorted> sorted
                = EventTableModel::presort(list, order, *users, cancel.flag(), workers);
            if (!sorted)
                return std::nullopt;
            return Applied{std::move(list), std::move(*sorted), std::move(pass->cards)};
        },
        [this](Applied pass) { apply(std::move(pass)); });
}

void ActivityScreen::apply(Applied pass)
{
    m_updating = false;
    const std::size_t count = pass.list ? pass.list->size() : 0;
    m_model.setPresorted(std::move(pass.sorted));
    // No cards means they were not computed, not that they are empty, so the lists keep their
    // items.
    if (pass.cards) {
        for (std::size_t i = 0; i < m_cardLists.size(); ++i)
            m_cardLists[i]->setItems(std::move((*pass.cards)[i]));
        // Cleared only once cards have arrived. If a newer pass cancels one that was computing
        // them, the flag is still set and the newer pass computes them instead.
        m_cardsStale = false;
    }
    // From the pass's list: a model that must sort again (its order changed
    // during the pass) still shows the old rows for a moment.
    m_count->setText(DisplayFormat::integer(static_cast<std::int64_t>(count)) + QStringLiteral(" events"));
    m_overlay->setVisible(count == 0);
    emit updated();
}

void ActivityScreen::passFailed(const JobFailure& failure)
{
    // The table and the cards keep what they showed; the count says why
    // they did not change.
    m_updating = false;
    // m_cardsStale is left as it was, so cards that a failed pass owed are computed by the next
    // one.
    m_count->setText(failure.sentence(QStringLiteral("list the events")));
    emit updated();
}

void ActivityScreen::drillDown(const QModelIndex& index)
{
    const ESEvent* event = index.isValid() ? m_model.event(index.row()) : nullptr;
    if (!event)
        return;
    // Nothing runs after this call: it may replace this screen.
    m_store.showEvents({event->id}, m_content.drillDownLabel);
}
