/*
 * Tests the monitor screen end to end: the alert table and its selection, the detail pane, the
 * settings cards, the error dialog, export, keyboard use and layout. A test calls make() to write
 * an alerts file and build services over it, then constructs the view, and acts through clicks,
 * keys or the view's own methods. Results are read from both sides, the widgets and the alert
 * center, because selecting a single alert also acknowledges it. Fakes stand in for file dialogs,
 * notifications and the login item, so a test decides their answers and reads what was asked of
 * them.
 */
#include "../support/LiveMonitorTestAccess.h"
#include "Components/Badges.h"
#include "Components/CodeBox.h"
#include "Components/ContentUnavailable.h"
#include "Components/KeyValueRow.h"
#include "Components/MonitorWidgets.h"
#include "Components/ScreenParts.h"
#include "LayoutChecks.h"
#include "MonitorFixtures.h"
#include "Screens/Monitor/AlertDetail.h"
#include "Screens/Monitor/MonitorCards.h"
#include "Screens/Monitor/MonitorView.h"
#include "ServicesHarness.h"
#include "Shell/MainWindow.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

using ::testing::IsEmpty;

namespace {

// Lets expected lists be written as plain literals; they are read as UTF-8.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// Base of the tests here. The harness and the dialogs are members and the views are locals of the
// test body, so a view is destroyed before the objects it refers to.
class MonitorViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Services over an alerts file holding `alerts`.
    AppServices& make(const std::vector<MonitorAlert>& alerts, ServicesHarness::Options options = {})
    {
        // An empty list writes no file, which is how a test gets an empty history.
        if (!alerts.empty()) {
            EXPECT_EQ(AlertsFile::write(m_harness.path(QStringLiteral("alerts.json")).toStdString(), alerts),
                std::nullopt);
        }
        AppServices& services = m_harness.make(options);
        // Catches an alerts file that was written but not loaded in full, before it shows up as a
        // puzzling failure further on.
        EXPECT_EQ(services.alerts().alerts().size(), alerts.size());
        return services;
    }
    AlertCenter& alerts() { return m_harness.services().alerts(); }
    // Returns a pointer into the alert center's own list, or null when the id is not there. Use it
    // at once and look it up again after a change to the list.
    const MonitorAlert* stored(const Uuid& id)
    {
        for (const MonitorAlert& alert : alerts().alerts()) {
            if (alert.id == id)
                return &alert;
        }
        return nullptr;
    }
    // False for an id that is gone as well as for an alert that is still new, so it cannot tell
    // the two apart.
    bool acknowledged(const Uuid& id) { return stored(id) && stored(id)->acknowledged; }

    // Runs pending events and then the deferred deletions, which processEvents() leaves alone.
    // Checks that a closed dialog or a replaced detail is gone depend on the second step.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The size is set before the window appears. Calling it again on a visible window resizes it
    // and lets the layout settle, which the two-size layout tests use.
    static void show(QWidget& widget, QSize size = {1440, 900})
    {
        widget.resize(size);
        widget.show();
        QApplication::setActiveWindow(&widget);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        settle();
    }
    // Clicks the row of `id` as a user would (a plain click replaces the selection).
    static void click(MonitorView& view, const Uuid& id, Qt::KeyboardModifiers modifiers = {})
    {
        // rowOf() gives -1 for an alert the filter hides. The ASSERT then leaves only this helper,
        // without a click, and the test body carries on.
        const int row = view.model().rowOf(id);
        ASSERT_GE(row, 0);
        QTableView* table = view.table();
        // visualRect() is in viewport coordinates, so the click must go to the viewport; sent to
        // the table itself it would be off by the height of the header.
        const QRect cell = table->visualRect(view.model().index(row, AlertTableModel::rule));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    // Tells by the type of the stack's current page whether the pane is empty. "detail" is this
    // helper's own marker for a page that is not the empty state, not a text on the screen.
    static QString paneTitle(MonitorView& view)
    {
        auto* inspector = view.findChild<QStackedWidget*>(QStringLiteral("monitor.inspector"));
        if (auto* empty = qobject_cast<ContentUnavailable*>(inspector->currentWidget()))
            return empty->title();
        return QStringLiteral("detail");
    }

    ServicesHarness m_harness;
    // With saveTo left unset it acts like a user who cancels the file chooser.
    FakeDialogs m_dialogs;
};

// ---- Selection and acknowledgement ----

TEST_F(MonitorViewTest, UnderNewOnlyTheChosenRowIsAcknowledgedLeavesAndKeepsItsDetail)
{
    const auto fixture = fixtureAlerts(5);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // Checks the model's signals and indexes for consistency while rows are removed under the
    // filter; it must live as long as the changes it watches.
    QAbstractItemModelTester tester(&view.model());
    show(view);
    view.findChild<QCheckBox*>(QStringLiteral("monitor.newOnly"))->click();
    ASSERT_EQ(view.model().rowCount(), 5);

    // Choosing the row acknowledges it, which takes it out of the "new only" table. The view must
    // not treat that removal as the user clearing the selection, or the detail would vanish as
    // soon as it opened.
    click(view, fixture[2].id);
    EXPECT_TRUE(acknowledged(fixture[2].id));
    EXPECT_EQ(view.model().rowOf(fixture[2].id), -1); // gone from the table at once
    EXPECT_EQ(view.model().rowCount(), 4);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->alert().id, fixture[2].id);
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[2].id});
    // The view keeps its selection by id, apart from the table's. The id outlives the row, while
    // the table has nothing left to highlight.
    EXPECT_TRUE(view.table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(alerts().unacknowledgedCount(), 4);
}

TEST_F(MonitorViewTest, TwoRowsAcknowledgeNeitherAndNarrowingToOneAcknowledgesIt)
{
    const auto fixture = fixtureAlerts(5);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    click(view, fixture[1].id);
    ASSERT_TRUE(acknowledged(fixture[1].id));
    // With a modifier the click adds to the selection. Two alerts have no single detail, so the
    // pane shows its empty state, and the second alert stays new.
    click(view, fixture[3].id, Qt::ControlModifier);
    EXPECT_EQ(view.selection().size(), 2u);
    EXPECT_FALSE(acknowledged(fixture[3].id));
    EXPECT_EQ(paneTitle(view), QStringLiteral("No alert selected"));

    click(view, fixture[1].id, Qt::ControlModifier); // leaves fixture[3] alone
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[3].id});
    // Acknowledging follows from ending up with exactly one selected alert, not from clicking it:
    // this click was on the other row.
    EXPECT_TRUE(acknowledged(fixture[3].id));
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->alert().id, fixture[3].id);
}

// The alert center's selected id works as a request: the view takes it, clears it and selects that
// alert. Both moments are covered, a request waiting when the view is built and one made while it
// is open.
TEST_F(MonitorViewTest, ASelectedAlertIsTakenWhenBuiltAndWhileShown)
{
    const auto fixture = fixtureAlerts(6);
    make(fixture);
    alerts().setSelectedAlertID(fixture[4].id);
    MonitorView view(m_harness.services(), m_dialogs);
    // Cleared once taken, so the same alert can be asked for again and a view built later does not
    // repeat the selection.
    EXPECT_EQ(alerts().selectedAlertID(), std::nullopt);
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[4].id});
    EXPECT_TRUE(acknowledged(fixture[4].id));
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->alert().id, fixture[4].id);
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().size(), 1);

    show(view);
    alerts().setSelectedAlertID(fixture[1].id);
    EXPECT_EQ(alerts().selectedAlertID(), std::nullopt);
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[1].id});
    EXPECT_TRUE(acknowledged(fixture[1].id));
    EXPECT_EQ(view.detail()->alert().id, fixture[1].id);
    // The current index has to move along with the selection, since arrow keys start from it.
    EXPECT_EQ(view.table()->currentIndex().row(), view.model().rowOf(fixture[1].id));
}

TEST_F(MonitorViewTest, AnIdThatNamesNoAlertShowsTheEmptyStateAndAcknowledgesNothing)
{
    const auto fixture = fixtureAlerts(3);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // The fixture's ids start at 0x1000, so this one matches nothing. The request is still used
    // up, otherwise it would linger for the next view.
    alerts().setSelectedAlertID(Uuid{42, 42});
    EXPECT_EQ(alerts().selectedAlertID(), std::nullopt);
    EXPECT_EQ(paneTitle(view), QStringLiteral("No alert selected"));
    EXPECT_EQ(alerts().unacknowledgedCount(), 3);

    // The shown alert deleted elsewhere (the tray's list, another screen).
    alerts().setSelectedAlertID(fixture[0].id);
    ASSERT_NE(view.detail(), nullptr);
    // The deletion goes through the alert center and not the view, so the view must notice by
    // itself that its shown alert is gone.
    alerts().deleteAlerts({fixture[0].id});
    settle();
    EXPECT_EQ(paneTitle(view), QStringLiteral("No alert selected"));
}

// ---- Deleting ----

TEST_F(MonitorViewTest, DeleteSelectedRemovesTheThreeAndClearsTheSelection)
{
    const auto fixture = fixtureAlerts(6);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    // Setting three at once passes through no single selection, so none of them is acknowledged,
    // as the count of six below confirms.
    view.setSelection({fixture[0].id, fixture[2].id, fixture[5].id});
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(alerts().unacknowledgedCount(), 6);
    view.deleteSelected();
    EXPECT_TRUE(view.selection().empty());
    ASSERT_EQ(alerts().alerts().size(), 3u);
    // Positions 0, 2 and 5 were deleted, which leaves 1, 3 and 4.
    for (const int kept : {1, 3, 4})
        EXPECT_NE(stored(fixture[static_cast<std::size_t>(kept)].id), nullptr);
    EXPECT_EQ(paneTitle(view), QStringLiteral("No alert selected"));
}

TEST_F(MonitorViewTest, TheRowMenuActsOnTheSelectionOnlyWhenItHoldsTheRow)
{
    const auto fixture = fixtureAlerts(6);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    view.setSelection({fixture[0].id, fixture[1].id});
    const int outside = view.model().rowOf(fixture[4].id);
    // A row inside the selection stands for the whole selection, a row outside it only for itself.
    // This keeps a menu opened on one row from deleting alerts selected elsewhere.
    EXPECT_EQ(view.menuTargets(view.model().rowOf(fixture[1].id)), view.selection());
    EXPECT_EQ(view.menuTargets(outside), std::unordered_set<Uuid>{fixture[4].id});

    // A right click on a row outside the selection leaves the selection alone.
    const QRect cell = view.table()->visualRect(view.model().index(outside, AlertTableModel::rule));
    // Press and release are sent separately, since a table may change its selection on either of
    // them.
    QTest::mousePress(view.table()->viewport(), Qt::RightButton, {}, cell.center());
    QTest::mouseRelease(view.table()->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(view.selection().size(), 2u);

    // Made without a parent, so the test owns the menu and frees it. The action is triggered
    // directly, without opening the menu.
    std::unique_ptr<QMenu> menu(view.rowMenu(outside, nullptr));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, texts({"Acknowledge", "Copy Summary", "-", "Delete"}));
    menu->findChild<QAction*>(QStringLiteral("monitor.menu.delete"))->trigger();
    EXPECT_EQ(stored(fixture[4].id), nullptr);
    // One of six is gone. The two selected alerts stay selected although rows were removed from
    // the same table.
    EXPECT_EQ(alerts().alerts().size(), 5u);
    EXPECT_EQ(view.selection(), (std::unordered_set<Uuid>{fixture[0].id, fixture[1].id}));
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().size(), 2);

    // Inside the selection: both go, and leave the selection.
    view.deleteAlerts(view.menuTargets(view.model().rowOf(fixture[0].id)));
    EXPECT_TRUE(view.selection().empty());
    EXPECT_EQ(alerts().alerts().size(), 3u);
}

TEST_F(MonitorViewTest, MenuAcknowledgeAndCopySummaryTakeTheTargets)
{
    auto fixture = fixtureAlerts(4);
    // Position 3 normally has the raw severity 3. The value 7 lies outside the range the fixtures
    // use, and the copied summary below names it "High".
    fixture[3].severityRaw = 7;
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // The menu's acknowledge takes ids and leaves the selection as it is, unlike a click, which
    // acknowledges by selecting.
    view.acknowledge({fixture[3].id, fixture[1].id});
    EXPECT_TRUE(acknowledged(fixture[1].id));
    EXPECT_TRUE(acknowledged(fixture[3].id));
    EXPECT_FALSE(acknowledged(fixture[0].id));
    EXPECT_TRUE(view.selection().empty()); // acknowledging selects nothing

    view.copySummary({fixture[3].id});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
        "High \u00b7 " + fixture[3].rule + " \u00b7 " + fixture[3].summary);
}

// ---- Header, overlay and enabling ----

TEST_F(MonitorViewTest, EmptyHistoryDisablesTheMenuAndSaysWhyTheTableIsEmpty)
{
    make({});
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    // One overlay serves two cases with different titles: no history at all, and a history whose
    // alerts are all hidden by the filter.
    auto* overlay = view.findChild<ContentUnavailable*>(QStringLiteral("monitor.empty"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title(), QStringLiteral("No alerts yet"));
    EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("monitor.overflow"))->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("monitor.acknowledgeAll"))->isEnabled());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("monitor.count"))->text(),
        QStringLiteral("0 total \u00b7 0 new"));

    alerts().sendTestAlert();
    // Checked without settling, so the overlay, menu and count have to be updated within the call
    // that adds the alert.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(view.findChild<QToolButton*>(QStringLiteral("monitor.overflow"))->isEnabled());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("monitor.count"))->text(),
        QStringLiteral("1 total \u00b7 1 new"));
    view.findChild<QPushButton*>(QStringLiteral("monitor.acknowledgeAll"))->click();
    EXPECT_EQ(alerts().unacknowledgedCount(), 0);
    // The one alert is still in the history but acknowledged, so the filter leaves no rows and the
    // title changes from "No alerts yet" to "No new alerts".
    view.setShowUnacknowledgedOnly(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title(), QStringLiteral("No new alerts"));
    EXPECT_TRUE(view.findChild<QCheckBox*>(QStringLiteral("monitor.newOnly"))->isChecked());
}

// The first three flags are the stored settings put in, the last three the toggles expected to be
// enabled.
struct EnablingCase {
    const char* name;
    bool notify;
    bool menuBar;
    bool keep;
    bool soundEnabled;
    bool keepEnabled;
    bool openWindowEnabled;
};

// Sound needs notifications, and keeping the program running needs the menu bar icon. Opening the
// window at launch needs both the icon and keep running: with the icon off it is disabled although
// keep is still true.
const EnablingCase kEnabling[] = {
    {"all_on", true, true, true, true, true, true},
    {"notifications_off", false, true, true, false, true, true},
    {"menu_bar_off", true, false, true, true, false, false},
    {"keep_running_off", true, true, false, true, true, false},
};

class MonitorEnabling : public MonitorViewTest, public ::testing::WithParamInterface<EnablingCase> { };

TEST_P(MonitorEnabling, DisabledTogglesKeepTheirStoredValues)
{
    const EnablingCase& c = GetParam();
    ServicesHarness::Options options;
    options.showMenuBarIcon = c.menuBar;
    options.keepRunningInBackground = c.keep;
    // Stored as on in all cases, so the checked state expected below shows that a disabled toggle
    // keeps its value instead of falling back to off.
    options.openWindowAtLaunch = true;
    make({}, options);
    alerts().setNotificationsEnabled(c.notify);
    MonitorView view(m_harness.services(), m_dialogs);
    auto* alerting = view.findChild<AlertingCard*>();
    auto* background = view.findChild<BackgroundCard*>();
    EXPECT_EQ(alerting->sound()->isEnabled(), c.soundEnabled);
    EXPECT_TRUE(alerting->sound()->isChecked());
    EXPECT_EQ(background->keepRunning()->isEnabled(), c.keepEnabled);
    // Follows the stored setting even where the toggle is disabled: in menu_bar_off it stays
    // checked and cannot be clicked.
    EXPECT_EQ(background->keepRunning()->isChecked(), c.keep);
    EXPECT_EQ(background->openWindow()->isEnabled(), c.openWindowEnabled);
    EXPECT_TRUE(background->openWindow()->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorEnabling, ::testing::ValuesIn(kEnabling),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorViewTest, AStoredMediumMinimumChecksNeitherChoice)
{
    make({});
    // Medium can be stored but is not among the card's two choices. The card has to show neither
    // as chosen, since marking the nearest one would claim a setting the user does not have.
    alerts().setMinimumSeverity(Severity::medium);
    MonitorView view(m_harness.services(), m_dialogs);
    auto* card = view.findChild<AlertingCard*>();
    EXPECT_FALSE(card->highAndCritical()->isChecked());
    EXPECT_FALSE(card->criticalOnly()->isChecked());
    // From the unchecked state the first click must still store a value, and afterwards the two
    // choices exclude each other.
    card->criticalOnly()->click();
    EXPECT_EQ(alerts().minimumSeverity(), Severity::critical);
    EXPECT_FALSE(card->highAndCritical()->isChecked());
    card->highAndCritical()->click();
    EXPECT_EQ(alerts().minimumSeverity(), Severity::high);
    EXPECT_FALSE(card->criticalOnly()->isChecked());
}

TEST_F(MonitorViewTest, TheAlertOnLabelStandsOnTheFirstChoicesBaseline)
{
    make({});
    MonitorView view(m_harness.services(), m_dialogs);
    // The window has to be laid out first, because the check compares real positions.
    show(view, {1100, 720});
    settle();
    auto* label = view.findChild<QLabel*>(QStringLiteral("monitor.alertOnLabel"));
    auto* choice = view.findChild<QRadioButton*>(QStringLiteral("monitor.alertOnHigh"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(choice, nullptr);
    // Both draw their text centred in a box: the label in its contents, the
    // choice in the part of it beside the indicator.
    const auto baseline = [](const QWidget* widget, const QRect& box) {
        // Height above the text is half of what the box has left over. A box at y 100 and 22 high
        // with a font 16 high and an ascent of 12 gives 100 + 3 + 12 = 115.
        const QFontMetrics metrics(widget->font());
        return widget->mapTo(widget->window(), box.topLeft()).y() + (box.height() - metrics.height()) / 2
            + metrics.ascent();
    };
    // The style gives the text part of a radio button without the indicator, and needs the
    // widget's state and text to work it out.
    QStyleOptionButton option;
    option.initFrom(choice);
    option.text = choice->text();
    const QRect text = choice->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, choice);
    ASSERT_TRUE(label->alignment() & Qt::AlignVCenter);
    // Halving an odd remainder drops half a pixel, so the two baselines may differ by one.
    EXPECT_NEAR(baseline(label, label->contentsRect()), baseline(choice, text), 1);
}

TEST_F(MonitorViewTest, LoginItemAwaitingApprovalShowsTheToggleOnAndTheApprovalRow)
{
    make({});
    m_harness.loginItem().current = LoginItemStatus::requiresApproval; // changed outside the program
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    auto* card = view.findChild<BackgroundCard*>();
    // Awaiting approval counts as on, because the item is registered; the extra row tells the user
    // that a step is left.
    EXPECT_TRUE(card->openAtLogin()->isChecked());
    EXPECT_TRUE(card->approvalRow()->isVisible());

    card->openAtLogin()->click(); // off: unregisters
    // The recorded calls hold one false, so the click asked once to unregister and did not try to
    // register again.
    EXPECT_EQ(m_harness.loginItem().calls, std::vector<bool>{false});
    EXPECT_FALSE(card->openAtLogin()->isChecked());
    EXPECT_FALSE(card->approvalRow()->isVisible());

    // A failure keeps the toggle on what the item reports and shows the reason.
    m_harness.loginItem().failure = QStringLiteral("Permission denied");
    // This click tries to register. The item reports an error and stays off, so the toggle must go
    // back, although the click itself had just checked it.
    card->openAtLogin()->click();
    EXPECT_FALSE(card->openAtLogin()->isChecked());
    auto* box = view.findChild<QMessageBox*>(QStringLiteral("monitor.errorBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't update the login item: Permission denied"));
}

TEST_F(MonitorViewTest, PermissionRowFollowsTheNotificationStatus)
{
    make({});
    // An empty button text means that the button is hidden, not that it is shown without a label.
    struct Case {
        NotificationAuthorization status;
        const char* text;
        const char* button; // empty: none
    };
    const Case cases[] = {
        {NotificationAuthorization::authorized, "Notifications allowed", ""},
        {NotificationAuthorization::denied, "Notifications are turned off for Quessabrin", "Open Settings"},
        {NotificationAuthorization::notDetermined, "Permission not requested yet", "Allow\u2026"},
    };
    // A new view for each status, since the status is read when the view is built; changing the
    // fake under an open view would not be enough.
    for (const Case& c : cases) {
        m_harness.notifier().status = c.status;
        MonitorView view(m_harness.services(), m_dialogs); // built: reads the status again
        show(view, {1100, 720});
        auto* card = view.findChild<AlertingCard*>();
        EXPECT_EQ(card->permission()->badge().text.toStdString(), c.text);
        // Needs the view to be shown, as a button in an unshown window counts as not visible
        // whatever the card decided.
        EXPECT_EQ(card->permissionButton()->isVisible(), *c.button != 0) << c.text;
        if (*c.button) {
            EXPECT_EQ(card->permissionButton()->text().toStdString(), c.button);
        }
    }
    m_harness.notifier().status = NotificationAuthorization::notDetermined;
    MonitorView view(m_harness.services(), m_dialogs);
    // Counted as a difference, so requests made earlier in the test do not matter. Building the
    // view must not ask by itself either; only the click may add one.
    const int before = m_harness.notifier().authorizationRequests;
    view.findChild<AlertingCard*>()->permissionButton()->click();
    EXPECT_EQ(m_harness.notifier().authorizationRequests, before + 1);
}

TEST_F(MonitorViewTest, StatusCardByState)
{
    make({});
    MonitorView view(m_harness.services(), m_dialogs);
    auto* card = view.findChild<MonitorStatusCard*>();
    LiveMonitor& live = m_harness.services().live();
    // While starting, the title still says that monitoring is off, but the button already reads
    // "Stop" and is disabled. Only running gives the checkmark and the pulsing symbol.
    struct Case {
        LiveMonitor::State state;
        const char* title;
        const char* button;
        bool enabled;
    };
    const Case cases[] = {
        {LiveMonitor::State::idle(), "Background monitoring is off", "Start Monitoring", true},
        {LiveMonitor::State::starting(), "Background monitoring is off", "Stop", false},
        {LiveMonitor::State::running(), "Monitoring Endpoint Security events", "Stop", true},
        {LiveMonitor::State::failed(QStringLiteral("eslogger is missing")), "Background monitoring is off",
            "Start Monitoring", true},
    };
    for (const Case& c : cases) {
        LiveMonitorTestAccess::setState(live, c.state);
        EXPECT_EQ(card->title()->text().toStdString(), c.title);
        EXPECT_EQ(card->button()->text().toStdString(), c.button);
        EXPECT_EQ(card->button()->isEnabled(), c.enabled) << c.button;
        EXPECT_EQ(card->symbol()->symbol(),
            c.state.kind == LiveMonitor::State::Kind::running ? QStringLiteral("checkmark.shield.fill")
                                                              : QStringLiteral("shield.slash"));
        EXPECT_EQ(card->symbol()->isPulsing(), c.state.kind == LiveMonitor::State::Kind::running) << c.title;
    }
    // Relies on the failed state being last in the table: the card still shows that state's
    // message here.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("monitorStatus.text"))->text(),
        QStringLiteral("eslogger is missing"));
    // Leaves the monitor idle before the view and the services are torn down.
    LiveMonitorTestAccess::setState(live, LiveMonitor::State::idle());
}

// ---- Error dialog ----

TEST_F(MonitorViewTest, TheErrorDialogFollowsLastErrorAndClosingClearsIt)
{
    make({});
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    alerts().setLastError(QStringLiteral("first"));
    auto* box = view.findChild<QMessageBox*>(QStringLiteral("monitor.errorBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Quessabrin"));
    EXPECT_EQ(box->text(), QStringLiteral("first"));
    // A second error while the box is open replaces its text. Opening another box would stack
    // dialogs, and closing one of them would clear the error the other still shows.
    alerts().setLastError(QStringLiteral("second"));
    EXPECT_EQ(view.findChildren<QMessageBox*>().size(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("second"));
    // Closing the box is what clears the error in the alert center. The widget itself goes later
    // by deferred deletion, hence the settle() before looking for it again.
    box->reject(); // Escape
    EXPECT_EQ(alerts().lastError(), std::nullopt);
    settle();
    EXPECT_EQ(view.findChild<QMessageBox*>(QStringLiteral("monitor.errorBox")), nullptr);
}

// ---- Export ----

TEST_F(MonitorViewTest, ExportWritesEveryAlertWithSortedKeysWhateverTheFilter)
{
    const auto fixture = fixtureAlerts(5, 3);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // Neither the filter nor the selection may narrow the export. Selecting position 1 also
    // acknowledges it and takes it out of the filtered table, yet it must appear in the file,
    // marked as acknowledged.
    view.setShowUnacknowledgedOnly(true);
    view.setSelection({fixture[1].id});
    const QString target = m_harness.path(QStringLiteral("export.json"));
    m_dialogs.saveTo = target;
    // The spy is connected before the export starts, so the signal cannot be missed.
    QSignalSpy finished(&view, &MonitorView::exportFinished);
    view.exportJSON();
    // wait() returns true only for a signal that arrives while it waits, so this also requires the
    // export to finish later through the event loop and not inside exportJSON().
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(m_dialogs.suggestedNames, QStringList{QStringLiteral("quessabrin-alerts.json")});
    EXPECT_THAT(m_dialogs.errors, IsEmpty());

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Reading the file back with the same decoder as the alerts file proves that an export has
    // that format and keeps order, kind and acknowledgement.
    const auto back
        = AlertsFile::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 5u);
    EXPECT_EQ((*back)[1].id, fixture[1].id);
    EXPECT_TRUE((*back)[1].acknowledged);
    EXPECT_EQ((*back)[3].kind, MonitorAlert::Kind::monitor);
    // Sorted keys: "acknowledged" opens every object.
    EXPECT_TRUE(bytes.contains("{\n    \"acknowledged\""));
    // A file opening its objects with the id would decode just as well, so the key order has to be
    // checked on the bytes.
    EXPECT_FALSE(bytes.contains("{\n    \"id\""));
}

// A save target that cannot be written, and whether the test has to create it first.
struct ExportFailureCase {
    const char* name;
    const char* target; // under the test folder
    // When true, the target path itself is made into a folder, so a file of that name cannot be
    // created.
    bool makeFolder;
};

// The two ways a path can fail: the name is taken by a folder, or the folder that should hold the
// file does not exist.
const ExportFailureCase kExportFailures[] = {
    {"target_is_a_folder", "folder", true},
    {"folder_is_missing", "missing/alerts.json", false},
};

class MonitorExportFailure : public MonitorViewTest,
                             public ::testing::WithParamInterface<ExportFailureCase> { };

TEST_P(MonitorExportFailure, ShowsTheReasonAndWritesNothing)
{
    const ExportFailureCase& c = GetParam();
    make(fixtureAlerts(2));
    const QString target = m_harness.path(QString::fromLatin1(c.target));
    if (c.makeFolder) {
        ASSERT_TRUE(QDir().mkpath(target));
    }
    MonitorView view(m_harness.services(), m_dialogs);
    m_dialogs.saveTo = target;
    QSignalSpy finished(&view, &MonitorView::exportFinished);
    view.exportJSON();
    ASSERT_TRUE(finished.wait(60000));
    // A failed export still reports that it finished, with false, so whoever waits for the signal
    // is not left hanging.
    EXPECT_FALSE(finished.front().front().toBool());
    ASSERT_EQ(m_dialogs.errors.size(), 1);
    EXPECT_TRUE(m_dialogs.errors.front().startsWith(QStringLiteral("Couldn't export the alerts to")))
        << m_dialogs.errors.front().toStdString();
    // The target is as it was: the folder is still a folder, and the missing one has not been
    // created to make room for the file.
    EXPECT_EQ(QFileInfo(target).isDir(), c.makeFolder);
    // An empty listing also rules out a partly written or temporary file left in the folder. A
    // path that does not exist lists as empty too.
    EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    EXPECT_FALSE(QFileInfo(target).isFile());
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorExportFailure, ::testing::ValuesIn(kExportFailures),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorViewTest, ACancelledChooserWritesNothing)
{
    make(fixtureAlerts(2));
    MonitorView view(m_harness.services(), m_dialogs);
    QSignalSpy finished(&view, &MonitorView::exportFinished);
    // No target is set in the dialogs, which stands for cancelling. That is not an error: neither
    // a finished signal nor a message may follow.
    view.exportJSON();
    settle();
    EXPECT_EQ(finished.size(), 0);
    EXPECT_THAT(m_dialogs.errors, IsEmpty());
}

// ---- Keyboard ----

TEST_F(MonitorViewTest, ArrowsMoveAndAcknowledgeShiftExtendsAndTheMenuKeyOpensTheMenu)
{
    const auto fixture = fixtureAlerts(6);
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    show(view);
    QTableView* table = view.table();
    table->setFocus();
    // The click gives the arrow keys their starting row as well as selecting the first alert.
    click(view, fixture[0].id);
    // Moving by key goes through the same single selection as a click, so each alert passed on the
    // way is acknowledged.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[1].id});
    EXPECT_TRUE(acknowledged(fixture[1].id));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(view.selection(), std::unordered_set<Uuid>{fixture[2].id});
    EXPECT_TRUE(acknowledged(fixture[2].id));

    // Extending makes two selected alerts, so the new one stays unacknowledged and the pane falls
    // back to its empty state.
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selection(), (std::unordered_set<Uuid>{fixture[2].id, fixture[3].id}));
    EXPECT_FALSE(acknowledged(fixture[3].id));
    EXPECT_EQ(paneTitle(view), QStringLiteral("No alert selected"));

    // The key event returns with the menu still open, so the menu must be a popup; a blocking
    // exec() would hold the test here.
    QTest::keyClick(table, Qt::Key_Menu);
    QMenu* menu = nullptr;
    // A popup is a window of its own, so it is looked for among the top-level widgets. The
    // visibility check skips a closed menu that has not been deleted yet.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("monitor.menu") && widget->isVisible())
            menu = qobject_cast<QMenu*>(widget);
    }
    ASSERT_NE(menu, nullptr);
    menu->close();
    settle();
}

// ---- Layout ----

TEST_F(MonitorViewTest, NothingClippedOrOverlappingAtBothSizes)
{
    const auto fixture = fixtureAlerts(12, 5);
    make(fixture);
    // Adds the approval row to the background card, so the layout is tested with more content in
    // it.
    m_harness.loginItem().current = LoginItemStatus::requiresApproval;
    MonitorView view(m_harness.services(), m_dialogs);
    // The same view is used for both sizes, so the second pass tests shrinking an open view, not
    // just building a small one.
    for (const QSize size : {QSize(1440, 900), QSize(1100, 720)}) {
        show(view, size);
        view.setSelection({fixture[0].id});
        settle();
        EXPECT_THAT(LayoutChecks::all(&view), IsEmpty()) << size.width();
    }
}

TEST_F(MonitorViewTest, InTheWindowBesideTheSidebarNothingIsClipped)
{
    const auto fixture = fixtureAlerts(12, 5);
    make(fixture);
    m_harness.loginItem().current = LoginItemStatus::requiresApproval;
    // Of the three permission texts this is the longest, and it comes with a button, which makes
    // the row hardest to fit.
    m_harness.notifier().status = NotificationAuthorization::denied;
    // Both are set before the window is built: the store decides which screen it opens, and the
    // waiting id gives that screen a detail to lay out.
    alerts().setSelectedAlertID(fixture[0].id);
    m_harness.services().store().setScreen(Screen::monitor);
    MainWindow window(m_harness.services(), m_dialogs);
    for (const QSize size : {QSize(1440, 900), QSize(1100, 720)}) {
        show(window, size);
        ASSERT_NE(qobject_cast<MonitorView*>(window.currentScreen()), nullptr);
        EXPECT_THAT(LayoutChecks::all(window.currentScreen()), IsEmpty()) << size.width();
        // The settings fit their pane's width: it has no horizontal scrolling,
        // so anything wider would be cut off (the cards stack instead).
        auto* settings = window.currentScreen()->findChild<QScrollArea*>(QStringLiteral("monitor.settings"));
        ASSERT_NE(settings, nullptr);
        // With no horizontal scrolling the layout check alone could pass while content sticks out
        // of the viewport, so the widths are compared as well.
        EXPECT_LE(settings->widget()->width(), settings->viewport()->width()) << size.width();
    }
}

TEST_F(MonitorViewTest, TheDetailShowsEveryFieldAndLeavesOutAbsentOnes)
{
    auto fixture = fixtureAlerts(3, 1);
    fixture[2].technique = "x y"; // only from an edited file: plain text, no link
    fixture[2].user = "";
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // Asks the view for its detail on each call, since the pane's widgets change with the
    // selection.
    const auto keys = [&] {
        QStringList out;
        for (KeyValueRow* row : view.detail()->findChildren<KeyValueRow*>())
            out.append(row->key());
        return out;
    };

    view.setSelection({fixture[0].id});
    // The technique is missing from these keys because it is shown by a label of its own, checked
    // next.
    EXPECT_EQ(keys(), texts({"Event time", "Alerted", "User", "Process", "Tactic"}));
    EXPECT_NE(view.detail()->findChild<SeverityBadge*>(QStringLiteral("alert.kind")), nullptr);
    auto* link = view.detail()->findChild<QLabel*>(QStringLiteral("alert.techniqueLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->textFormat(), Qt::RichText);
    // The dot in T1562.001 becomes a slash in the link's path, so a sub-technique leads to its own
    // page.
    EXPECT_TRUE(link->text().contains(QStringLiteral("https://attack.mitre.org/techniques/T1562/001/")));
    EXPECT_EQ(view.detail()->findChild<QLabel*>(QStringLiteral("alert.evidenceTitle"))->text(),
        QStringLiteral("Evidence (2 events)"));
    EXPECT_EQ(view.detail()->findChildren<CodeBox*>(QStringLiteral("alert.evidence")).size(), 2);
    // Copies both evidence entries with an empty line between them, so entries that hold several
    // lines stay apart.
    view.detail()->copyEvidence();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
        fixture[0].evidence[0] + "\n\n" + fixture[0].evidence[1]);

    // Absent fields lose their heading along with their value; an empty heading would look like
    // data that failed to load. A plain label takes the place of the severity badge.
    view.setSelection({fixture[1].id}); // of the monitor: no process, technique or evidence
    EXPECT_EQ(keys(), texts({"Event time", "Alerted", "User", "Tactic"}));
    EXPECT_EQ(view.detail()->findChild<QWidget*>(QStringLiteral("alert.technique")), nullptr);
    EXPECT_EQ(view.detail()->findChild<QWidget*>(QStringLiteral("alert.evidenceHeading")), nullptr);
    EXPECT_EQ(view.detail()->findChild<SeverityBadge*>(), nullptr);
    EXPECT_NE(view.detail()->findChild<QLabel*>(QStringLiteral("alert.kind.text")), nullptr);

    view.setSelection({fixture[2].id});
    // Fetched again, as the earlier pointer belongs to the detail of another alert.
    link = view.detail()->findChild<QLabel*>(QStringLiteral("alert.techniqueLink"));
    ASSERT_NE(link, nullptr);
    // Text that is not a technique id must not be read as markup or made into a link, so the label
    // is switched to plain text.
    EXPECT_EQ(link->textFormat(), Qt::PlainText);
    EXPECT_EQ(link->text(), QStringLiteral("x y"));
    for (KeyValueRow* row : view.detail()->findChildren<KeyValueRow*>()) {
        if (row->key() == QStringLiteral("User")) {
            // An empty user keeps its row and shows a dash, unlike an absent process, whose row is
            // left out.
            EXPECT_EQ(row->shownValue(), QStringLiteral("\u2014"));
        }
    }
    view.detail()->copySummary();
    // The detail copies the summary alone, while the table's copy puts severity and rule in front
    // of it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), fixture[2].summary);
}

// The malware alert's summary and evidence wrap in the detail's pane: each
// box shows every line, as tall as the lines and its padding.
TEST_F(MonitorViewTest, TheDetailsBoxesShowEveryWrappedLine)
{
    auto fixture = fixtureAlerts(1);
    // The long path has few places to break, which is what makes fitting it hard.
    fixture[0].summary = "MACOS.SOMA.AMOS: /Users/wrenfold/Library/Application Support/.helper/.updater";
    fixture[0].evidence
        = {"2026-09-27T17:36:45.836 xp_malware_detected\n"
           "process: /Library/Apple/System/Library/CoreServices/XProtect.app/Contents/MacOS/"
           "XProtectRemediatorSoma\n"
           "pid=446 ppid=1 euid=0(root) signer=Apple platform id=com.apple.XProtectFramework.plugins.Soma\n"
           "path: /Users/wrenfold/Library/Application Support/.helper/.updater\n"
           "malware: MACOS.SOMA.AMOS\n"
           "detected executable: /Users/wrenfold/Library/Application Support/.helper/.updater\n"
           "detail: MACOS.SOMA.AMOS: /Users/wrenfold/Library/Application Support/.helper/.updater",
            "2026-09-27T17:36:46.001 exit pid=446"};
    make(fixture);
    MonitorView view(m_harness.services(), m_dialogs);
    // Selected before the view is shown, so the boxes first get their text without a final width
    // and must adapt their height once they are laid out.
    view.setSelection({fixture[0].id});
    for (const QSize size : {QSize(1440, 900), QSize(1100, 720)}) {
        show(view, size);
        const auto boxes = view.detail()->findChildren<CodeBox*>();
        // One box for the summary and one for each of the two evidence entries. Index 1 is the
        // first entry, with seven paragraphs, so wrapping means more than seven lines.
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_THAT(LayoutChecks::clippedText(view.detail()), IsEmpty()) << size.width();
        // The evidence wraps: more lines than paragraphs.
        EXPECT_GT(boxes[1]->editor()->document()->lineCount(), boxes[1]->text().count(u'\n') + 1);
        // Ties the height of the box to that of its editor at both widths, so a box that kept its
        // height from the earlier size would fail here.
        for (const CodeBox* box : boxes)
            EXPECT_EQ(box->height(), box->editor()->height() + 2 * CodeBox::kPadding - 1);
    }
}

TEST_F(MonitorViewTest, GrabsForReview)
{
    // The grabs are meant to be looked at, so without a folder the test is skipped and not passed.
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    auto fixture = fixtureAlerts(14, 6);
    // Marks positions 3, 7 and 11; with the monitor's event at 6 the pictures show both kinds and
    // both states.
    for (std::size_t i = 3; i < fixture.size(); i += 4)
        fixture[i].acknowledged = true;
    make(fixture);
    m_harness.services().store().setScreen(Screen::monitor);
    forEachReviewPalette([&](const QString& name) {
        for (const QSize size : {QSize(1440, 900), QSize(1100, 720)}) {
            // Set anew for each window, because the screen inside takes the request and clears it;
            // set once, only the first picture would show a detail.
            alerts().setSelectedAlertID(fixture[0].id);
            MainWindow window(m_harness.services(), m_dialogs);
            show(window, size);
            settle();
            // The file name carries palette and width, so the pictures of one run do not overwrite
            // each other.
            EXPECT_TRUE(window.grab().save(
                folder + QStringLiteral("/monitor-%1-%2.png").arg(name).arg(size.width())));
        }
    });
}

} // namespace
