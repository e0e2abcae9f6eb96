/*
 * Serves a flat navigation list from a fixed table and lays cached numbers over it. Signals from
 * the store, the alerts and the live monitor lead to a recount, which compares fresh values with
 * the cached members, saves them and then announces the rows they affect. data() answers from the
 * table and those members alone, so a value has to be cached before its row is announced. Lookups
 * between rows and screens go through the same table, so its order is the one place that fixes row
 * numbers.
 */
#include "Items/SidebarModel.h"

#include "Alerts/AlertCenter.h"
#include "Live/LiveMonitor.h"
#include "Store/EventStore.h"

#include <algorithm>

// The position in this table is the model's row: "Analysis" is row 0, the dashboard row 1 and
// "Collection" row 7. The array size has to follow the entries, because omitted ones would be
// filled from Row's defaults and show up as further dashboard rows.
const std::array<SidebarModel::Row, 14>& SidebarModel::rows()
{
    static const std::array<Row, 14> kRows = {{
        {"Analysis", {}, nullptr},
        {nullptr, Screen::dashboard, "chart.bar.xaxis"},
        {nullptr, Screen::events, "list.bullet.rectangle"},
        {nullptr, Screen::processes, "point.3.connected.trianglepath.dotted"},
        {nullptr, Screen::findings, "exclamationmark.shield"},
        {nullptr, Screen::files, "doc.badge.clock"},
        {nullptr, Screen::access, "person.badge.key"},
        {"Collection", {}, nullptr},
        {nullptr, Screen::live, "dot.radiowaves.left.and.right"},
        {nullptr, Screen::monitor, "bell.badge"},
        {nullptr, Screen::sources, "doc.on.doc"},
        {"System", {}, nullptr},
        {nullptr, Screen::setup, "gearshape.2"},
        {nullptr, Screen::reference, "book"},
    }};
    return kRows;
}

SidebarModel::SidebarModel(EventStore& store, LiveMonitor& live, AlertCenter& alerts, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_live(live)
    , m_alerts(alerts)
{
    // The first values are taken before connecting, so the model starts with the current state
    // instead of waiting for a first signal.
    recountStore();
    recountAlerts();
    m_liveRunning = m_live.state().kind == LiveMonitor::State::Kind::running;
    connect(&m_store, &EventStore::eventsChanged, this, &SidebarModel::recountStore);
    connect(&m_store, &EventStore::processesChanged, this, &SidebarModel::recountStore);
    connect(&m_store, &EventStore::findingsChanged, this, &SidebarModel::recountStore);
    connect(&m_store, &EventStore::sourcesChanged, this, &SidebarModel::recountStore);
    connect(&m_alerts, &AlertCenter::alertsChanged, this, &SidebarModel::recountAlerts);
    connect(&m_live, &LiveMonitor::stateChanged, this, &SidebarModel::updateLive);
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

bool SidebarModel::isHeader(int row) const
{
    return row >= 0 && row < rowCount() && rows()[static_cast<std::size_t>(row)].header != nullptr;
}

std::optional<Screen> SidebarModel::screenAt(int row) const
{
    // A header's screen field still holds a value, though a meaningless one, so headers are turned
    // away here instead of being reported as that screen.
    if (row < 0 || row >= rowCount() || isHeader(row))
        return std::nullopt;
    return rows()[static_cast<std::size_t>(row)].screen;
}

// Searches through screenAt(), whose empty answer for headers equals no screen, so a header is
// never found by mistake. A screen that the table lacks gives -1.
int SidebarModel::rowOf(Screen screen) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (screenAt(row) == screen)
            return row;
    return -1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows()[static_cast<std::size_t>(index.row())];
    // Headers are answered first and completely, so the code below can rely on row.screen and
    // row.symbol.
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromLatin1(row.header);
        case HeaderRole:
            return true;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromUtf8(title(row.screen));
    case ScreenRole:
        return static_cast<int>(row.screen);
    case HeaderRole:
        return false;
    case SymbolRole:
        return QString::fromLatin1(row.symbol);
    case BadgeRole:
        // An empty variant, not 0, tells the view that there is no badge.
        if (const auto count = badge(row.screen))
            return QVariant::fromValue<qint64>(*count);
        return {};
    case BadgeAlertRole:
        // Depends on the screen alone and is true even while the count is 0; whether a badge
        // exists is BadgeRole's answer.
        return row.screen == Screen::findings || row.screen == Screen::monitor;
    case LiveDotRole:
        return row.screen == Screen::live && m_liveRunning;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers can be neither selected nor reached with the keyboard.
    return isHeader(index.row()) ? Qt::NoItemFlags
                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> SidebarModel::roleNames() const
{
    // Starts from the base names so that the standard roles, such as display, stay reachable by
    // name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ScreenRole, "screen");
    names.insert(HeaderRole, "header");
    names.insert(SymbolRole, "symbol");
    names.insert(BadgeRole, "badge");
    names.insert(BadgeAlertRole, "badgeAlert");
    names.insert(LiveDotRole, "liveDot");
    return names;
}

std::optional<std::int64_t> SidebarModel::badge(Screen screen) const
{
    std::int64_t count = 0;
    switch (screen) {
    case Screen::events:
        count = m_events;
        break;
    case Screen::processes:
        // Processes count only while there are events: with 5 processes and 0 events the row has
        // no badge.
        count = m_events > 0 ? m_processes : 0;
        break;
    case Screen::findings:
        count = m_findings;
        break;
    case Screen::monitor:
        count = m_unacknowledged;
        break;
    case Screen::sources:
        count = m_sources;
        break;
    default:
        break;
    }
    // Screens without a counter arrive here with 0 and so share the "no badge" answer with empty
    // ones.
    if (count <= 0)
        return std::nullopt;
    return count;
}

// One slot serves four store signals, so it takes all four counts again and lets the comparisons
// find what moved.
void SidebarModel::recountStore()
{
    const auto events = static_cast<std::int64_t>(m_store.events()->size());
    const auto processes = static_cast<std::int64_t>(m_store.processes().size());
    const auto findings
        = static_cast<std::int64_t>(std::count_if(m_store.findings().begin(), m_store.findings().end(),
            [](const Finding& finding) { return finding.severity >= Severity::medium; }));
    const auto sources = static_cast<std::int64_t>(m_store.sources().size());
    const bool eventsChanged = events != m_events;
    // The process badge also depends on the event count. If events go from 0 to 10 while processes
    // stay at 5, the badge goes from none to 5 although the process count is the same.
    const bool processesChanged = processes != m_processes || eventsChanged;
    const bool findingsChanged = findings != m_findings;
    const bool sourcesChanged = sources != m_sources;
    // All members are saved before the first announcement, since a directly connected view may
    // call data() from within the signal and must not read a mix of old and new counts.
    m_events = events;
    m_processes = processes;
    m_findings = findings;
    m_sources = sources;
    if (eventsChanged)
        changed(Screen::events);
    if (processesChanged)
        changed(Screen::processes);
    if (findingsChanged)
        changed(Screen::findings);
    if (sourcesChanged)
        changed(Screen::sources);
}

void SidebarModel::recountAlerts()
{
    const std::int64_t count = m_alerts.unacknowledgedCount();
    if (count == m_unacknowledged)
        return;
    m_unacknowledged = count;
    changed(Screen::monitor);
}

void SidebarModel::updateLive()
{
    const bool running = m_live.state().kind == LiveMonitor::State::Kind::running;
    // A state change that doesn't cross into or out of running, such as idle to starting, leaves
    // the dot alone.
    if (running == m_liveRunning)
        return;
    m_liveRunning = running;
    changed(Screen::live);
}

// Names both roles whichever value moved, so callers needn't say which. The screen must be in the
// table: otherwise rowOf() gives -1 and the index is invalid.
void SidebarModel::changed(Screen screen)
{
    const QModelIndex cell = index(rowOf(screen));
    emit dataChanged(cell, cell, {BadgeRole, LiveDotRole});
}
