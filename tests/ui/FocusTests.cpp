/*
 * Checks where the keyboard focus lands when the main window changes screen by a Go command, a
 * sidebar click or a drill-down, and how keys move it between the search field and the results.
 * FocusTest starts with the sample loaded and the focus in the sidebar, so reaching a main view is
 * a real move. One parameterized suite runs over the screens and another over the kDrillDowns
 * table, and both share the check that the focus stands on a usable row. The helpers settle after
 * acting, and drill-downs also wait for rows that a worker computes.
 */
#include "Analysis/ProcessNode.h"
#include "Screens/ScreenView.h"
#include "Shell/MainMenus.h"
#include "Shell/Sidebar.h"
#include "Store/ProcessSelection.h"
#include "Style/ActionText.h"
#include "WindowHarness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <functional>
#include <string>

namespace {

// The window on the sample, shown and active, focus in the sidebar.
class FocusTest : public WindowHarness {
protected:
    void SetUp() override
    {
        WindowHarness::SetUp();
        show(window());
        loadSample();
        settle();
        // Focus is set last, after showing and loading, so that neither can move it away from the
        // known start.
        sidebarList()->setFocus(Qt::MouseFocusReason);
        settle();
    }
    void TearDown() override
    {
        // A menu left open by a test holds the keyboard, so it is closed before the base class
        // tears down.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        WindowHarness::TearDown();
    }

    QAbstractItemView* sidebarList() { return window().sidebar()->list(); }
    // Asks the window, not the application: a window remembers its focus widget even while it is
    // not the active one.
    QWidget* focused() { return window().focusWidget(); }
    // Read anew on each call, because it depends on the screen shown at that moment.
    QWidget* mainView() { return window().currentScreen()->mainView(); }

    void keyClick(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With a null target the key goes to the window itself.
        QTest::keyClick(target ? target : &window(), key, modifiers);
        settle();
    }

    void goTo(Screen screen)
    {
        // Setting the screen is skipped when it is already shown; pending work is settled either
        // way.
        if (store().screen() != screen)
            store().setScreen(screen);
        settle();
    }

    // The main view holds the focus, on a row: the selected one when a row
    // is selected.
    void expectFocusOnARowOfTheMainView(const std::string& where)
    {
        ASSERT_NE(mainView(), nullptr) << where;
        EXPECT_EQ(focused(), mainView()) << where;
        auto* items = qobject_cast<QAbstractItemView*>(mainView());
        // A main view that is not an item view, or that has no rows, needs just the focus.
        if (!items || !items->model() || items->model()->rowCount() == 0)
            return;
        // A current row is required even with no selection, as the arrow keys start from it.
        const QModelIndex current = items->currentIndex();
        EXPECT_TRUE(current.isValid()) << where;
        const QModelIndexList selected = items->selectionModel()->selectedRows();
        if (!selected.isEmpty()) {
            // Row and parent are compared instead of whole indexes: selectedRows gives indexes in
            // column 0 while the current one may be in another column. The parent matters in a
            // tree, where row 2 can exist under several nodes.
            EXPECT_EQ(current.row(), selected.front().row()) << where;
            EXPECT_EQ(current.parent(), selected.front().parent()) << where;
        }
    }
};

} // namespace

// ---- Switches by key and menu ----

class FocusOnSwitch : public FocusTest, public ::testing::WithParamInterface<Screen> { };

TEST_P(FocusOnSwitch, AGoCommandPutsTheFocusInTheNewScreensMainView)
{
    const Screen screen = GetParam();
    // From a screen other than the target, with the focus in the sidebar.
    goTo(screen == Screen::reference ? Screen::setup : Screen::reference);
    sidebarList()->setFocus(Qt::MouseFocusReason);
    settle();
    // The action's object name is "go." followed by the screen's raw value, so renaming either
    // breaks this lookup.
    QAction* item = window().findChild<QAction*>(QStringLiteral("go.") + QString::fromUtf8(rawValue(screen)));
    ASSERT_NE(item, nullptr);
    // A command with a shortcut is run by its key, pressed while the sidebar has the focus, which
    // tests the shortcut too. One without is triggered directly, since an empty sequence has no
    // first key to read.
    if (item->shortcut().isEmpty())
        item->trigger();
    else
        keyClick(sidebarList(), static_cast<Qt::Key>(item->shortcut()[0].key()),
            item->shortcut()[0].keyboardModifiers());
    ASSERT_EQ(store().screen(), screen);
    expectFocusOnARowOfTheMainView(std::string(rawValue(screen)));
}

TEST_P(FocusOnSwitch, AGoCommandToTheShownScreenTakesTheFocusThereToo)
{
    const Screen screen = GetParam();
    // The target is already on show, so the command causes no screen change and has to move the
    // focus by itself.
    goTo(screen);
    sidebarList()->setFocus(Qt::MouseFocusReason);
    settle();
    window().findChild<QAction*>(QStringLiteral("go.") + QString::fromUtf8(rawValue(screen)))->trigger();
    settle();
    EXPECT_EQ(focused(), mainView());
}

TEST_P(FocusOnSwitch, EveryTableLetsTabLeaveIt)
{
    goTo(GetParam());
    for (const QAbstractItemView* view : window().currentScreen()->findChildren<QAbstractItemView*>())
        if (qobject_cast<const QTableView*>(view)) {
            EXPECT_FALSE(view->tabKeyNavigation()) << view->objectName().toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, FocusOnSwitch, ::testing::ValuesIn(kAllScreens), screenTestName);

TEST_F(FocusTest, TheFirstArrowPicksTheRowTheFocusStandsOn)
{
    keyClick(sidebarList(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(store().screen(), Screen::events);
    ASSERT_EQ(focused(), mainView());
    // Row 0 is current but not selected, and the next steps depend on that difference.
    ASSERT_FALSE(store().selectedEventID());
    auto* table = qobject_cast<QAbstractItemView*>(mainView());
    ASSERT_EQ(table->currentIndex().row(), 0);
    // The first Down selects row 0 without moving; the second goes on to row 1. Without this the
    // first event would be skipped.
    keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(store().selectedEventID(), store().filtered()->span().front()->id);
    keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 1);
}

TEST_F(FocusTest, TabLeavesTheEventsTableForTheNextControl)
{
    goTo(Screen::events);
    ASSERT_EQ(focused(), mainView());
    keyClick(mainView(), Qt::Key_Tab);
    EXPECT_NE(focused(), mainView());
}

// ---- The sidebar ----

TEST_F(FocusTest, AScreenChosenInTheSidebarLeavesTheFocusThere)
{
    const QRect row = sidebarList()->visualRect(
        sidebarList()->model()->index(3, 0)); // Analysis, Overview, Events, Processes
    QTest::mouseClick(sidebarList()->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    EXPECT_EQ(store().screen(), Screen::processes);
    // Unlike a Go command, a choice made in the sidebar keeps the focus there, so the next Down
    // moves from Processes to Findings.
    EXPECT_EQ(focused(), sidebarList());
    // The arrows go on through the screens.
    keyClick(sidebarList(), Qt::Key_Down);
    EXPECT_EQ(store().screen(), Screen::findings);
    EXPECT_EQ(focused(), sidebarList());
}

// ---- Drill-downs ----

struct DrillDown {
    // Becomes the end of the test's name, so it has to be made of letters and digits, and no two
    // may be alike.
    std::string_view name;
    Screen from;
    // Acts on the shown screen's main view.
    std::function<void(ScreenView&, AppServices&)> act;
    Screen to;
};

const DrillDown kDrillDowns[] = {
    {"ReturnOnAFinding", Screen::findings,
        [](ScreenView& screen, AppServices&) {
            auto* table = qobject_cast<QAbstractItemView*>(screen.mainView());
            // Return acts on the current row, so one is set first.
            table->setCurrentIndex(table->model()->index(0, 0));
            QTest::keyClick(table, Qt::Key_Return);
        },
        Screen::events},
    {"DoubleClickInFileActivity", Screen::files,
        [](ScreenView& screen, AppServices&) {
            auto* table = qobject_cast<QAbstractItemView*>(screen.mainView());
            const QRect cell = table->visualRect(table->model()->index(1, 1));
            QWidget* viewport = table->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
        },
        Screen::events},
    // As the event menu's "Show in Process Tree" does: the screen, then the node.
    {"ShowInProcessTree", Screen::events,
        [](ScreenView&, AppServices& services) {
            const auto& processes = services.store().processes();
            // Guards the index 5 below. A failed assertion leaves just this lambda, and the screen
            // check in the test then fails as well.
            ASSERT_GT(processes.size(), 5U);
            services.store().setScreen(Screen::processes);
            services.processSelection().setId(raw(processes[5].id));
        },
        Screen::processes},
};

class FocusOnDrillDown : public FocusTest, public ::testing::WithParamInterface<DrillDown> { };

TEST_P(FocusOnDrillDown, PutsTheFocusOnTheNewScreensRow)
{
    goTo(GetParam().from);
    // Findings and file activity compute their rows on a worker.
    ASSERT_TRUE(waitUntil([this] {
        auto* items = qobject_cast<QAbstractItemView*>(mainView());
        // More than one row, because the double-click case uses row 1.
        return items && items->model()->rowCount() > 1;
    }));
    GetParam().act(*window().currentScreen(), services());
    settle();
    ASSERT_EQ(store().screen(), GetParam().to);
    // The processes screen computes its rows on a worker.
    waitUntil([this] {
        auto* items = qobject_cast<QAbstractItemView*>(mainView());
        return items && items->currentIndex().isValid();
    });
    // The wait before this ignores its result: after a time-out this check still runs and reports
    // the missing row under the case's name.
    expectFocusOnARowOfTheMainView(std::string(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Each, FocusOnDrillDown, ::testing::ValuesIn(kDrillDowns),
    [](const ::testing::TestParamInfo<DrillDown>& info) { return std::string(info.param.name); });

// ---- The search field ----

TEST_F(FocusTest, EscClearsTheSearchThenLeavesItAndDownGoesToTheResults)
{
    goTo(Screen::events);
    QLineEdit* search = window().currentScreen()->searchField();
    ASSERT_NE(search, nullptr);
    keyClick(mainView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focused(), search);
    // The store's filter is read straight after typing, with no settle between, so the text must
    // reach it at once.
    QTest::keyClicks(search, QStringLiteral("launchd"));
    EXPECT_EQ(store().filter().text, "launchd");

    // The first Esc has text to clear and keeps the focus; the second finds the field empty and
    // goes back to the main view.
    keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(store().filter().text, "");
    EXPECT_EQ(focused(), search);

    keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(focused(), mainView());

    keyClick(mainView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focused(), search);
    keyClick(search, Qt::Key_Down);
    EXPECT_EQ(focused(), mainView());
}

// ---- The Edit menu ----

TEST_F(FocusTest, TheEditMenuShowsFindAndTheRowMenusKeys)
{
    const QList<QAction*> items = window().menus()->editMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(ActionText::shown(items[0]->text()), QStringLiteral("Find"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    // Qt menus show what follows the tab in the shortcut column, so both keys are listed although
    // the action's real shortcut is just Shift+F10.
    EXPECT_EQ(items[1]->text(), QStringLiteral("Show Row Menu\tShift+F10 or Menu"));
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(QStringLiteral("Shift+F10")));
}

TEST_F(FocusTest, ShiftF10OpensTheMenuOfTheFocusedTablesRow)
{
    goTo(Screen::findings);
    ASSERT_EQ(focused(), mainView());
    keyClick(mainView(), Qt::Key_F10, Qt::ShiftModifier);
    // The menu is found as the active popup, and TearDown closes it.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
}
