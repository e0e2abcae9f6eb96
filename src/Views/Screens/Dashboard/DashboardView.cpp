/*
 * Builds the overview page once and afterwards only refills its widgets from the event store. The
 * constructor creates the widgets, connects the store's signals and then fills the page, so
 * refresh() can use the widget pointers without null checks. Later store signals go through
 * scheduleRefresh(), which folds a burst of them into one refresh() on a later event-loop turn.
 * Clicks travel the other way: a tile, chart bucket or list row becomes an EventFilter, a screen
 * change or a set of event ids collected on a worker, and is handed to the store.
 */
#include "Screens/Dashboard/DashboardView.h"

#include "Analysis/SignerExecs.h"
#include "Charts/ActivityChart.h"
#include "Charts/ActivityChartMath.h"
#include "Components/BarList.h"
#include "Components/Card.h"
#include "Components/StatTile.h"
#include "Components/StatTileRow.h"
#include "Screens/Dashboard/DashboardCards.h"
#include "Screens/Dashboard/DashboardDrillDown.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Palette::Named;
using Palette::Tint;
using Typography::Style;

// Plain text is forced so that characters such as < are shown as typed and not read as markup. The
// font derives from the parent's font, so `parent` must not be null.
QLabel* textLabel(const QString& text, Style style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Typography::font(style, parent->font()));
    return label;
}

// A label in a text style of the palette, kept right across palette changes.
class StyledLabel : public QLabel {
public:
    // Unlike a bare QLabel this needs a parent, since its font is read here. The colour is applied
    // at once, because no palette change need arrive before the label is first shown.
    StyledLabel(Tint tint, Style style, QWidget* parent)
        : QLabel(parent)
        , m_tint(tint)
    {
        setTextFormat(Qt::PlainText);
        setFont(Typography::font(style, parent->font()));
        applyColor();
    }

protected:
    // setPalette() in applyColor() sends a PaletteChange back to this same label. The m_applying
    // flag stops that event from calling applyColor() again, which would otherwise recurse.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_applying)
            applyColor();
    }

private:
    // The tint is resolved against the parent's palette, because the label's own WindowText
    // already holds the colour set by the previous call. Only that role is replaced; the rest of
    // the label's palette is carried over.
    void applyColor()
    {
        m_applying = true;
        QPalette colors = palette();
        colors.setColor(
            QPalette::WindowText, m_tint.resolve(parentWidget() ? parentWidget()->palette() : palette()));
        setPalette(colors);
        m_applying = false;
    }

    // Kept as a tint and not as a finished colour, so it can be resolved again for each new
    // palette.
    Tint m_tint;
    bool m_applying = false;
};

// The row has no parent yet; it gets its owner when the caller passes it to the page's
// addLayout().
QHBoxLayout* cardRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    return row;
}

} // namespace

// The store is kept by reference and must outlive the view. build() has to come first, since
// refresh() writes through pointers that are null until then.
DashboardView::DashboardView(AppServices& services, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
{
    setObjectName(QStringLiteral("dashboard"));
    setNavigationTitle(QStringLiteral("Overview"));
    build();
    // The braced list deduces a single type, so the signals in it must share one signature; a
    // signal with other parameters needs its own connect().
    for (auto signal : {&EventStore::statsChanged, &EventStore::findingsChanged,
             &EventStore::processesChanged, &EventStore::sourcesChanged})
        connect(&m_store, signal, this, &DashboardView::scheduleRefresh);
    // Called directly and not queued, so the page has its content before control returns to
    // whoever created it.
    refresh();
}

// The widget pointers need no delete: the widgets sit in the Qt parent tree below this view and go
// with it.
DashboardView::~DashboardView() = default;

// With three signals in one turn, the first sets the flag and posts the timer, the other two
// return early, and the single refresh() then reads the state left by all three.
void DashboardView::scheduleRefresh()
{
    // Many store signals arrive per rebuild; the page reads the store once.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Passing `this` as the context drops the call if the view is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so that a store signal arriving during the refresh queues
        // another pass and is not swallowed.
        m_refreshQueued = false;
        refresh();
    });
}

// A request for the screen already in force stops here and never reaches the store's setter.
void DashboardView::setScreen(Screen screen)
{
    if (m_store.screen() != screen)
        m_store.setScreen(screen);
}

// Runs once, from the constructor, as a widget can hold only one top-level layout. The sections
// appear on the page in the order they are added here, and their data comes later from refresh().
void DashboardView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboard.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent vertical bar keeps the page width constant while lists grow and shrink. There is
    // no sideways scrolling, so the content has to fit the width of the viewport.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("dashboard.page"));
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(16);
    // The scroll area takes ownership of the page here. The layout is installed beforehand because
    // QScrollArea expects the widget's layout to exist at this call.
    scroll->setWidget(content);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    QLabel* title = textLabel(QStringLiteral("Endpoint Security overview"), Style::largeTitle, content);
    title->setFont(Typography::weighted(title->font(), QFont::Bold));
    title->setObjectName(QStringLiteral("dashboard.title"));
    header->addWidget(title);
    m_spanLine = new StyledLabel(Tint::secondary(), Style::body, content);
    m_spanLine->setObjectName(QStringLiteral("dashboard.span"));
    header->addWidget(m_spanLine);
    page->addLayout(header);

    page->addWidget(buildTiles());

    // Activity.
    auto* activity = new Card(QStringLiteral("Activity"), QStringLiteral("waveform.path.ecg"), content);
    m_chart = new ActivityChart(activity);
    setMainView(m_chart);
    m_chart->setObjectName(QStringLiteral("dashboard.chart"));
    // The chart supplies the bucket's start; its width is read from the stats at the moment of the
    // click, as it is not known while the page is being built.
    m_chart->setOnSelect([this](const TimeBucket& bucket) {
        m_store.showEvents(DashboardDrillDown::bucket(bucket.start, m_store.stats().bucketSize));
    });
    activity->addWidget(m_chart);
    m_chartCaption = new StyledLabel(Tint::tertiary(), Style::caption, activity);
    m_chartCaption->setObjectName(QStringLiteral("dashboard.chart.caption"));
    activity->addWidget(m_chartCaption);
    page->addWidget(activity);

    // Findings and categories.
    auto* findingsRow = cardRow();
    auto* findings = new Card(QStringLiteral("Findings"), QStringLiteral("exclamationmark.shield"), content);
    m_findings = new FindingsCardContent([this] { setScreen(Screen::findings); }, findings);
    findings->addWidget(m_findings);
    auto* categories
        = new Card(QStringLiteral("Event categories"), QStringLiteral("square.stack.3d.up"), content);
    m_categories = new CategoriesCardContent(
        [this](const CountItem& row) { m_store.showEvents(DashboardDrillDown::category(row)); }, categories);
    categories->addWidget(m_categories);
    // Equal stretch factors share the row's width between the two cards, and the top alignment
    // lets a short card keep its own height when its neighbour is taller.
    findingsRow->addWidget(findings, 1, Qt::AlignTop);
    findingsRow->addWidget(categories, 1, Qt::AlignTop);
    page->addLayout(findingsRow);

    // Background items and privacy.
    auto* listsRow = cardRow();
    auto* persistence = new Card(
        QStringLiteral("Background items & profiles"), QStringLiteral("arrow.clockwise.circle"), content);
    m_persistence = new EventMiniList(m_store, QString::fromLatin1(DashboardContent::kPersistenceEmpty),
        &DashboardContent::persistenceCard, persistence);
    m_persistence->setObjectName(QStringLiteral("dashboard.persistence"));
    persistence->addWidget(m_persistence);
    auto* privacy = new Card(QStringLiteral("Privacy (TCC) changes"), QStringLiteral("hand.raised"), content);
    m_privacy = new EventMiniList(m_store, QString::fromLatin1(DashboardContent::kPrivacyEmpty),
        &DashboardContent::privacyCard, privacy);
    m_privacy->setObjectName(QStringLiteral("dashboard.privacy"));
    privacy->addWidget(m_privacy);
    listsRow->addWidget(persistence, 1, Qt::AlignTop);
    listsRow->addWidget(privacy, 1, Qt::AlignTop);
    page->addLayout(listsRow);

    buildTopLists(page);
    // Takes up spare height in a tall window, so the cards stay packed at the top.
    page->addStretch();
}

// Tiles are matched by position: `names`, `actions`, m_tiles and DashboardContent::kAllTiles must
// keep the same order. Index 3, for example, is named "untrusted", opens untrustedExecs() and
// shows whatever kAllTiles[3] describes, so a reordering has to be made in each of them.
QWidget* DashboardView::buildTiles()
{
    // Created without a parent; build() adds the returned row to the page layout, which adopts it.
    auto* tiles = new StatTileRow;
    const std::array<const char*, 6> names
        = {"events", "findings", "executions", "untrusted", "failures", "users"};
    // The empty last entry leaves the "users" tile without a click action.
    const std::array<std::function<void()>, 6> actions = {
        [this] { m_store.showEvents(DashboardDrillDown::allEvents()); },
        [this] { setScreen(Screen::findings); },
        [this] { setScreen(Screen::processes); },
        [this] { m_store.showEvents(DashboardDrillDown::untrustedExecs()); },
        [this] { m_store.showEvents(DashboardDrillDown::failures()); },
        {},
    };
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        // The texts stay blank and the tint provisional until refresh() calls setContent().
        m_tiles[index]
            = new StatTile(QString(), QString(), QString(), QString(), Tint::accent(), actions[index], tiles);
        m_tiles[index]->setObjectName(QStringLiteral("dashboard.tile.") + QLatin1String(names[index]));
        tiles->addTile(m_tiles[index]);
    }
    return tiles;
}

// Adds three rows of two cards each. `page` must already be installed on its widget, because
// parentWidget() supplies the parent for the cards.
QWidget* DashboardView::buildTopLists(QVBoxLayout* page)
{
    QWidget* content = page->parentWidget();
    auto makeCard = [content](const char* title, const char* symbol) {
        return new Card(QString::fromUtf8(title), QString::fromUtf8(symbol), content);
    };
    auto makeList = [this](Card* card, const char* name, Tint tint, bool mono, BarList::OnSelect onSelect) {
        auto* list = new BarList({}, tint, mono, std::move(onSelect), card);
        list->setObjectName(QStringLiteral("dashboard.list.") + QLatin1String(name));
        card->addWidget(list);
        return list;
    };
    // Wraps a drill-down function as a row handler: a click on a row of "Top event types" calls
    // eventType(row) and passes the filter to the store. The inner lambda copies the function
    // pointer, so it stays valid after this method returns.
    auto show = [this](EventFilter (*drill)(const CountItem&)) {
        return [this, drill](const CountItem& row) { m_store.showEvents(drill(row)); };
    };

    auto* first = cardRow();
    Card* types = makeCard("Top event types", "list.number");
    m_topTypes = makeList(types, "topTypes", Tint::accent(), false, show(&DashboardDrillDown::eventType));
    Card* processes = makeCard("Busiest processes", "terminal");
    m_topProcesses = makeList(
        processes, "topProcesses", Tint::of(Named::purple), true, show(&DashboardDrillDown::process));
    first->addWidget(types, 1, Qt::AlignTop);
    first->addWidget(processes, 1, Qt::AlignTop);
    page->addLayout(first);

    auto* second = cardRow();
    Card* signing = makeCard("Code signing of executed images", "checkmark.seal");
    m_signers = makeList(signing, "signers", Tint::of(Named::green), false,
        [this](const CountItem& row) { showSignerRow(row); });
    // The divider, caption and team list share this one widget so that refresh() can hide them
    // together.
    m_teamsBlock = new QWidget(signing);
    m_teamsBlock->setObjectName(QStringLiteral("dashboard.teams"));
    auto* teamsLayout = new QVBoxLayout(m_teamsBlock);
    teamsLayout->setContentsMargins(0, 0, 0, 0);
    teamsLayout->setSpacing(8);
    auto* divider = new QFrame(m_teamsBlock);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,90)"));
    teamsLayout->addWidget(divider);
    auto* teamsCaption = new StyledLabel(Tint::secondary(), Style::caption, m_teamsBlock);
    teamsCaption->setText(QStringLiteral("Developer teams"));
    teamsLayout->addWidget(teamsCaption);
    // Created without makeList(), which would add the list straight to the card and so leave it
    // outside the block that gets hidden.
    m_teams = new BarList(
        {}, Tint::of(Named::teal), true, [this](const CountItem& row) { showTeamRow(row); }, m_teamsBlock);
    m_teams->setObjectName(QStringLiteral("dashboard.list.teams"));
    teamsLayout->addWidget(m_teams);
    signing->addWidget(m_teamsBlock);
    Card* writes = makeCard("Most-written directories", "folder.badge.gearshape");
    m_writeDirs = makeList(
        writes, "writeDirs", Tint::of(Named::blue), true, show(&DashboardDrillDown::writeDirectory));
    second->addWidget(signing, 1, Qt::AlignTop);
    second->addWidget(writes, 1, Qt::AlignTop);
    page->addLayout(second);

    auto* third = cardRow();
    Card* users = makeCard("Users", "person.2");
    m_users = makeList(users, "users", Tint::of(Named::teal), false, show(&DashboardDrillDown::user));
    Card* remotes = makeCard("Remote addresses", "globe");
    m_remotes = makeList(
        remotes, "remotes", Tint::of(Named::orange), true, show(&DashboardDrillDown::remoteAddress));
    third->addWidget(users, 1, Qt::AlignTop);
    third->addWidget(remotes, 1, Qt::AlignTop);
    page->addLayout(third);
    return content;
}

// Takes one of two routes. A key that names no signer kind becomes an ordinary filter; a known
// kind is resolved to exact event ids on a worker. The kind is copied into the collector, which
// does not depend on `row` after this call returns.
void DashboardView::showSignerRow(const CountItem& row)
{
    const auto kind = DashboardDrillDown::signerOfKey(row.key);
    if (!kind) {
        m_store.showEvents(DashboardDrillDown::signerExecs(row));
        return;
    }
    // Exactly the execs of this signer kind.
    showCollected(
        [kind = *kind](std::span<const ESEvent* const> events) { return execIDsBySigner(events, kind); },
        QString::fromStdString(row.label));
}

// The team key is copied into the collector, since `row` is only borrowed for the duration of the
// click.
void DashboardView::showTeamRow(const CountItem& row)
{
    // The event search does not look at a new image's team, so the row lists
    // exactly the execs it counts, by id.
    showCollected(
        [team = row.key](std::span<const ESEvent* const> events) { return execIDsByTeam(events, team); },
        QString::fromStdString(DashboardDrillDown::teamLabel(row)));
}

// `collect` runs off the GUI thread, so it must own what it captures and touch neither widgets nor
// the store; it works only on the span it is given. The event list is taken at the click, before
// the job starts. An empty result is still passed to showEvents() with its label.
void DashboardView::showCollected(
    std::function<std::vector<EventID>(std::span<const ESEvent* const>)> collect, const QString& label)
{
    // Collected on a worker from the published list (which the job holds); a
    // newer click or a destroyed screen drops the result.
    m_drillDown.start(
        [events = m_store.events(), collect = std::move(collect)] { return collect(events->span()); },
        [this, label](std::vector<EventID> ids) { m_store.showEvents(ids, label); });
}

// Overwrites the widgets with the store's current state and compares nothing with the previous
// pass, so it may be called at whatever moment on the GUI thread once build() has run.
void DashboardView::refresh()
{
    const CaptureStats& stats = m_store.stats();
    setNavigationSubtitle(DashboardContent::subtitle(m_store.sources()));
    // Without a span the line is both emptied and hidden; a hidden widget takes no room in the
    // layout.
    const auto span = DashboardContent::spanLine(stats);
    m_spanLine->setText(span.value_or(QString()));
    m_spanLine->setVisible(span.has_value());

    // Gathered once, so the six tiles are computed from the same inputs. Sources and processes
    // enter only as counts.
    const DashboardContent::TileInputs inputs{
        stats, m_store.findings(), m_store.sources().size(), m_store.processes().size()};
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        // Position decides which content a tile gets, and it has to agree with the click actions
        // set in buildTiles().
        const auto tile = DashboardContent::tile(DashboardContent::kAllTiles[index], inputs);
        m_tiles[index]->setContent(tile.title, tile.value, tile.detail, tile.symbol, tile.tint);
    }

    // The hovered bucket stays: it is a start time, shown again when the new
    // timeline has a bucket there.
    m_chart->setTimeline(stats.timeline, stats.bucketSize);
    // Uses the same bucket size as the timeline just set, so the caption and the bars agree.
    m_chartCaption->setText(ActivityChartMath::captionText(stats.bucketSize));

    m_findings->setFindings(m_store.findings());
    m_categories->setItems(stats.categories);
    m_persistence->setIDs(stats.persistenceEventIDs);
    m_privacy->setIDs(stats.privacyEventIDs);

    m_topTypes->setItems(stats.topTypes);
    m_topProcesses->setItems(stats.topProcesses);
    m_signers->setItems(stats.signers);
    m_teams->setItems(stats.topTeams);
    // With no teams the whole block goes, divider and caption included. The other lists stay
    // visible even when they are empty.
    m_teamsBlock->setVisible(!stats.topTeams.empty());
    m_writeDirs->setItems(stats.topWriteDirs);
    m_users->setItems(stats.topUsers);
    m_remotes->setItems(stats.remoteAddresses);
}
