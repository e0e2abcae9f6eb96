/*
 * Builds the monitor screen from an alert table with settings cards above it and an inspector
 * beside it, all fed by one AlertCenter. User actions call that centre, and its alertsChanged
 * signal brings the result back through reload(), which refills the table, then the header, then
 * the inspector. The selection is held as alert ids rather than rows, so it can outlast a refill
 * or the "New only" filter; selecting exactly one alert also acknowledges it. The widgets must be
 * built before the signals are connected, because the slots use them without checking. An export
 * works on a copy of the list on a worker and ends with exportFinished.
 */
#include "Screens/Monitor/MonitorView.h"

#include "Alerts/AlertCenter.h"
#include "Components/Badges.h"
#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/InspectorSplit.h"
#include "Components/ItemColumns.h"
#include "Components/MonitorWidgets.h"
#include "Components/ScreenParts.h"
#include "Live/LiveMonitor.h"
#include "Screens/Monitor/AlertDetail.h"
#include "Screens/Monitor/MonitorCards.h"
#include "Services/AppServices.h"
#include "Services/Dialogs.h"
#include "Style/DestructiveStyle.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"
#include "Support/LatestJob.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using Typography::Style;
using Column = AlertTableModel::Column;

namespace {

constexpr InspectorSplit::Widths kMonitorInspector{300, 380, 560};
constexpr int kSettingsMin = 300;
constexpr int kSettingsIdeal = 430;
constexpr int kHistoryMin = 200;

const QString kHistoryEmpty
    = QStringLiteral("High and Critical findings from background monitoring will be listed here.");

// The new-alert dot of the first column: a filled circle 7 across in the accent colour.
class DotDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        // No focus frame: in a cell this narrow it reads as a dot.
        plain.state &= ~QStyle::State_HasFocus;
        // An option may carry no widget and so no style; the cell background is then skipped and
        // the dot is still drawn.
        QStyle* style = plain.widget ? plain.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        if (!index.data(AlertTableModel::UnacknowledgedRole).toBool())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // On a selected row the accent colour could vanish into the highlight, so the dot takes
        // the colour of highlighted text instead.
        const bool selected = option.state & QStyle::State_Selected;
        painter->setBrush(
            selected ? option.palette.color(QPalette::HighlightedText) : Palette::accent(option.palette));
        // The floating-point rectangle keeps the true middle: a cell 20 wide starting at 0 gives
        // 10, where the integer QRect would give 9 and shift the dot.
        const QPointF center = QRectF(option.rect).center();
        painter->drawEllipse(center, 3.5, 3.5);
        painter->restore();
    }
};

// Two cards side by side, top-aligned, while both fit at their natural
// width; one above the other on a narrower pane, so no setting is cut off.
class CardPair : public QWidget {
public:
    CardPair(QWidget* first, QWidget* second, QWidget* parent)
        : QWidget(parent)
        , m_first(first)
        , m_second(second)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        setObjectName(QStringLiteral("monitor.cards"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(kSpacing);
        // Equal stretch shares the width evenly, and the top alignment leaves each card at its own
        // height instead of stretching the shorter one.
        m_layout->addWidget(first, 1, Qt::AlignTop);
        m_layout->addWidget(second, 1, Qt::AlignTop);
        // Set here, so the layout does not raise it to both cards side by side.
        setMinimumWidth(std::max(first->minimumSizeHint().width(), second->minimumSizeHint().width()));
    }

    bool sideBySide() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

protected:
    // The size hints are read again at each resize, so a changed text or font counts from the next
    // one on. With hints of 400 and 420 the limit is 400 + 420 + 16 = 836: at 836 the cards sit
    // side by side, at 835 they stack.
    void resizeEvent(QResizeEvent* event) override
    {
        const int both = m_first->sizeHint().width() + m_second->sizeHint().width() + kSpacing;
        const auto direction = width() >= both ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    static constexpr int kSpacing = 16;
    QWidget* m_first;
    QWidget* m_second;
    QBoxLayout* m_layout;
};

// The menu key; Shift+F10 is the window's shortcut, which reaches the
// screen another way.
bool isMenuKey(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Menu;
}

// Both values go into one arg() call, which fills the places in a single pass. Chained calls would
// treat a "%2" inside the file's name as the place for the reason.
QString exportFailure(const QString& name, const QString& reason)
{
    // The file's name escaped as capture text: whoever named the folder chose it.
    return QStringLiteral("Couldn't export the alerts to \u201c%1\u201d: %2")
        .arg(ItemText::line(name), reason);
}

// Writes `alerts` to `path` as the export's JSON; the reason on failure. The
// old file stays whole until the new one is complete. Runs on a worker.
std::optional<QString> writeAlerts(const std::vector<MonitorAlert>& alerts, const QString& path)
{
    const std::string bytes = AlertsFile::encode(alerts, AlertsFile::KeyOrder::sorted);
    const QString name = QFileInfo(path).fileName();
    // Each failure below returns through this, so the messages share one form and name the file
    // without its folder.
    const auto failure = [&](const QString& reason) { return exportFailure(name, reason); };
    // Tested before opening, so that a folder gets this wording rather than the file error's.
    if (QFileInfo(path).isDir())
        return failure(QStringLiteral("it is a folder."));
    // The bytes go to a temporary file that takes the place of `path` only in commit(). Returning
    // before that discards it and leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // A short write counts as a failure too, so a truncated export is never committed.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return failure(file.errorString());
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

} // namespace

// Uses the platform's dialogs; the other constructor lets the caller supply its own and does all
// the work.
MonitorView::MonitorView(AppServices& services, QWidget* parent)
    : MonitorView(services, Dialogs::platform(), parent)
{ }

MonitorView::MonitorView(AppServices& services, Dialogs& dialogs, QWidget* parent)
    : ScreenView(parent)
    , m_services(services)
    , m_live(services.live())
    , m_alerts(services.alerts())
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("monitor"));
    setNavigationTitle(QStringLiteral("Background Monitor"));
    // Has to come before the connections and reload(), which use the table, the header's widgets
    // and the inspector.
    build();
    connect(&m_alerts, &AlertCenter::alertsChanged, this, &MonitorView::reload);
    connect(&m_alerts, &AlertCenter::selectedAlertIDChanged, this, &MonitorView::takeSelectedAlertID);
    connect(&m_alerts, &AlertCenter::lastErrorChanged, this, &MonitorView::showLastError);
    // The centre may have changed before the connections existed, so its present state is fetched
    // once by hand. The list comes first, so that a pending alert can have its row when
    // takeSelectedAlertID() selects it.
    reload();
    // Each time the screen is built (the window rebuilds it on every show):
    // a pending alert, the login item's status, the notification permission.
    takeSelectedAlertID();
    m_alerts.refreshLoginItemStatus();
    m_alerts.refreshNotificationStatus();
    showLastError();
}

MonitorView::~MonitorView()
{
    if (m_errorBox) {
        // Closing it here must not reach back into a half-destroyed screen.
        m_errorBox->disconnect(this);
        delete m_errorBox;
    }
}

void MonitorView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* rows = new QSplitter(Qt::Vertical, this);
    rows->setObjectName(QStringLiteral("monitor.rows"));
    // Together with the minimum heights of both parts, this keeps the user from dragging either
    // one out of sight.
    rows->setChildrenCollapsible(false);
    rows->addWidget(buildSettings());
    rows->addWidget(buildHistory());
    // Extra height goes to the history; the settings keep their size when the window grows.
    rows->setStretchFactor(0, 0);
    rows->setStretchFactor(1, 1);
    // The splitter scales these to its real height, so they act as a ratio of 430 to 470 rather
    // than as pixels.
    rows->setSizes({kSettingsIdeal, 900 - kSettingsIdeal});

    auto* noSelection = new ContentUnavailable(QStringLiteral("bell.badge"),
        QStringLiteral("No alert selected"),
        QStringLiteral("Alerts raised by background monitoring appear here, including the evidence captured "
                       "at the time."));
    noSelection->setObjectName(QStringLiteral("monitor.noSelection"));
    m_inspector = new InspectorPane(noSelection);
    m_inspector->setObjectName(QStringLiteral("monitor.inspector"));

    auto* columns = new InspectorSplit(rows, m_inspector, kMonitorInspector, this);
    columns->setObjectName(QStringLiteral("monitor.columns"));
    // Needs the table and its fitter, both made in buildTable(), so it can only follow
    // buildHistory().
    columns->splitBeside(*ColumnFitter::of(*m_table));
    outer->addWidget(columns);
}

QWidget* MonitorView::buildSettings()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("monitor.settings"));
    // The page follows the width of the pane, which is what lets CardPair notice a narrow pane and
    // stack its cards. With a fixed page width it would never be resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(kSettingsMin);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("monitor.settingsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new MonitorStatusCard(m_live, page));
    column->addWidget(
        new CardPair(new AlertingCard(m_alerts, page), new BackgroundCard(m_alerts, page), page));
    // Takes up spare height below the cards, so they stay at the top of a tall pane.
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* MonitorView::buildHistory()
{
    auto* history = new QWidget(this);
    history->setObjectName(QStringLiteral("monitor.history"));
    history->setMinimumHeight(kHistoryMin);
    auto* column = new QVBoxLayout(history);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHistoryHeader(history));
    column->addWidget(ScreenParts::divider(history));
    // Sets m_table, which the next line adds to the layout.
    buildTable(history);
    column->addWidget(m_table, 1);
    return history;
}

QWidget* MonitorView::buildHistoryHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("monitor.historyHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    QLabel* title = ScreenParts::plainLabel(QStringLiteral("Alert history"), Style::headline, header);
    title->setFont(Typography::weighted(title->font(), QFont::DemiBold));
    title->setWordWrap(false);
    row->addWidget(title);
    // Empty until updateHeader() writes the counts.
    m_count = ScreenParts::plainLabel({}, Style::callout, header);
    m_count->setObjectName(QStringLiteral("monitor.count"));
    m_count->setWordWrap(false);
    Palette::useSecondaryText(m_count);
    row->addWidget(m_count);
    row->addStretch(1);

    m_newOnly = new QCheckBox(QStringLiteral("New only"), header);
    m_newOnly->setObjectName(QStringLiteral("monitor.newOnly"));
    connect(m_newOnly, &QCheckBox::toggled, this, &MonitorView::setShowUnacknowledgedOnly);
    row->addWidget(m_newOnly);
    m_acknowledgeAll = new QPushButton(QStringLiteral("Acknowledge All"), header);
    m_acknowledgeAll->setObjectName(QStringLiteral("monitor.acknowledgeAll"));
    connect(m_acknowledgeAll, &QPushButton::clicked, this, [this] { m_alerts.acknowledgeAll(); });
    row->addWidget(m_acknowledgeAll);

    m_overflow = new QToolButton(header);
    m_overflow->setObjectName(QStringLiteral("monitor.overflow"));
    m_overflow->setAccessibleName(QStringLiteral("More"));
    m_overflow->setToolTip(QStringLiteral("More"));
    m_overflow->setAutoRaise(true);
    // The button has no action of its own, so a plain click opens the menu.
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setIcon(Symbols::icon(u"ellipsis.circle", palette().color(QPalette::ButtonText)));
    auto* menu = new QMenu(m_overflow);
    menu->setObjectName(QStringLiteral("monitor.overflowMenu"));
    menu->addAction(QStringLiteral("Export as JSON\u2026"), this, &MonitorView::exportJSON);
    menu->addSeparator();
    // Kept in a member because updateHeader() enables it by the selection. The other entries need
    // only a non-empty list, and for that the whole button is switched on or off.
    m_deleteSelected = menu->addAction(QStringLiteral("Delete Selected"), this, &MonitorView::deleteSelected);
    DestructiveStyle::mark(m_deleteSelected);
    DestructiveStyle::mark(
        menu->addAction(QStringLiteral("Clear History"), this, &MonitorView::clearHistory));
    m_overflow->setMenu(menu);
    row->addWidget(m_overflow);
    return header;
}

void MonitorView::buildTable(QWidget* parent)
{
    m_table = new QTableView(parent);
    setMainView(m_table);
    m_table->setObjectName(QStringLiteral("monitor.table"));
    m_model.setTimeFormatter(&DisplayFormat::abbreviatedDayStandardTime);
    m_table->setModel(&m_model);
    ScreenParts::setUpRowTable(*m_table);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QHeaderView* header = m_table->horizontalHeader();
    // Clicking a header does nothing, so the rows stay in the order the model gives them.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Valid only after setModel(): without a model the header has no sections whose mode could be
    // set.
    header->setSectionResizeMode(Column::dot, QHeaderView::Fixed);

    // The view does not take ownership of a column's delegate, so the table is passed as its
    // parent to have it deleted along with the table.
    m_table->setItemDelegateForColumn(Column::dot, new DotDelegate(m_table));
    m_table->setItemDelegateForColumn(Column::severity,
        new BadgeDelegate(
            [](const QModelIndex& index) -> std::optional<BadgeStyle> {
                // Tested before the severity, so a row of this kind shows the "Monitor" badge
                // whatever severity it carries.
                if (index.data(AlertTableModel::MonitorKindRole).toBool()) {
                    BadgeStyle monitor;
                    monitor.symbol = QStringLiteral("bolt.horizontal.circle");
                    monitor.text = QStringLiteral("Monitor");
                    monitor.tint = Palette::Tint::secondary();
                    return monitor;
                }
                // A raw value that matches no severity yields no badge.
                const auto severity = severityFromRaw(index.data(AlertTableModel::SeverityRole).toInt());
                return severity ? std::optional(BadgeStyle::severity(*severity)) : std::nullopt;
            },
            m_table));
    setCellDelegates(*m_table, AlertTableModel::columns());
    // The weight is worked out from the row's role, so acknowledging an alert turns its rule from
    // demibold to normal without a change to the delegate.
    cellDelegate(*m_table, Column::rule)->weightOf
        = [](const QModelIndex& index) -> std::optional<QFont::Weight> {
        return index.data(AlertTableModel::UnacknowledgedRole).toBool() ? QFont::DemiBold : QFont::Normal;
    };
    const std::vector<ColumnSpan> spans = columnSpans(AlertTableModel::columns(),
        {{Column::rule, ColumnFill::text}, {Column::technique, ColumnFill::whole},
            {Column::user, ColumnFill::text}});
    elideTextsInTheMiddle(*m_table, spans);
    // The pointer is not stored here; build() finds the fitter again through ColumnFitter::of().
    new ColumnFitter(*m_table, spans);

    // Ties the selection to alert ids, with no id for a row the model does not have. Ids whose
    // rows are hidden are kept: under "New only", selecting an alert acknowledges it and so
    // removes its row, and without this the inspector would empty at that moment.
    m_selection = std::make_unique<KeepSelection<Uuid>>(*m_table,
        KeepSelection<Uuid>::Hooks{[this](const QModelIndex& index) {
                                       const MonitorAlert* alert = m_model.alert(index.row());
                                       return alert ? std::optional(alert->id) : std::nullopt;
                                   },
            {}, [this] { selectionChanged(); }},
        KeepSelection<Uuid>::WhenHidden::keep, KeepSelection<Uuid>::Follows::rows);
    m_selection->setHomeColumn(Column::severity);
    // The position arrives in the viewport's coordinates, hence the viewport in both conversions.
    // A click below the last row hits no index and opens no menu.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_table->indexAt(at);
        if (index.isValid())
            openMenuAt(index.row(), m_table->viewport()->mapToGlobal(at));
    });
    // A right click opens the menu without touching the selection, so the
    // menu acts on the selection or on the clicked row alone.
    m_table->viewport()->installEventFilter(this);
    // Key presses go to the table itself and mouse presses to its viewport, so eventFilter() has
    // to watch both.
    m_table->installEventFilter(this);

    m_overlay = new ContentUnavailable(QStringLiteral("checkmark.shield"), QStringLiteral("No alerts yet"),
        kHistoryEmpty, m_table->viewport());
    m_overlay->setObjectName(QStringLiteral("monitor.empty"));
    m_overlay->setProperty("layoutChecks.overlay", true);
    // The overlay covers the whole viewport, so clicks must pass through it to the table.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScreenParts::coverWith(m_table->viewport(), m_overlay);
    m_overlay->hide();
}

bool MonitorView::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowing the press keeps the view from changing the selection or the current row. The
    // context menu request is an event of its own and still arrives.
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    if (m_table && watched == m_table && event->type() == QEvent::KeyPress
        && isMenuKey(*static_cast<QKeyEvent*>(event))) {
        // The keyboard has no pointer position, so the menu opens at the lower left corner of the
        // current cell, for that cell's row.
        const QModelIndex current = m_table->currentIndex();
        if (current.isValid()) {
            const QRect cell = m_table->visualRect(current);
            openMenuAt(current.row(), m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        }
        // The key is consumed even without a current row, so the table does not handle it as well.
        return true;
    }
    return ScreenView::eventFilter(watched, event);
}

// ---- Rows and selection ----

void MonitorView::reload()
{
    // The model applies the filter and must be filled first, since updateHeader() reads its row
    // count. updatePane() then looks the selected alert up again and drops the detail of one that
    // has been deleted.
    m_model.setAlerts(m_alerts.alerts(), m_unacknowledgedOnly);
    updateHeader();
    updatePane();
}

void MonitorView::setSelection(std::unordered_set<Uuid> ids)
{
    // An unchanged set skips selectionChanged(), so nothing is acknowledged a second time.
    // restore() runs in both cases, and last, because acknowledging can refill the table.
    if (ids != m_selection->ids()) {
        m_selection->select(std::move(ids), false);
        selectionChanged();
    }
    m_selection->restore(true);
}

void MonitorView::selectionChanged()
{
    const std::unordered_set<Uuid>& ids = m_selection->ids();
    // Only a single selected alert counts as read; selecting several leaves their state alone.
    if (ids.size() == 1)
        m_alerts.acknowledge(*ids.begin()); // a change of the list reloads the table
    // Needed even though acknowledging may already have reloaded: with none or several selected,
    // or an alert acknowledged earlier, no list change would update "Delete Selected" and the
    // inspector.
    updateHeader();
    updatePane();
}

void MonitorView::setShowUnacknowledgedOnly(bool on)
{
    if (on == m_unacknowledgedOnly)
        return;
    m_unacknowledgedOnly = on;
    // This method is reached from the box and can be called directly. The blocker keeps
    // setChecked() from sending toggled back into it.
    const QSignalBlocker block(m_newOnly);
    m_newOnly->setChecked(on);
    reload();
}

void MonitorView::takeSelectedAlertID()
{
    const std::optional<Uuid> id = m_alerts.selectedAlertID();
    if (!id)
        return;
    setSelection({*id});
    // Clearing the id makes the request good for one use, so a screen built later does not select
    // the alert again. If this raises the change signal, the nested call finds no id and returns.
    m_alerts.setSelectedAlertID(std::nullopt);
}

const MonitorAlert* MonitorView::alertByID(const Uuid& id) const
{
    // The whole list, not only the rows shown: under "New only" the alert
    // just acknowledged has left the table but stays in the inspector.
    for (const MonitorAlert& alert : m_alerts.alerts()) {
        if (alert.id == id)
            return &alert;
    }
    // No such alert any more, for instance after a deletion. A pointer returned above aims into
    // the centre's list, so use it before that list changes.
    return nullptr;
}

void MonitorView::updatePane()
{
    const std::optional<Uuid> id = m_selection->id();
    const MonitorAlert* alert = id ? alertByID(*id) : nullptr;
    // The detail already shown stays in place while its alert is the same, so acknowledging or a
    // reload does not rebuild it under the reader.
    if (alert && detail() && detail()->alert().id == alert->id)
        return;
    m_inspector->setDetail(alert ? new AlertDetail(*alert) : nullptr);
}

AlertDetail* MonitorView::detail() const
{
    // Null when the inspector holds no detail.
    return qobject_cast<AlertDetail*>(m_inspector->detail());
}

void MonitorView::updateHeader()
{
    // Counts and buttons go by the whole list, not by the rows the filter leaves.
    const auto& alerts = m_alerts.alerts();
    const int unacknowledged = m_alerts.unacknowledgedCount();
    m_count->setText(MonitorText::countText(static_cast<std::int64_t>(alerts.size()), unacknowledged));
    m_acknowledgeAll->setEnabled(unacknowledged > 0);
    // An empty list leaves nothing to export, delete or clear.
    m_overflow->setEnabled(!alerts.empty());
    m_deleteSelected->setEnabled(!selection().empty());
    // With five alerts, all acknowledged, "New only" shows no rows: the list is not empty, so the
    // overlay reads "No new alerts". With no alerts at all it reads "No alerts yet".
    m_overlay->setTitle(alerts.empty() ? QStringLiteral("No alerts yet") : QStringLiteral("No new alerts"));
    m_overlay->setVisible(m_model.rowCount() == 0);
}

// ---- Actions ----

std::unordered_set<Uuid> MonitorView::menuTargets(int row) const
{
    // With A and B selected, a menu on B acts on both, while a menu on C acts on C alone and
    // leaves the selection as it is. A row without an alert gives an empty set, for which
    // rowMenu() makes no menu.
    const MonitorAlert* alert = m_model.alert(row);
    if (!alert)
        return {};
    if (selection().contains(alert->id))
        return selection();
    return {alert->id};
}

QMenu* MonitorView::rowMenu(int row, QWidget* parent)
{
    const std::unordered_set<Uuid> ids = menuTargets(row);
    if (ids.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("monitor.menu"));
    // Each opening makes a new menu; without this they would pile up under the parent until it is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each action holds its own copy of the ids, fixed when the menu is made. The list, the rows
    // and the selection may change while it is open, and the action still applies to the alerts it
    // was opened for.
    menu->addAction(QStringLiteral("Acknowledge"), this, [this, ids] { acknowledge(ids); });
    menu->addAction(QStringLiteral("Copy Summary"), this, [this, ids] { copySummary(ids); });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Delete"), this, [this, ids] { deleteAlerts(ids); });
    remove->setObjectName(QStringLiteral("monitor.menu.delete"));
    DestructiveStyle::mark(remove);
    return menu;
}

void MonitorView::openMenuAt(int row, const QPoint& global)
{
    if (QMenu* menu = rowMenu(row, m_table))
        menu->popup(global);
}

void MonitorView::acknowledge(const std::unordered_set<Uuid>& ids)
{
    // In the list's order, one call per id, as a row at a time would.
    std::vector<Uuid> ordered;
    // The ids are gathered before the first acknowledge() call, because that call can change the
    // list this loop walks through. Ids no longer in the list are left out.
    for (const MonitorAlert& alert : m_alerts.alerts()) {
        if (ids.contains(alert.id))
            ordered.push_back(alert.id);
    }
    for (const Uuid& id : ordered)
        m_alerts.acknowledge(id);
}

void MonitorView::copySummary(const std::unordered_set<Uuid>& ids) const
{
    ScreenParts::copyPlainText(MonitorText::copySummaryText(m_alerts.alerts(), ids));
}

void MonitorView::deleteAlerts(const std::unordered_set<Uuid>& ids)
{
    m_alerts.deleteAlerts(ids);
    // The row menu passes either the whole selection or one alert outside it. With A and B
    // selected, deleting C leaves `kept` equal to the selection, so nothing is reselected;
    // deleting A and B empties it.
    std::unordered_set<Uuid> kept = selection();
    for (const Uuid& id : ids)
        kept.erase(id);
    if (kept != selection())
        setSelection(std::move(kept));
}

void MonitorView::deleteSelected()
{
    if (selection().empty())
        return;
    m_alerts.deleteAlerts(selection());
    setSelection({});
}

void MonitorView::clearHistory()
{
    m_alerts.clearAll();
    // The selection keeps ids that have no row, so clearing the list does not replace emptying it
    // here.
    setSelection({});
}

void MonitorView::showLastError()
{
    const std::optional<QString> error = m_alerts.lastError();
    // An error cleared elsewhere takes its open box down with it.
    if (!error) {
        if (m_errorBox)
            m_errorBox->close();
        return;
    }
    // A further error replaces the text of the open box, so boxes never stack up.
    if (m_errorBox) {
        m_errorBox->setText(*error);
        return;
    }
    m_errorBox
        = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quessabrin"), *error, QMessageBox::Ok, this);
    m_errorBox->setObjectName(QStringLiteral("monitor.errorBox"));
    m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
    // Any markup in the message is shown as written, not rendered.
    m_errorBox->setTextFormat(Qt::PlainText);
    // OK, Escape or the window's close button: each clears the message.
    connect(m_errorBox, &QMessageBox::finished, this, [this] { m_alerts.setLastError(std::nullopt); });
    // open() returns at once and blocks only this window, so the answer comes through finished,
    // not as a return value.
    m_errorBox->open();
}

// ---- Export ----

void MonitorView::exportJSON()
{
    const Dialogs::SaveRequest request{
        QString::fromLatin1(kExportName), {QStringLiteral("JSON (*.json)")}, {}};
    // The answer may come after the screen has been destroyed, so the callback holds a guarded
    // pointer instead of `this`. An empty path means that no file was chosen.
    m_dialogs.chooseSavePath(this, request, [screen = QPointer<MonitorView>(this)](const QString& path) {
        if (screen && !path.isEmpty())
            screen->writeExport(path);
    });
}

void MonitorView::writeExport(const QString& path)
{
    // Shared by both endings of the job: writeAlerts() returning a reason or nothing, and the job
    // itself failing. The error is shown first, then exportFinished carries true for a written
    // file and false otherwise. The job takes its own copy of the alerts, so the worker does not
    // read the centre's list while the GUI thread changes it.
    const auto finished = [this](const std::optional<QString>& error) {
        if (error)
            m_dialogs.showError(this, *error);
        emit exportFinished(!error);
    };
    // Every alert, whatever the filter and the selection. The file is
    // written even when the screen closes meanwhile; only the answer is dropped.
    runJob(
        this, [alerts = m_alerts.alerts(), path] { return writeAlerts(alerts, path); }, finished,
        [finished, name = QFileInfo(path).fileName()](
            const JobFailure& failure) { finished(exportFailure(name, failure.reason())); });
}
