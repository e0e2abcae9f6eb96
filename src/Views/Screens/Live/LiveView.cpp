/*
 * Builds the live capture screen and keeps it in step with the monitor, which owns the capture,
 * the buffer and the pause. Buttons pass requests to the monitor; its signals lead to update
 * methods that read the current values afresh, so they can run in any number and also serve the
 * first fill. A changed filter or pause refilters the whole buffer in rebuildRows, while new
 * events go through bufferChanged, which works on from the rows already there. The selection is an
 * event id and not a row, and updateInspector looks that id up in the buffer on show.
 */
#include "Screens/Live/LiveView.h"

#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Components/FlowLayout.h"
#include "Components/InspectorSplit.h"
#include "Components/ScreenParts.h"
#include "Components/Spinner.h"
#include "ES/UserResolver.h"
#include "Live/ESSystemStatus.h"
#include "Screens/Events/EventPicker.h"
#include "Screens/Live/LiveParts.h"
#include "Services/Actions.h"
#include "Services/AppServices.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Kind = LiveMonitor::State::Kind;

// The table wants its columns' floors and at least kTableWanted points: the
// inspector, then the findings, yield to it down to their least widths. It
// holds less (it then scrolls sideways) where the window has no more, so
// the panes never raise the window's minimum size.
constexpr int kTableWanted = 500;
// The hard minimum of the table, far below the width it wants: with the findings' 260 the events
// page can shrink to 460 plus the splitter's handle.
constexpr int kTableLeast = 200;
constexpr int kFindingsLeast = 260;
constexpr int kFindingsIdeal = 320;
constexpr int kInspectorLeast = EventInspector::kMinimumWidth;
constexpr int kInspectorIdeal = 400;
constexpr int kInspectorMost = 560;

// A statistic: the value in semibold callout with monospaced digits, then
// its label in caption size and the secondary colour, 3 apart on one baseline.
// A running figure with its caption. The figure keeps room for `widest`, so the
// bar does not shift, nor a figure outgrow its place for a frame, as it counts up.
QWidget* statistic(
    QLabel*& value, const QString& label, const QString& name, const QString& widest, QWidget* parent)
{
    // Hands the value label back through the reference, so the caller can set its text later; the
    // returned box owns it.
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    value = ScreenParts::plainText(QString(), box);
    value->setObjectName(name + QStringLiteral(".value"));
    // The default font's digits are of one width.
    value->setFont(Typography::weighted(Typography::font(Typography::Style::callout), QFont::DemiBold));
    // Room for "8,888,888" holds every count up to 9,999,999 without moving the bar, since the
    // digits are equally wide. A longer figure still widens the label.
    value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(widest));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value, 0, Qt::AlignBaseline);
    // The byte figure comes with its own unit and passes no label.
    if (!label.isEmpty()) {
        auto* caption = ScreenParts::plainText(label, box);
        caption->setFont(Typography::font(Typography::Style::caption));
        Palette::useSecondaryText(caption);
        row->addWidget(caption, 0, Qt::AlignBaseline);
    }
    return box;
}

// Controls that stay together on a line while they fit, and wrap when not.
QWidget* flowGroup(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy = box->sizePolicy();
    // Tells the surrounding layout to ask for the height at a given width; without it a group that
    // wraps to two lines could be given the height of one.
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

// Unlike flowGroup, the row does not wrap, which keeps a spinner beside its text and the three
// statistics together. Callers add their widgets through layout().
QWidget* group(QWidget* parent, int spacing)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return box;
}

void openAccessSettings()
{
    // Without a handler for the scheme nothing opens; nothing is pretended.
    QDesktopServices::openUrl(QUrl(LiveView::fullDiskAccessSettingsURL()));
}

} // namespace

// An empty probe is replaced by the system check, so m_probe can be called without a test. The
// panes are built before anything that uses their members: the splitters need m_table, and the
// monitor's slots touch nearly every widget.
LiveView::LiveView(AppServices& services, AccessProbe probe, QWidget* parent)
    : ScreenView(parent)
    , m_services(services)
    , m_live(services.live())
    , m_store(services.store())
    , m_probe(probe ? std::move(probe) : AccessProbe([] { return ESSystemStatus::hasFullDiskAccess(); }))
{
    setObjectName(QStringLiteral("live"));
    setNavigationTitle(QStringLiteral("Live Monitor"));
    m_model.setUserResolver(m_store.users());

    QLineEdit* search = addSearchField(QStringLiteral("Filter live events\u2026"));
    // Each edit refilters the whole buffer, because a shorter search can bring back rows that the
    // current ones no longer hold.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        rebuildRows();
    });

    // The control bar and the banner span the window: an opening inspector
    // never rearranges them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildControlBar());
    layout->addWidget(buildBanner());
    layout->addWidget(buildUnreadableBanner());
    layout->addWidget(ScreenParts::divider(this));

    // The order of the pages matters: updateBody picks the placeholder as 0 and the split as 1.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("live.body"));
    m_placeholder = new LivePlaceholder(m_body);
    // A stack is as wide as its widest page: the hidden intro must not widen
    // the events' page (and narrow the sidebar) when the inspector opens.
    m_placeholder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(m_placeholder, &LivePlaceholder::openSettingsClicked, this, &openAccessSettings);
    // Changing the screen is the last thing the handler does, as it may take this view away.
    connect(m_placeholder, &LivePlaceholder::openSetupClicked, this,
        [this] { m_store.setScreen(Screen::setup); });
    m_body->addWidget(m_placeholder);
    m_split = new QSplitter(Qt::Horizontal, m_body);
    m_split->setObjectName(QStringLiteral("live.split"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(buildTablePane());
    m_split->addWidget(buildFindingsPane());
    // Extra width goes to the table; the findings keep theirs when the window grows.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    // Nothing besides the findings shares this splitter with the table, hence the 0. The outer
    // split passes the findings' least width and the handle in that place.
    splitBesideTable(*m_split, *ColumnFitter::of(*m_table), kFindingsLeast, kFindingsIdeal, 0, kTableWanted);
    m_body->addWidget(m_split);

    // The inspector column shows only while an event is selected.
    m_outer = new InspectorSplit(
        m_body, buildInspectorColumn(), {kInspectorLeast, kInspectorIdeal, kInspectorMost}, this);
    m_outer->setObjectName(QStringLiteral("live.outer"));
    // Beside the table's floors and the findings' least width.
    splitBesideTable(*m_outer, *ColumnFitter::of(*m_table), kInspectorLeast, kInspectorIdeal,
        kFindingsLeast + m_split->handleWidth(), kTableWanted);
    layout->addWidget(m_outer, 1);

    // The monitor may have been capturing before this screen was made, and its signals tell of
    // later changes, so each part is also filled once by hand. Colours come before the content,
    // after all the widgets they apply to exist.
    connectMonitor();
    applyLook();
    rebuildRows();
    updateFindings();
    updateAnalysisError();
    updateControls();
    updateStatistics();
    updateBody();
    updateInspector();
}

LiveView::~LiveView() = default;

QString LiveView::fullDiskAccessSettingsURL()
{
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}

// An unknown access compares unequal to false and shows nothing, so no warning flashes up before
// the probe answers. With access denied, idle and failed show the banner; starting and running do
// not, as the monitor's own state then tells how the attempt goes.
bool LiveView::showsBanner(std::optional<bool> fullDiskAccess, LiveMonitor::State::Kind state)
{
    return fullDiskAccess == false && (state == Kind::idle || state == Kind::failed);
}

// While paused this is the snapshot, though events keep arriving in events(). The result is not
// null even before the first event, so callers use it without a test.
LiveEventsPtr LiveView::visibleBuffer(const LiveMonitor& live)
{
    LiveEventsPtr visible = live.pausedSnapshot() ? live.pausedSnapshot() : live.events();
    return visible ? visible : std::make_shared<const LiveEvents>();
}

QWidget* LiveView::buildControlBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("live.controlBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* flow = new FlowLayout(bar, 12, 8);
    flow->setContentsMargins(12, 8, 12, 8);
    flow->setTrailingLast(true);

    QWidget* leading = flowGroup(bar);
    QLayout* row = leading->layout();
    m_start = new QPushButton(QStringLiteral("Start Capture"), leading);
    m_start->setObjectName(QStringLiteral("live.start"));
    m_start->setDefault(false);
    m_start->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &LiveView::startCapture);
    row->addWidget(m_start);

    // Takes the Start button's place while a start is under way; updateControls shows one or the
    // other.
    m_starting = group(leading, 6);
    m_starting->setObjectName(QStringLiteral("live.starting"));
    m_starting->layout()->addWidget(new Spinner(14, m_starting));
    QLabel* startingText = ScreenParts::plainText(QStringLiteral("Starting eslogger\u2026"), m_starting);
    Palette::useSecondaryText(startingText);
    m_starting->layout()->addWidget(startingText);
    row->addWidget(m_starting);

    m_stop = new QPushButton(QStringLiteral("Stop"), leading);
    m_stop->setObjectName(QStringLiteral("live.stop"));
    connect(m_stop, &QPushButton::clicked, this, &LiveView::stopCapture);
    row->addWidget(m_stop);
    m_pause = new QPushButton(QStringLiteral("Pause view"), leading);
    m_pause->setObjectName(QStringLiteral("live.pause"));
    m_pause->setCheckable(true);
    // The button asks and the monitor decides: updateControls sets the button again from the
    // monitor's own pause value.
    connect(m_pause, &QPushButton::toggled, this, [this](bool on) { m_live.setPaused(on); });
    row->addWidget(m_pause);

    // Made without a title, since updateControls writes the number of selected types into it.
    m_types = new QPushButton(leading);
    m_types->setObjectName(QStringLiteral("live.eventTypes"));
    m_types->setToolTip(QStringLiteral("Event types are applied when capture starts"));
    connect(m_types, &QPushButton::clicked, this, &LiveView::openPicker);
    row->addWidget(m_types);

    m_hide = new QCheckBox(QStringLiteral("Hide Apple platform processes"), leading);
    m_hide->setObjectName(QStringLiteral("live.hidePlatform"));
    // Hidden events stay in the buffer, so unticking the box brings them back, and the analysis of
    // a capture includes them.
    connect(m_hide, &QCheckBox::toggled, this, [this](bool on) {
        m_hidePlatform = on;
        rebuildRows();
    });
    row->addWidget(m_hide);
    flow->addWidget(leading);

    QWidget* trailing = flowGroup(bar);
    QLayout* right = trailing->layout();
    m_statistics = group(trailing, 14);
    m_statistics->setObjectName(QStringLiteral("live.statistics"));
    m_statistics->layout()->addWidget(statistic(m_total, QStringLiteral("events"),
        QStringLiteral("live.stat.events"), QStringLiteral("8,888,888"), m_statistics));
    m_statistics->layout()->addWidget(statistic(m_rate, QStringLiteral("/ sec"),
        QStringLiteral("live.stat.rate"), QStringLiteral("88,888"), m_statistics));
    m_statistics->layout()->addWidget(statistic(
        m_bytes, QString(), QStringLiteral("live.stat.bytes"), QStringLiteral("888.8 MB"), m_statistics));
    right->addWidget(m_statistics);
    m_clear = new QPushButton(QStringLiteral("Clear"), trailing);
    m_clear->setObjectName(QStringLiteral("live.clear"));
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_live.clear(); });
    right->addWidget(m_clear);
    m_analyse = new QPushButton(QStringLiteral("Analyse Capture"), trailing);
    m_analyse->setObjectName(QStringLiteral("live.analyse"));
    m_analyse->setToolTip(QStringLiteral("Add the captured events to the analysis views as a new source"));
    // Takes the monitor's buffer and not the visible one: events that arrived during a pause are
    // included, and neither the search nor the platform toggle leaves any out.
    connect(m_analyse, &QPushButton::clicked, this,
        [this] { Actions::analyseLiveBuffer(m_store, m_live.events()); });
    right->addWidget(m_analyse);
    flow->addWidget(trailing);
    return bar;
}

QWidget* LiveView::buildBanner()
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("live.banner"));
    // Needed for the orange tint: applyLook sets it as the Window colour, which is painted only
    // when the widget fills its own background.
    m_banner->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_bannerSymbol = new QLabel(m_banner);
    m_bannerSymbol->setObjectName(QStringLiteral("live.banner.symbol"));
    row->addWidget(m_bannerSymbol);
    QLabel* text = ScreenParts::plainText(
        QStringLiteral("Quessabrin doesn't have Full Disk Access, so eslogger will be refused."), m_banner);
    text->setFont(Typography::font(Typography::Style::callout));
    row->addWidget(text);
    // The row is captured as a pointer, so each call appends its button in the order of the calls,
    // ahead of the closing stretch.
    auto link = [this, row](const QString& title, const QString& name) {
        auto* button = new QPushButton(ActionText::of(title), m_banner);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(Typography::font(Typography::Style::callout));
        Palette::useLinkText(button);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
        row->addWidget(button);
        return button;
    };
    connect(link(QStringLiteral("Open Settings"), QStringLiteral("live.banner.settings")),
        &QPushButton::clicked, this, &openAccessSettings);
    connect(link(QStringLiteral("Details"), QStringLiteral("live.banner.details")), &QPushButton::clicked,
        this, [this] { m_store.setScreen(Screen::setup); });
    row->addStretch(1);
    // Starts hidden because access is unknown until the probe has answered; updateControls shows
    // it from then on.
    m_banner->hide();
    return m_banner;
}

// What the stream held that is not eslogger JSON, while the table shows or
// the capture has ended; a running capture with nothing read says it in the
// placeholder instead.
QWidget* LiveView::buildUnreadableBanner()
{
    m_unreadable = new QWidget(this);
    m_unreadable->setObjectName(QStringLiteral("live.unreadable"));
    m_unreadable->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_unreadable);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_unreadableSymbol = new QLabel(m_unreadable);
    // Keeps the symbol beside the first line when the text wraps to several.
    row->addWidget(m_unreadableSymbol, 0, Qt::AlignTop);
    m_unreadableText = ScreenParts::plainText(QString(), m_unreadable);
    m_unreadableText->setObjectName(QStringLiteral("live.unreadable.text"));
    m_unreadableText->setFont(Typography::font(Typography::Style::callout));
    m_unreadableText->setWordWrap(true);
    row->addWidget(m_unreadableText, 1);
    m_unreadable->hide();
    return m_unreadable;
}

QWidget* LiveView::buildTablePane()
{
    m_table = new EventTableView(this);
    setMainView(m_table);
    m_table->setObjectName(QStringLiteral("live.table"));
    m_table->setMinimumWidth(kTableLeast);
    m_table->setRowModel(&m_model, LiveEventModel::columns(), false);
    m_table->setContextMenuPolicy(Qt::NoContextMenu);
    // The result badge keeps its width.
    const std::vector<EventColumn>& columns = LiveEventModel::columns();
    // The column is found by what it shows and not by a fixed number, so the columns can be
    // reordered without touching this code.
    const auto result = std::find_if(columns.begin(), columns.end(),
        [](const EventColumn& column) { return column.cell == EventCell::result; });
    if (result != columns.end())
        m_table->horizontalHeader()->setSectionResizeMode(
            static_cast<int>(result - columns.begin()), QHeaderView::Fixed);
    // A selected event without a row (hidden by the search or the toggle)
    // marks none and stays in the inspector.
    m_selection = std::make_unique<KeepSelection<EventID>>(*m_table,
        KeepSelection<EventID>::Hooks{[this](const QModelIndex& index) {
                                          // A row without an event gives no id, so nothing becomes
                                          // selected by it.
                                          const ESEvent* event = m_model.event(index.row());
                                          return event ? std::optional(event->id) : std::nullopt;
                                      },
            [this](EventID id) {
                // The way back from id to row. An invalid index says that the event has no row at
                // present, which does not end the selection.
                const std::optional<int> row = m_model.rowOf(id);
                return row ? m_model.index(*row, 0) : QModelIndex();
            },
            [this] { updateInspector(); }},
        KeepSelection<EventID>::WhenHidden::keep, KeepSelection<EventID>::Follows::selection);
    return m_table;
}

QWidget* LiveView::buildFindingsPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("live.findings"));
    pane->setMinimumWidth(kFindingsLeast);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = ScreenParts::plainText(QStringLiteral("Live findings"), pane);
    title->setObjectName(QStringLiteral("live.findings.title"));
    title->setFont(Typography::font(Typography::Style::headline));
    title->setContentsMargins(12, 12, 12, 12);
    column->addWidget(title);
    column->addWidget(ScreenParts::divider(pane));
    // A failed analysis says so above the findings of the last one that
    // succeeded, which stay listed; the text wraps to the pane's width.
    m_analysisError = ScreenParts::plainLabel(QString(), Typography::Style::callout, pane);
    m_analysisError->setObjectName(QStringLiteral("live.findings.error"));
    ScreenParts::makeSelectable(m_analysisError);
    m_analysisError->setContentsMargins(12, 8, 12, 8);
    m_analysisError->hide();
    column->addWidget(m_analysisError);
    auto* pages = new QStackedWidget(pane);
    pages->setObjectName(QStringLiteral("live.findings.pages"));
    // Page 0 is the empty notice and page 1 the list; updateFindings relies on these numbers.
    pages->addWidget(new ContentUnavailable(
        QStringLiteral("checkmark.shield"), QStringLiteral("Nothing suspicious yet"), QString(), pages));
    m_findings = new LiveFindingsList(pages);
    pages->addWidget(m_findings);
    column->addWidget(pages, 1);
    // A finding without an event sends nullopt, which deselects and closes the inspector column.
    connect(m_findings, &LiveFindingsList::eventRequested, this, &LiveView::setSelection);
    return pane;
}

// The inspector sits in a column of its own so that the column can stay open while the inspector
// is empty. It starts hidden, which updateInspector reads as closed.
QWidget* LiveView::buildInspectorColumn()
{
    m_inspectorColumn = new QWidget(this);
    m_inspectorColumn->setObjectName(QStringLiteral("live.inspectorColumn"));
    auto* column = new QVBoxLayout(m_inspectorColumn);
    column->setContentsMargins(0, 0, 0, 0);
    m_inspector = new EventInspector(m_services.store(), m_services.processSelection(), m_inspectorColumn);
    m_inspector->setObjectName(QStringLiteral("live.inspector"));
    column->addWidget(m_inspector);
    m_inspectorColumn->hide();
    return m_inspectorColumn;
}

// Naming this view as the context ends every connection with it, while the monitor it refers to
// carries on.
void LiveView::connectMonitor()
{
    connect(&m_live, &LiveMonitor::stateChanged, this, [this] {
        updateControls();
        updateStatistics();
        updateBody();
    });
    connect(&m_live, &LiveMonitor::eventsChanged, this, &LiveView::bufferChanged);
    // Pausing or resuming swaps the visible buffer for another one, so the rows are built anew
    // instead of being continued.
    connect(&m_live, &LiveMonitor::pausedChanged, this, [this] {
        rebuildRows();
        updateControls();
    });
    connect(&m_live, &LiveMonitor::findingsChanged, this, &LiveView::updateFindings);
    connect(&m_live, &LiveMonitor::analysisErrorChanged, this, &LiveView::updateAnalysisError);
    connect(&m_live, &LiveMonitor::countersChanged, this, &LiveView::updateStatistics);
    // Goes to updateControls because both places that report unreadable input, the banner and the
    // placeholder, are set there together.
    connect(&m_live, &LiveMonitor::unreadableChanged, this, &LiveView::updateControls);
    connect(&m_live, &LiveMonitor::selectedEventsChanged, this, &LiveView::updateControls);
}

// Probes on each showing, so access granted in the system's settings is noticed when the user
// comes back to this screen.
void LiveView::showEvent(QShowEvent* event)
{
    ScreenView::showEvent(event);
    probeAccess();
}

void LiveView::probeAccess()
{
    // The probe opens files: it runs on a worker, and its answer is dropped
    // when the screen has gone meanwhile.
    m_access.start(m_probe, [this](std::optional<bool> access) {
        // May be empty when no answer could be had, which showsBanner treats as nothing to warn
        // about.
        m_fullDiskAccess = access;
        updateControls();
    });
}

void LiveView::startCapture()
{
    // Every outcome comes back through the monitor's state.
    m_live.start();
}

void LiveView::stopCapture()
{
    // The buffer, findings, counters and pause stay as they are.
    m_live.stop();
}

void LiveView::openPicker()
{
    // On the heap because open() returns at once while the dialog is still up; closing it deletes
    // it. A changed choice reaches the button through selectedEventsChanged.
    auto* picker = new EventPicker(m_live, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->open();
}

// The full path, for when the filter or the pause has changed. It runs over every event in the
// visible buffer, so a batch of new events takes bufferChanged instead.
void LiveView::rebuildRows()
{
    const LiveEventsPtr visible = visibleBuffer(m_live);
    const std::string search = m_search.toStdString();
    const LiveRows::Filter filter(search, m_hidePlatform, m_store.users());
    // The reset runs inside rebuild so that the selected id outlives the loss of all rows and
    // finds its new row afterwards.
    m_selection->rebuild([&] { m_model.reset(visible, LiveRows::rows(visible->span(), filter)); });
    updateBody();
    updateInspector();
}

void LiveView::bufferChanged()
{
    const LiveEventsPtr visible = visibleBuffer(m_live);
    // Compares pointers, not contents. During a pause the snapshot stays the same object, so the
    // table is left alone however many events arrive.
    if (visible != m_model.buffer()) {
        const LiveEventsPtr earlier = m_model.buffer();
        // Marks how far the present rows have been filtered. If the former buffer ended at id 120
        // and the new one holds 50 to 130, the events after 120 are the new ones. An empty former
        // buffer has no such mark.
        const std::optional<EventID> newest
            = earlier->empty() ? std::nullopt : std::optional(earlier->list.back()->id);
        const std::string search = m_search.toStdString();
        const LiveRows::Filter filter(search, m_hidePlatform, m_store.users());
        const LiveRows::Update update = LiveRows::update(m_model.rows(), newest, visible->span(), filter);
        m_selection->rebuild([&] { m_model.update(visible, update); });
        updateInspector();
    }
    // Runs even when the rows stay as they are: Clear and Analyse depend on the monitor's buffer,
    // which also fills during a pause.
    updateControls();
    updateBody();
}

// The id need not have a row. An event hidden by the search, reached through a finding, is still
// shown in the inspector.
void LiveView::setSelection(std::optional<EventID> id)
{
    if (selection() == id)
        return;
    m_selection->select(id, false);
    updateInspector();
}

// Brings the column and its content in line with the selected id. It may be called at any time, as
// it changes the column only when open and closed differ from what is there.
void LiveView::updateInspector()
{
    const std::optional<EventID> selected = selection();
    const bool open = selected.has_value();
    // isHidden() tells whether the column itself was hidden. isVisible() would also be false while
    // the window is not on screen, and an open column would be taken for a closed one.
    if (open && m_inspectorColumn->isHidden()) {
        m_inspectorColumn->show(); // split beside the table and the findings as it shows
    } else if (!open && !m_inspectorColumn->isHidden()) {
        m_inspectorColumn->hide();
    }
    if (!open) {
        m_inspector->clear();
        return;
    }
    // Looked up again in the visible buffer: the selected event may have
    // been trimmed or cleared away, which leaves the column open and empty.
    const LiveEventsPtr visible = m_model.buffer();
    const auto& list = visible->list;
    // The binary search needs the buffer in ascending order of id, which every buffer given to the
    // model has to keep. It finds the first id not below the selected one, so equality is tested
    // next: with ids 50 to 130, a selected 40 lands on 50 and counts as gone.
    const auto found = std::lower_bound(
        list.begin(), list.end(), *selected, [](const ESEvent* event, EventID id) { return event->id < id; });
    if (found != list.end() && (*found)->id == *selected) {
        // An event already on show is not set again with each batch. The pointer shares ownership
        // of the whole buffer, so the inspector may hold an earlier buffer in memory until another
        // event replaces it.
        if (!m_inspector->event() || m_inspector->event()->id != *selected)
            m_inspector->setEvent(
                std::shared_ptr<const ESEvent>(visible, *found)); // the buffer keeps it alive
    } else {
        m_inspector->clear();
    }
}

// Derives every control from the monitor's present state, so any signal may call it and no order
// between signals matters.
void LiveView::updateControls()
{
    const Kind kind = m_live.state().kind;
    // A failed capture can be started again just like one not yet begun.
    const bool idle = kind == Kind::idle || kind == Kind::failed;
    m_start->setVisible(idle);
    m_starting->setVisible(kind == Kind::starting);
    // A start can hang (an event-type listing that never ends, a prompt
    // nobody answers): Stop abandons it.
    m_stop->setVisible(kind == Kind::running || kind == Kind::starting);
    m_pause->setVisible(kind == Kind::running);
    {
        // Without the blocker, setChecked would emit toggled and send the monitor's own value back
        // to it as a new request.
        const QSignalBlocker block(m_pause);
        m_pause->setChecked(m_live.paused());
    }
    m_types->setText(QStringLiteral("%1 event types").arg(m_live.selectedEvents().size()));
    m_types->setEnabled(idle);
    const LiveEventsPtr events = m_live.events();
    // Asks the monitor's buffer and not the visible one: with an empty snapshot on show, events
    // that arrived since can still be cleared or analysed.
    const bool any = events && !events->empty();
    m_clear->setEnabled(any);
    m_analyse->setEnabled(any);
    m_banner->setVisible(showsBanner(m_fullDiskAccess, kind));
    const LiveReader::Unreadable unreadable = m_live.unreadable();
    // Set even while the table is on show, so the placeholder is right at the moment the buffer
    // becomes empty.
    m_placeholder->setState(m_live.state(), unreadable);
    // Keeps the same message from appearing twice. Unread input before the first event shows in
    // the placeholder; once an event arrives, or the capture ends, the banner takes over.
    const bool inPlaceholder = kind == Kind::running && visibleBuffer(m_live)->empty();
    m_unreadableText->setText(liveUnreadableText(unreadable));
    m_unreadable->setVisible(unreadable.any() && !inPlaceholder);
}

void LiveView::applyLook()
{
    // Colours resolve against the palette in force: called again on a change.
    const QPalette& look = palette();
    // A prominent button tinted red: white on the red fill.
    const QColor red = Palette::named(Palette::Named::red, look);
    // The border's darker red also serves as the fill while pressed; keyboard focus changes just
    // the border.
    m_start->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2;"
                       " border-radius: 5px; padding: 4px 10px; }"
                       " QPushButton:pressed { background: %2; }"
                       " QPushButton:focus { border-color: %3; }")
            .arg(red.name(), red.darker(130).name(), Palette::accent(look).lighter(140).name()));
    // An icon is drawn in one given colour and does not follow the palette, so all of them are
    // made again here.
    m_start->setIcon(Symbols::icon(u"record.circle", Qt::white));
    m_stop->setIcon(Symbols::icon(u"stop.fill", Palette::text(look)));
    m_pause->setIcon(Symbols::icon(u"pause", Palette::text(look)));
    m_types->setIcon(Symbols::icon(u"square.stack.3d.up", Palette::text(look)));
    m_analyse->setIcon(Symbols::icon(u"arrow.down.doc", Palette::text(look)));
    Palette::setTextColor(m_analysisError, red);

    const QColor orange = Palette::named(Palette::Named::orange, look);
    // Starts from the banner's own palette to leave its other colours alone. A tenth of orange is
    // mixed with the window colour beforehand, and both banners share the result.
    QPalette banner = m_banner->palette();
    banner.setColor(QPalette::Window,
        Palette::composite(Palette::withOpacity(orange, 0.10), look.color(QPalette::Window)));
    m_banner->setPalette(banner);
    m_unreadable->setPalette(banner);
    m_bannerSymbol->setPixmap(
        Symbols::pixmap(u"exclamationmark.triangle.fill", 14, orange, devicePixelRatioF()));
    m_unreadableSymbol->setPixmap(
        Symbols::pixmap(u"exclamationmark.triangle.fill", 14, orange, devicePixelRatioF()));
}

void LiveView::changeEvent(QEvent* event)
{
    ScreenView::changeEvent(event);
    // Until the Start button exists there is nothing to colour. Setting style sheets and palettes
    // can itself raise a palette change, and the flag keeps that from running applyLook inside
    // itself.
    if (event->type() == QEvent::PaletteChange && m_start && !m_applying) {
        m_applying = true;
        applyLook();
        m_applying = false;
    }
}

void LiveView::updateStatistics()
{
    // The figures outlast the capture: after a stop with 1 event or more they stay, while an idle
    // monitor that has received nothing shows none.
    const bool shown = m_live.state().kind == Kind::running || m_live.totalReceived() >= 1;
    m_statistics->setVisible(shown);
    if (!shown)
        return;
    m_total->setText(DisplayFormat::integer(m_live.totalReceived()));
    m_rate->setText(QLocale().toString(m_live.ratePerSecond(), 'f', 1));
    m_bytes->setText(DisplayFormat::fileBytes(m_live.bytesReceived()));
}

void LiveView::updateFindings()
{
    const FindingsPtr findings = m_live.findings();
    m_findings->setFindings(findings);
    // The cast holds because the list was added to the stack, which made the stack its parent.
    // Wrapping the list in another widget would break it.
    auto* pages = static_cast<QStackedWidget*>(m_findings->parentWidget());
    // A null pointer and an empty list both lead to the notice on page 0.
    pages->setCurrentIndex(findings && !findings->empty() ? 1 : 0);
}

// Independent of updateFindings, so an error can appear or go without disturbing the list below
// it.
void LiveView::updateAnalysisError()
{
    const std::optional<QString> error = m_live.analysisError();
    m_analysisError->setText(error.value_or(QString()));
    m_analysisError->setVisible(error.has_value());
}

void LiveView::updateBody()
{
    // Goes by the buffer and not by the rows: a search that matches nothing leaves an empty table,
    // not the placeholder. A pause taken before the first event keeps the placeholder up while
    // events arrive.
    m_body->setCurrentIndex(visibleBuffer(m_live)->empty() ? 0 : 1);
}
