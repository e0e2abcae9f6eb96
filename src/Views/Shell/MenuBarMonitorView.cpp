/*
 * Builds a fixed set of widgets once in the constructor and from then on changes only their text,
 * visibility and alert rows. Data comes in through signals: LiveMonitor state and the minimum
 * severity lead to refreshState, the alert list leads to refreshAlerts, and both read the services
 * again and not a signal argument. Clicks go the other way, straight into the services, and their
 * effect shows only when a signal comes back. No monitor or alert state is cached here, so the
 * services stay the one source of truth.
 */
#include "Shell/MenuBarMonitorView.h"

#include "Components/Badges.h"
#include "Components/MonitorWidgets.h"
#include "Components/ScreenParts.h"
#include "Services/AppServices.h"
#include "Style/ActionText.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Typography::Style;

namespace {

// The parent owns the button; the caller still has to put it in a layout and connect it.
QPushButton* footerButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(ActionText::of(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setFlat(true);
    return button;
}

} // namespace

MenuBarMonitorView::MenuBarMonitorView(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    // Set before any button exists and looked up at each click, so a function assigned after
    // construction takes effect too.
    quit = [] { QCoreApplication::quit(); };
    setObjectName(QStringLiteral("menuBarMonitor"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // Header: the symbol, the title and the status line.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // The symbol takes its size from the line height of the title2 font, so it grows and shrinks
    // with the widget's font and not by a fixed pixel count.
    const int symbolSize = QFontMetrics(Typography::font(Style::title2, font())).height();
    header->addWidget(
        new SymbolView(QStringLiteral("shield.lefthalf.filled"), symbolSize, Palette::Tint::accent(), this),
        0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    QLabel* title = ScreenParts::plainLabel(QStringLiteral("Quessabrin Monitor"), Style::headline, this);
    title->setObjectName(QStringLiteral("menuBarMonitor.title"));
    title->setFont(Typography::weighted(title->font(), QFont::DemiBold));
    titles->addWidget(title);
    // The status line is given the monitor itself; refreshState does not write to it.
    m_status = new MonitorStatusLine(services.live(), this);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Controls: start or stop, and the threshold.
    auto* controls = new QHBoxLayout;
    // Created without text or icon: refreshState supplies both before the constructor returns.
    m_startStop = new QPushButton(this);
    m_startStop->setObjectName(QStringLiteral("menuBarMonitor.startStop"));
    connect(m_startStop, &QPushButton::clicked, this, &MenuBarMonitorView::startStopClicked);
    controls->addWidget(m_startStop);
    controls->addStretch(1);
    m_threshold = ScreenParts::plainLabel({}, Style::caption, this);
    m_threshold->setObjectName(QStringLiteral("menuBarMonitor.threshold"));
    m_threshold->setWordWrap(false);
    Palette::useSecondaryText(m_threshold);
    controls->addWidget(m_threshold);
    column->addLayout(controls);
    column->addWidget(ScreenParts::divider(this));

    // The alerts.
    BadgeStyle none;
    none.symbol = QStringLiteral("checkmark.shield");
    none.text = QStringLiteral("No alerts");
    none.tint = Palette::Tint::secondary();
    none.style = Style::body;
    m_noAlerts = new BadgeWidget(none, this);
    m_noAlerts->setObjectName(QStringLiteral("menuBarMonitor.noAlerts"));
    m_noAlerts->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_noAlerts, 0, Qt::AlignHCenter);

    // One container holds the heading, the acknowledge button and the rows, so hiding it removes
    // all of them and their spacing together.
    m_recent = new QWidget(this);
    m_recent->setObjectName(QStringLiteral("menuBarMonitor.recent"));
    auto* recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(6);
    auto* recentHeader = new QHBoxLayout;
    QLabel* recentTitle
        = ScreenParts::plainLabel(QStringLiteral("Recent alerts"), Style::subheadline, m_recent);
    recentTitle->setFont(Typography::weighted(recentTitle->font(), QFont::DemiBold));
    recentTitle->setWordWrap(false);
    recentHeader->addWidget(recentTitle);
    recentHeader->addStretch(1);
    m_acknowledgeAll = ScreenParts::linkButton(QStringLiteral("Acknowledge All"), Style::caption, m_recent);
    m_acknowledgeAll->setObjectName(QStringLiteral("menuBarMonitor.acknowledgeAll"));
    // Only the center is told here. The rows and the button follow when it reports alertsChanged.
    connect(m_acknowledgeAll, &QPushButton::clicked, this, [this] { m_services.alerts().acknowledgeAll(); });
    recentHeader->addWidget(m_acknowledgeAll);
    recent->addLayout(recentHeader);
    // Starts empty and holds nothing but alert rows, which lets refreshAlerts clear it completely
    // without touching the heading.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    recent->addLayout(m_rows);
    column->addWidget(m_recent);
    column->addWidget(ScreenParts::divider(this));

    // Footer.
    auto* footer = new QHBoxLayout;
    QPushButton* open = footerButton(QStringLiteral("Open Quessabrin"), "menuBarMonitor.open", this);
    // The close request is emitted before the main window is asked for, here and in the other two
    // footer actions.
    connect(open, &QPushButton::clicked, this, [this] {
        emit closeRequested();
        m_services.showMainWindow();
    });
    footer->addWidget(open);
    QPushButton* settings = footerButton(QStringLiteral("Settings\u2026"), "menuBarMonitor.settings", this);
    connect(settings, &QPushButton::clicked, this, [this] {
        emit closeRequested();
        m_services.showMainWindow(Screen::monitor);
    });
    footer->addWidget(settings);
    footer->addStretch(1);
    QPushButton* quitButton = footerButton(QStringLiteral("Quit"), "menuBarMonitor.quit", this);
    connect(quitButton, &QPushButton::clicked, this, [this] {
        emit closeRequested();
        // Calling an empty std::function throws, so a cleared quit makes the button close the
        // popup and do nothing more.
        if (quit)
            quit();
    });
    footer->addWidget(quitButton);
    column->addLayout(footer);

    LiveMonitor& live = services.live();
    AlertCenter& alerts = services.alerts();
    // The threshold label is written by refreshState, which is why a severity change is connected
    // there and not to refreshAlerts. With this view as the receiver, the connections end when it
    // is destroyed.
    connect(&live, &LiveMonitor::stateChanged, this, &MenuBarMonitorView::refreshState);
    connect(&alerts, &AlertCenter::minimumSeverityChanged, this, &MenuBarMonitorView::refreshState);
    connect(&alerts, &AlertCenter::alertsChanged, this, &MenuBarMonitorView::refreshAlerts);
    // The signals report later changes only, so the first contents have to be pulled in by hand.
    refreshState();
    refreshAlerts();
}

// Reads the layout and not the children of m_recent: rows that were replaced but still wait for
// deletion are children, yet no longer in the layout, so they are left out.
QList<AlertRow*> MenuBarMonitorView::rows() const
{
    QList<AlertRow*> shown;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<AlertRow*>(m_rows->itemAt(i)->widget()))
            shown.append(row);
    }
    return shown;
}

// Maps the monitor's state to the button. Idle and failed offer a start, so a failed monitor can
// be tried again; every other kind reads as stop. While starting, the button therefore shows "Stop
// Monitoring" but is disabled until the next state arrives.
void MenuBarMonitorView::refreshState()
{
    using Kind = LiveMonitor::State::Kind;
    const Kind state = m_services.live().state().kind;
    const bool start = state == Kind::idle || state == Kind::failed;
    m_startStop->setText(start ? QStringLiteral("Start Monitoring") : QStringLiteral("Stop Monitoring"));
    m_startStop->setIcon(Symbols::icon(
        start ? u"play.fill" : u"stop.fill", m_startStop->palette().color(QPalette::ButtonText)));
    m_startStop->setDefault(start);
    m_startStop->setEnabled(state != Kind::starting);
    m_threshold->setText(MonitorText::thresholdText(m_services.alerts().minimumSeverity()));
}

// Rebuilds the list from nothing on each change, without comparing old and new rows. The
// visibility of the surrounding parts is then set from the same result, and the window is fitted
// last, once the new contents are known.
void MenuBarMonitorView::refreshAlerts()
{
    // The old rows go later: this may run inside a row's own click.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop, and until then the row is still a child of
            // m_recent. Hiding it keeps it from being drawn over the new rows.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item, which must be freed here; deleting it does not delete
        // the widget it held.
        delete item;
    }
    const AlertCenter& alerts = m_services.alerts();
    const auto shown = MonitorText::panelAlerts(alerts.alerts());
    for (const MonitorAlert& alert : shown) {
        // The callback outlives this function and the list it loops over, so it keeps its own copy
        // of the id and no reference to the alert.
        const Uuid id = alert.id;
        auto* row = new AlertRow(
            alert, true, [this, id] { rowClicked(id); }, m_recent);
        m_rows->addWidget(row);
    }
    m_noAlerts->setVisible(shown.empty());
    m_recent->setVisible(!shown.empty());
    // Counts the center's unacknowledged alerts, not the rows shown. At zero the button goes while
    // the rows may stay.
    m_acknowledgeAll->setVisible(alerts.unacknowledgedCount() >= 1);
    // As a window of its own the view is fitted even while hidden; inside another window, that
    // window is resized only when visible.
    if (isWindow() || (window() && window()->isVisible()))
        window()->adjustSize();
}

// Decides from the monitor's present state and not from the button's label. A click that arrives
// while it is starting matches neither branch and does nothing.
void MenuBarMonitorView::startStopClicked()
{
    using Kind = LiveMonitor::State::Kind;
    LiveMonitor& live = m_services.live();
    const Kind state = live.state().kind;
    if (state == Kind::idle || state == Kind::failed)
        live.start(); // returns at once; the outcome arrives as a state
    else if (state == Kind::running)
        live.stop();
}

void MenuBarMonitorView::rowClicked(const Uuid& id)
{
    // The selection is set before the monitor screen is asked for, so the alert is already chosen
    // when that screen comes up.
    emit closeRequested();
    m_services.alerts().setSelectedAlertID(id);
    m_services.showMainWindow(Screen::monitor);
}

void MenuBarMonitorView::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed here; other keys go to the base class, which lets them travel on to the
    // parent.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
