/*
 * Three cards that show and change the state of two shared models: the first works on the live
 * monitor, the other two on the alert center. A click calls the model, the model's change signal
 * calls refresh(), and refresh() writes the model's values into the widgets, so the cards keep no
 * settings of their own. The check boxes and radio buttons are connected through clicked, which
 * setChecked() does not emit, so a refresh cannot write back to the model. Each constructor
 * creates its widgets before its first refresh(), which uses them without null checks.
 */
#include "Screens/Monitor/MonitorCards.h"

#include "Alerts/AlertCenter.h"
#include "Components/Badges.h"
#include "Components/MonitorWidgets.h"
#include "Components/ScreenParts.h"
#include "Live/LiveMonitor.h"
#include "Style/ActionText.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

using Palette::Named;
using Palette::Tint;
using Typography::Style;

namespace {

constexpr int kStatusSymbol = 38;

// A row of a symbol-and-text label and, when given, a link-style button.
struct NoticeRow {
    // Plain pointers that own nothing: label and button are children of row, and row belongs to
    // the parent given to noticeRow().
    QWidget* row;
    BadgeWidget* label;
    QPushButton* button;
};

// The label starts with a default badge, so the caller has to set one. The button text may be
// empty when it depends on a state, as in the permission row, where refresh() fills it in.
NoticeRow noticeRow(const QString& buttonText, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new BadgeWidget(BadgeStyle{}, row);
    layout->addWidget(label);
    QPushButton* button = ScreenParts::linkButton(buttonText, Style::callout, row);
    layout->addWidget(button);
    layout->addStretch(1);
    return {row, label, button};
}

// Fields not set here keep the defaults of BadgeStyle.
BadgeStyle notice(const char* symbol, const char* text, Tint tint)
{
    BadgeStyle style;
    style.symbol = QString::fromUtf8(symbol);
    style.text = QString::fromUtf8(text);
    style.tint = tint;
    style.style = Style::callout;
    return style;
}

// Makes the box without connecting it or setting its check mark: the caller connects clicked, and
// the card's refresh() sets the mark from the model.
QCheckBox* toggle(const char* text, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(ActionText::of(std::string_view(text)), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

} // namespace

// ---- Status ----

MonitorStatusCard::MonitorStatusCard(LiveMonitor& live, QWidget* parent)
    : Card({}, {}, parent)
    , m_live(live)
{
    // The monitor is held by reference and has to outlive the card. The title, the running line
    // and the button are created without text; the refresh() at the end fills them in.
    setObjectName(QStringLiteral("monitor.statusCard"));
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_symbol = new SymbolView(QStringLiteral("shield.slash"), kStatusSymbol, Tint::secondary(), top);
    m_symbol->setObjectName(QStringLiteral("monitor.statusSymbol"));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = ScreenParts::plainLabel({}, Style::title2, top);
    m_title->setObjectName(QStringLiteral("monitor.statusTitle"));
    m_title->setFont(Typography::weighted(m_title->font(), QFont::DemiBold));
    texts->addWidget(m_title);
    // Gets the monitor itself; refresh() does not touch this line.
    m_status = new MonitorStatusLine(m_live, top);
    texts->addWidget(m_status);
    m_running = ScreenParts::plainLabel({}, Style::caption, top);
    m_running->setObjectName(QStringLiteral("monitor.runningLine"));
    Palette::useTertiaryText(m_running);
    texts->addWidget(m_running);
    // The stretch gives the texts all the spare width, which puts the button at the trailing edge.
    row->addLayout(texts, 1);

    m_button = new QPushButton(top);
    m_button->setObjectName(QStringLiteral("monitor.startStop"));
    m_button->setMinimumHeight(32);
    connect(m_button, &QPushButton::clicked, this, &MonitorStatusCard::buttonClicked);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    addWidget(top);

    // A child of the card, not of the top row, so it runs below the symbol, texts and button
    // across the card's width.
    m_explanation = ScreenParts::plainLabel({}, Style::callout, this);
    m_explanation->setObjectName(QStringLiteral("monitor.explanation"));
    Palette::useSecondaryText(m_explanation);
    addWidget(m_explanation);

    // One slot serves all five signals because the texts mix their sources: the running line
    // combines the selected events, the rate and the findings, and the explanation depends on the
    // buffer limit.
    connect(&m_live, &LiveMonitor::stateChanged, this, &MonitorStatusCard::refresh);
    connect(&m_live, &LiveMonitor::countersChanged, this, &MonitorStatusCard::refresh);
    connect(&m_live, &LiveMonitor::findingsChanged, this, &MonitorStatusCard::refresh);
    connect(&m_live, &LiveMonitor::selectedEventsChanged, this, &MonitorStatusCard::refresh);
    connect(&m_live, &LiveMonitor::bufferLimitChanged, this, &MonitorStatusCard::refresh);
    // The signals report later changes only, so the present state has to be read once here.
    refresh();
}

// Sets every part from the monitor's present state, whichever signal called it, so it can run at
// any time and repeatedly.
void MonitorStatusCard::refresh()
{
    using Kind = LiveMonitor::State::Kind;
    // Read once, so title, button and symbol all follow the same state.
    const Kind state = m_live.state().kind;
    const bool running = state == Kind::running;
    m_title->setText(running ? QStringLiteral("Monitoring Endpoint Security events")
                             : QStringLiteral("Background monitoring is off"));
    // May be null, which counts as 0 findings in the running line.
    const FindingsPtr findings = m_live.findings();
    m_running->setText(MonitorText::runningLine(m_live.selectedEvents().size(), m_live.ratePerSecond(),
        findings ? static_cast<std::int64_t>(findings->size()) : 0));
    m_running->setVisible(running);
    // A failed capture offers Start again, just like an idle one. While starting, this is false,
    // so the button already reads "Stop" but is disabled below until the state changes.
    const bool start = state == Kind::idle || state == Kind::failed;
    m_button->setText(start ? QStringLiteral("Start Monitoring") : QStringLiteral("Stop"));
    m_button->setDefault(start);
    m_button->setEnabled(state != Kind::starting);
    m_button->setIcon(
        Symbols::icon(start ? u"play.fill" : u"stop.fill", m_button->palette().color(QPalette::ButtonText)));
    m_explanation->setText(MonitorText::monitorExplanation(m_live.bufferLimit()));
    if (running)
        m_symbol->setSymbol(QStringLiteral("checkmark.shield.fill"), Tint::of(Named::green));
    else
        m_symbol->setSymbol(QStringLiteral("shield.slash"), Tint::secondary());
    // Outside the branches above, so that leaving the running state also ends the pulsing.
    m_symbol->setPulsing(running);
}

// Decides by the monitor's state at the time of the click, not by the button's text. While a
// capture is starting neither branch applies, so even a click that got through would do nothing.
void MonitorStatusCard::buttonClicked()
{
    using Kind = LiveMonitor::State::Kind;
    const Kind state = m_live.state().kind;
    if (state == Kind::idle || state == Kind::failed)
        m_live.start(); // returns at once; the outcome arrives as a state
    else if (state == Kind::running)
        m_live.stop();
}

// ---- Alerting ----

AlertingCard::AlertingCard(AlertCenter& alerts, QWidget* parent)
    : Card(QStringLiteral("Alerting"), QStringLiteral("bell.badge"), parent)
    , m_alerts(alerts)
{
    // The alert center is held by reference and has to outlive the card.
    setObjectName(QStringLiteral("monitor.alertingCard"));
    // The label shares the first choice's row, so its text stands on that
    // choice's baseline.
    auto* picker = new QWidget(this);
    auto* pickerGrid = new QGridLayout(picker);
    pickerGrid->setContentsMargins(0, 0, 0, 0);
    pickerGrid->setHorizontalSpacing(12);
    pickerGrid->setVerticalSpacing(4);
    auto* pickerLabel = new QLabel(QStringLiteral("Alert on"), picker);
    pickerLabel->setObjectName(QStringLiteral("monitor.alertOnLabel"));
    pickerLabel->setTextFormat(Qt::PlainText);
    m_high = new QRadioButton(QStringLiteral("High and Critical"), picker);
    m_high->setObjectName(QStringLiteral("monitor.alertOnHigh"));
    m_critical = new QRadioButton(QStringLiteral("Critical only"), picker);
    m_critical->setObjectName(QStringLiteral("monitor.alertOnCritical"));
    pickerGrid->addWidget(pickerLabel, 0, 0);
    pickerGrid->addWidget(m_high, 0, 1);
    pickerGrid->addWidget(m_critical, 1, 1);
    // Column 2 holds no widget; it takes the spare width, so the label and the choices stay
    // together at the leading side.
    pickerGrid->setColumnStretch(2, 1);
    // Not exclusive: a stored lower minimum checks neither choice.
    m_high->setAutoExclusive(false);
    m_critical->setAutoExclusive(false);
    // Without exclusivity Qt does not uncheck the other choice; refresh() does. Going from High to
    // Critical, the click sets the minimum to critical, and once the change signal arrives
    // refresh() clears the first choice and checks the second.
    connect(m_high, &QRadioButton::clicked, this, [this] { m_alerts.setMinimumSeverity(Severity::high); });
    connect(m_critical, &QRadioButton::clicked, this,
        [this] { m_alerts.setMinimumSeverity(Severity::critical); });
    addWidget(picker);

    m_notify = toggle("Show macOS notifications", "monitor.notify", this);
    // The argument is the box's new check state, since Qt flips the box before it emits clicked.
    connect(m_notify, &QCheckBox::clicked, this, [this](bool on) { m_alerts.setNotificationsEnabled(on); });
    addWidget(m_notify);
    m_sound = toggle("Play sound", "monitor.sound", this);
    connect(m_sound, &QCheckBox::clicked, this, [this](bool on) { m_alerts.setPlaySound(on); });
    addWidget(m_sound);

    // Made without a button text: refresh() picks text and visibility by the notification status.
    const NoticeRow permission = noticeRow({}, this);
    permission.row->setObjectName(QStringLiteral("monitor.permissionRow"));
    m_permission = permission.label;
    m_permission->setObjectName(QStringLiteral("monitor.permission"));
    m_permissionButton = permission.button;
    m_permissionButton->setObjectName(QStringLiteral("monitor.permissionButton"));
    connect(m_permissionButton, &QPushButton::clicked, this, &AlertingCard::permissionClicked);
    addWidget(permission.row);

    auto* test = new QPushButton(QStringLiteral("Send Test Alert"), this);
    test->setObjectName(QStringLiteral("monitor.sendTest"));
    connect(test, &QPushButton::clicked, this, [this] { m_alerts.sendTestAlert(); });
    addWidget(test);
    // Has to follow addWidget(): a layout can align only a widget it already holds. Aligned left,
    // the button keeps its own width instead of filling the card.
    contentLayout()->setAlignment(test, Qt::AlignLeft);

    connect(&m_alerts, &AlertCenter::minimumSeverityChanged, this, &AlertingCard::refresh);
    connect(&m_alerts, &AlertCenter::notificationsEnabledChanged, this, &AlertingCard::refresh);
    connect(&m_alerts, &AlertCenter::playSoundChanged, this, &AlertingCard::refresh);
    connect(&m_alerts, &AlertCenter::notificationStatusChanged, this, &AlertingCard::refresh);
    refresh();
}

// Both choices are compared for equality, so a minimum below high leaves the two of them unchecked
// rather than checking the nearest.
void AlertingCard::refresh()
{
    const Severity minimum = m_alerts.minimumSeverity();
    m_high->setChecked(minimum == Severity::high);
    m_critical->setChecked(minimum == Severity::critical);
    m_notify->setChecked(m_alerts.notificationsEnabled());
    m_sound->setChecked(m_alerts.playSound());
    // With notifications off the sound box is disabled but still shows its stored value, so the
    // choice is there again when they are turned back on.
    m_sound->setEnabled(m_alerts.notificationsEnabled());

    BadgeStyle style;
    // Lists the statuses without a default, so a compiler that checks enum switches can point out
    // a new one. A status without a case would show an empty badge and leave the button as it was.
    switch (m_alerts.notificationStatus()) {
    case NotificationAuthorization::authorized:
        style = notice("checkmark.circle.fill", "Notifications allowed", Tint::of(Named::green));
        // Nothing is left to ask for. The other two cases call show() because the status can
        // change again while the card exists.
        m_permissionButton->hide();
        break;
    case NotificationAuthorization::denied:
        style = notice("exclamationmark.triangle.fill", "Notifications are turned off for Quessabrin",
            Tint::of(Named::orange));
        m_permissionButton->setText(QStringLiteral("Open Settings"));
        m_permissionButton->show();
        break;
    case NotificationAuthorization::notDetermined:
        style = notice("questionmark.circle", "Permission not requested yet", Tint::secondary());
        m_permissionButton->setText(QStringLiteral("Allow\u2026"));
        m_permissionButton->show();
        break;
    }
    m_permission->setBadge(style);
}

// Mirrors the button text set in refresh(): when denied it opens the settings, otherwise it asks
// for permission. The answer is not awaited here; the row changes when notificationStatusChanged
// calls refresh().
void AlertingCard::permissionClicked()
{
    if (m_alerts.notificationStatus() == NotificationAuthorization::denied)
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kNotificationSettings)));
    else
        m_alerts.requestAuthorization();
}

// ---- Background ----

BackgroundCard::BackgroundCard(AlertCenter& alerts, QWidget* parent)
    : Card(QStringLiteral("Background"), QStringLiteral("menubar.rectangle"), parent)
    , m_alerts(alerts)
{
    // As in the alerting card, the alert center is only referenced and has to outlive this card.
    setObjectName(QStringLiteral("monitor.backgroundCard"));
    m_menuBar = toggle("Show in menu bar", "monitor.menuBar", this);
    connect(m_menuBar, &QCheckBox::clicked, this, [this](bool on) { m_alerts.setShowMenuBarIcon(on); });
    addWidget(m_menuBar);
    m_keepRunning = toggle("Keep monitoring after the window is closed", "monitor.keepRunning", this);
    connect(m_keepRunning, &QCheckBox::clicked, this,
        [this](bool on) { m_alerts.setKeepRunningInBackground(on); });
    addWidget(m_keepRunning);
    m_startAtLaunch = toggle("Start monitoring when Quessabrin opens", "monitor.startAtLaunch", this);
    connect(m_startAtLaunch, &QCheckBox::clicked, this,
        [this](bool on) { m_alerts.setStartCaptureAtLaunch(on); });
    addWidget(m_startAtLaunch);
    m_openAtLogin = toggle("Open Quessabrin at login", "monitor.openAtLogin", this);
    // The box has already flipped when this runs. If the login item could not be set,
    // launchAtLogin() stays false and no signal need come, so without the explicit refresh the box
    // would remain checked.
    connect(m_openAtLogin, &QCheckBox::clicked, this, [this](bool on) {
        m_alerts.setLaunchAtLogin(on);
        refresh(); // the status read back, also when it did not change
    });
    addWidget(m_openAtLogin);

    const NoticeRow approval = noticeRow(QStringLiteral("Open Settings"), this);
    m_approvalRow = approval.row;
    m_approvalRow->setObjectName(QStringLiteral("monitor.approvalRow"));
    // This badge is set once, unlike the permission badge: the row has a single message, and
    // refresh() only shows or hides it.
    approval.label->setBadge(notice(
        "exclamationmark.triangle.fill", "Approve Quessabrin in Login Items", Tint::of(Named::orange)));
    approval.button->setObjectName(QStringLiteral("monitor.approvalButton"));
    connect(approval.button, &QPushButton::clicked, this, [] {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(config).filePath(QStringLiteral("autostart"))));
    });
    addWidget(m_approvalRow);

    m_openWindow = toggle("Show the main window at launch", "monitor.openWindow", this);
    connect(m_openWindow, &QCheckBox::clicked, this, [this](bool on) { m_alerts.setOpenWindowAtLaunch(on); });
    addWidget(m_openWindow);

    QLabel* caption = ScreenParts::plainLabel(
        QStringLiteral("With all of these on, Quessabrin starts at login, asks once for your password, and "
                       "watches quietly from the menu bar."),
        Style::caption, this);
    caption->setObjectName(QStringLiteral("monitor.backgroundCaption"));
    Palette::useSecondaryText(caption);
    addWidget(caption);

    // The list works because all five signals have the same signature: auto needs one member
    // pointer type, so a signal with other parameters has to be connected separately.
    for (auto changed : {&AlertCenter::showMenuBarIconChanged, &AlertCenter::keepRunningInBackgroundChanged,
             &AlertCenter::startCaptureAtLaunchChanged, &AlertCenter::loginItemStatusChanged,
             &AlertCenter::openWindowAtLaunchChanged})
        connect(&m_alerts, changed, this, &BackgroundCard::refresh);
    refresh();
}

// Besides the values it applies a chain of dependencies: keeping the monitor running needs the
// menu bar icon, and the choice about the window needs both. With the icon on and background
// running off, the second box is enabled and the window box is not; with the icon off, both are
// disabled.
void BackgroundCard::refresh()
{
    const bool menuBar = m_alerts.showMenuBarIcon();
    const bool keep = m_alerts.keepRunningInBackground();
    m_menuBar->setChecked(menuBar);
    m_keepRunning->setChecked(keep);
    // Only the enabled state follows the icon. A stored "on" stays checked while disabled, and the
    // model is not changed.
    m_keepRunning->setEnabled(menuBar);
    m_startAtLaunch->setChecked(m_alerts.startCaptureAtLaunch());
    m_openAtLogin->setChecked(m_alerts.launchAtLogin());
    // Follows the login item's status alone, not the check mark above it, so the notice disappears
    // as soon as a status change reports that no approval is needed.
    m_approvalRow->setVisible(m_alerts.loginItemStatus() == LoginItemStatus::requiresApproval);
    m_openWindow->setChecked(m_alerts.openWindowAtLaunch());
    // Tests both values, because keep can still be stored as true while the icon is off and its
    // own box is disabled.
    m_openWindow->setEnabled(keep && menuBar);
}
