/*
 * Checks that the sidebar's list and the store's current screen follow each other, and that the
 * footer and the live row reflect the loaded events and the capture state. The fixture shows a
 * real Sidebar on the harness's services. Tests change one side, by setting the store's screen or
 * by selecting, clicking and pressing keys in the list, then read the other. Headers are rows of
 * the same list, so a screen's row is looked up through the model.
 */
#include "../support/LiveMonitorTestAccess.h"
#include "Items/SidebarModel.h"
#include "LayoutChecks.h"
#include "Shell/Sidebar.h"
#include "ShellHarness.h"
#include "Style/DisplayFormat.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

class SidebarTest : public ShellHarness {
protected:
    void SetUp() override
    {
        ShellHarness::SetUp();
        // Needs the services, so the harness is set up first.
        m_sidebar = std::make_unique<Sidebar>(services());
        show(*m_sidebar, {225, 700});
    }
    void TearDown() override
    {
        // The sidebar goes before the services it was built on.
        m_sidebar.reset();
        ShellHarness::TearDown();
    }

    Sidebar& sidebar() { return *m_sidebar; }
    SidebarModel& model() { return *m_sidebar->model(); }
    QModelIndex row(Screen screen) { return model().index(model().rowOf(screen)); }
    QModelIndex selected()
    {
        const QModelIndexList rows = sidebar().list()->selectionModel()->selectedRows();
        // An invalid index stands for none or several selected rows, so comparing it with a
        // screen's row fails.
        return rows.size() == 1 ? rows.front() : QModelIndex();
    }

private:
    std::unique_ptr<Sidebar> m_sidebar;
};

} // namespace

TEST_F(SidebarTest, TheSelectionIsTheStoresScreen)
{
    EXPECT_EQ(selected(), row(Screen::dashboard));
    store().setScreen(Screen::sources);
    EXPECT_EQ(selected(), row(Screen::sources));

    // Now the other way round: a row chosen in the list must set the store.
    sidebar().list()->setCurrentIndex(row(Screen::findings));
    EXPECT_EQ(store().screen(), Screen::findings);
    EXPECT_EQ(selected(), row(Screen::findings));
}

TEST_F(SidebarTest, ADeselectionTheCurrentRowOrAHeaderChangeNothing)
{
    store().setScreen(Screen::events);
    // Made after the screen is set, so that change is not counted.
    QSignalSpy changes(&store(), &EventStore::screenChanged);

    // The selection has to come back by itself, since the store still says events.
    sidebar().list()->selectionModel()->clearSelection();
    EXPECT_EQ(selected(), row(Screen::events));
    sidebar().list()->setCurrentIndex(row(Screen::events));
    sidebar().list()->setCurrentIndex(model().index(0)); // the "Analysis" header
    EXPECT_EQ(selected(), row(Screen::events));
    // A click on a header.
    const QRect header = sidebar().list()->visualRect(model().index(7));
    // The header is taken by its position, row 7, which shifts if rows are added above it.
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list.
    QTest::mouseClick(sidebar().list()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(selected(), row(Screen::events));

    // Zero signals also rules out a brief switch to another screen and back.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store().screen(), Screen::events);
}

TEST_F(SidebarTest, ArrowKeysStepOverTheHeaders)
{
    sidebar().list()->setFocus();
    // One key press has to reach the next screen, with no stop on a header.
    store().setScreen(Screen::access);
    QTest::keyClick(sidebar().list(), Qt::Key_Down);
    EXPECT_EQ(store().screen(), Screen::live);
    QTest::keyClick(sidebar().list(), Qt::Key_Up);
    EXPECT_EQ(store().screen(), Screen::access);

    store().setScreen(Screen::dashboard);
    QTest::keyClick(sidebar().list(), Qt::Key_Up); // nothing above but a header
    EXPECT_EQ(store().screen(), Screen::dashboard);
    EXPECT_EQ(selected(), row(Screen::dashboard));

    store().setScreen(Screen::sources);
    QTest::keyClick(sidebar().list(), Qt::Key_Down);
    EXPECT_EQ(store().screen(), Screen::setup);
}

TEST_F(SidebarTest, TheFooterShowsTheLoadedSpanOnlyWithBothTimes)
{
    QWidget* footer = sidebar().footer();
    EXPECT_FALSE(footer->isVisible());

    loadSample();
    // Both times are dereferenced below, so the test stops here if one is missing.
    ASSERT_TRUE(store().stats().first && store().stats().last);
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(find<QLabel>(sidebar(), QStringLiteral("sidebar.footer.caption"))->text(),
        QStringLiteral("Loaded span"));
    EXPECT_EQ(find<QLabel>(sidebar(), QStringLiteral("sidebar.footer.first"))->text(),
        DisplayFormat::abbreviatedDateTime(*store().stats().first));
    EXPECT_EQ(find<QLabel>(sidebar(), QStringLiteral("sidebar.footer.last"))->text(),
        QStringLiteral("\u2192 ") + DisplayFormat::abbreviatedDateTime(*store().stats().last));
    // At the fixture's width of 225 the two times must still fit.
    EXPECT_TRUE(LayoutChecks::clippedText(&sidebar()).isEmpty())
        << LayoutChecks::clippedText(&sidebar()).join(QLatin1Char('\n')).toStdString();

    store().closeAll();
    EXPECT_FALSE(footer->isVisible());
}

TEST_F(SidebarTest, TheLiveRowPulsesOnlyWhileCaptureRuns)
{
    // The state is set through the test accessor, in place of starting a capture.
    LiveMonitorTestAccess::setState(services().live(), LiveMonitor::State::running());
    EXPECT_TRUE(row(Screen::live).data(SidebarModel::LiveDotRole).toBool());
    // Starting does not count as running, so the dot must be off again.
    LiveMonitorTestAccess::setState(services().live(), LiveMonitor::State::starting());
    EXPECT_FALSE(row(Screen::live).data(SidebarModel::LiveDotRole).toBool());
    // Back to idle, so teardown does not meet a monitor that seems to be starting.
    LiveMonitorTestAccess::setState(services().live(), LiveMonitor::State::idle());
}
