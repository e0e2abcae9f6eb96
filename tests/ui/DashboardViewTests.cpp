/*
 * Runs DashboardView against a store taken from a services harness and checks what a user sees and
 * where clicks lead. Most tests load the sample incident, show the page at a fixed size, then find
 * widgets by object name. They click or press a key and compare the store's filter and screen with
 * the expected drill-down. Loading and some drill-downs finish later, so those tests pump the
 * event loop until the store reports the result.
 */
#include "Charts/ActivityChart.h"
#include "Components/BarList.h"
#include "Components/RowButton.h"
#include "Components/StatTile.h"
#include "LayoutChecks.h"
#include "Screens/Dashboard/DashboardCards.h"
#include "Screens/Dashboard/DashboardDrillDown.h"
#include "Screens/Dashboard/DashboardView.h"
#include "ServicesHarness.h"
#include "Store/EventStore.h"
#include "Style/DisplayFormat.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThread>

namespace {

// Polls done and runs the event loop between polls, so results delivered through queued events can
// arrive while the test waits. The condition is tested before the clock, so one that already holds
// returns true without any events being processed. Returns false once more than timeoutMs has
// passed, and the caller has to assert on that.
template <class Done> bool waitFor(Done done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Handles pending events for at most about 5 ms per round, so a busy queue can't keep the
        // loop from looking at the condition and the clock again. The short sleep after it keeps
        // the wait from spinning at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class Dashboard : public UiTest {
protected:
    // Looks the widget up by object name and type together, so a widget with the right name but
    // another class counts as missing. The failure is recorded without stopping the test, and null
    // is still returned, so a caller that dereferences the result at once crashes on a wrong name.
    template <class T> T* find(const char* name) const
    {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Sets palette and size before showing, then processes events so that layout is settled when a
    // test reads geometry or clicks at a position.
    void show(const QPalette& palette = lightTestPalette())
    {
        view->setPalette(palette);
        view->resize(1440, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    // An ASSERT leaves only the function it stands in. If the load times out, this helper returns
    // early and the calling test still goes on, with a recorded failure.
    void loadSample()
    {
        store.openSample();
        ASSERT_TRUE(waitFor([&] { return !store.isBusy(); }));
        QCoreApplication::processEvents(); // the queued refresh
        // Gives the tests a known starting screen, so a later check for another screen shows that
        // the click changed it.
        store.setScreen(Screen::dashboard);
    }
    void clickRow(BarList* list, std::size_t row)
    {
        // The click position is in the list's own coordinates. The row has to exist, so callers
        // check that items() isn't empty or pick the index from it.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
    }

    // The order of these members matters: services comes from harness, store from services, and
    // view is built on services. Destruction runs the other way, so the view goes first, while the
    // services it was built on still exist.
    ServicesHarness harness;
    AppServices& services = harness.make({});
    EventStore& store = services.store();
    std::unique_ptr<DashboardView> view = std::make_unique<DashboardView>(services);
};

TEST_F(Dashboard, EmptyStoreShowsZeroTilesAndOnlyTheTitle)
{
    show();
    EXPECT_EQ(view->navigationTitle(), QStringLiteral("Overview"));
    EXPECT_EQ(view->navigationSubtitle(), QString());
    EXPECT_EQ(find<QLabel>("dashboard.title")->text(), QStringLiteral("Endpoint Security overview"));
    // isVisible() is false for any child of a window that isn't shown, so this check and the one
    // on the teams block mean something only because show() ran first.
    EXPECT_FALSE(find<QLabel>("dashboard.span")->isVisible());
    auto* findings = find<StatTile>("dashboard.tile.findings");
    EXPECT_EQ(findings->value(), QStringLiteral("0"));
    EXPECT_EQ(findings->detail(), QStringLiteral("0 high or critical"));
    EXPECT_EQ(find<StatTile>("dashboard.tile.events")->detail(), QStringLiteral("0 capture(s)"));
    EXPECT_EQ(find<QLabel>("dashboard.chart.caption")->text(),
        QStringLiteral("Bucket size: 1 hour. Click a bar to drill into that interval."));
    EXPECT_TRUE(find<BarList>("dashboard.list.topTypes")->items().empty());
    EXPECT_FALSE(find<QWidget>("dashboard.teams")->isVisible()); // no divider, caption or list
}

TEST_F(Dashboard, SamplePageFitsAt1440By900InLightAndDark)
{
    loadSample();
    show();
    EXPECT_EQ(view->navigationTitle(), QStringLiteral("Overview"));
    EXPECT_EQ(view->navigationSubtitle(), QStringLiteral("Sample incident.json"));
    EXPECT_TRUE(find<QLabel>("dashboard.span")->isVisible());
    EXPECT_EQ(find<StatTile>("dashboard.tile.events")->value(), DisplayFormat::integer(store.stats().total));
    EXPECT_FALSE(find<BarList>("dashboard.list.signers")->items().empty());
    EXPECT_TRUE(find<QWidget>("dashboard.teams")->isVisible());
    // Review pictures of the window-sized view and of the whole scrolled page
    // when QUESSABRIN_GRAB_DIR names a folder.
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    // Both passes use the same view, already on screen, so the second pass also tests a palette
    // change on a live page and not just a page built dark.
    for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), lightTestPalette()},
             std::pair{QStringLiteral("dark"), reviewDarkPalette()}}) {
        view->setPalette(palette);
        QCoreApplication::processEvents();
        EXPECT_THAT(LayoutChecks::all(view.get()), ::testing::IsEmpty()) << name.toStdString();
        // Every symbol the page paints has an icon of its own (the symbol
        // tests paint made-up names on purpose).
        find<QWidget>("dashboard.page")->grab();
        // The grab above throws its picture away; it is there to force the whole page to paint. It
        // has to come before this read, because the list is filled by painting.
        QStringList unknown = Symbols::unknownSymbols();
        unknown.removeAll(QStringLiteral("no.such.symbol"));
        unknown.removeAll(QStringLiteral("not.a.symbol.anywhere"));
        EXPECT_THAT(unknown, ::testing::IsEmpty());
        if (folder.isEmpty())
            continue;
        EXPECT_TRUE(
            view->grab().save(folder + QStringLiteral("/dashboard-view-") + name + QStringLiteral(".png")));
        QWidget* page = find<QWidget>("dashboard.page");
        const QSize shown = page->size();
        // Stretches the page to its full preferred height so the picture includes what is normally
        // scrolled out of view. The old size is put back afterwards so the next palette pass
        // checks the layout at window size again.
        page->resize(shown.width(), page->sizeHint().height());
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            page->grab().save(folder + QStringLiteral("/dashboard-page-") + name + QStringLiteral(".png")));
        page->resize(shown);
    }
}

TEST_F(Dashboard, TilesDrillDownOrSwitchScreen)
{
    loadSample();
    show();
    // Starts from a non-empty filter, so the comparison with EventFilter{} below proves that the
    // events tile clears what was there.
    EventFilter stale;
    stale.text = "left over";
    store.setFilter(stale);

    QTest::mouseClick(find<StatTile>("dashboard.tile.events"), Qt::LeftButton);
    EXPECT_EQ(store.screen(), Screen::events);
    EXPECT_EQ(store.filter(), EventFilter{});

    store.setScreen(Screen::dashboard);
    QTest::mouseClick(find<StatTile>("dashboard.tile.untrusted"), Qt::LeftButton);
    EXPECT_EQ(store.filter(), DashboardDrillDown::untrustedExecs());

    store.setScreen(Screen::dashboard);
    QTest::mouseClick(find<StatTile>("dashboard.tile.users"), Qt::LeftButton);
    // The users tile has no drill-down: the screen set just before the click has to stay as it
    // was.
    EXPECT_EQ(store.screen(), Screen::dashboard);

    QTest::mouseClick(find<StatTile>("dashboard.tile.findings"), Qt::LeftButton);
    EXPECT_EQ(store.screen(), Screen::findings);
    store.setScreen(Screen::dashboard);
    // Uses the space key in place of the mouse, so the tile has to be operable from the keyboard
    // too.
    QTest::keyClick(find<StatTile>("dashboard.tile.executions"), Qt::Key_Space);
    EXPECT_EQ(store.screen(), Screen::processes);
}

TEST_F(Dashboard, ListRowsDrillDown)
{
    loadSample();
    show();
    auto* types = find<BarList>("dashboard.list.topTypes");
    ASSERT_FALSE(types->items().empty());
    clickRow(types, 0);
    EXPECT_EQ(store.filter(), DashboardDrillDown::eventType(types->items()[0]));
    EXPECT_EQ(store.screen(), Screen::events);

    for (const char* name : {"dashboard.list.topProcesses", "dashboard.list.writeDirs",
             "dashboard.list.users", "dashboard.list.remotes"}) {
        auto* list = find<BarList>(name);
        // A list with no rows has no rowRect to click, so it is skipped and not counted as a
        // failure.
        if (list->items().empty())
            continue;
        store.setScreen(Screen::dashboard);
        clickRow(list, 0);
        EXPECT_EQ(store.screen(), Screen::events) << name;
        EXPECT_TRUE(store.filter().label.has_value()) << name;
    }
}

TEST_F(Dashboard, SignerRowListsExactlyItsExecs)
{
    loadSample();
    show();
    auto* signers = find<BarList>("dashboard.list.signers");
    const auto& rows = signers->items();
    const auto adhoc = std::find_if(
        rows.begin(), rows.end(), [](const CountItem& item) { return item.label == "Ad-hoc"; });
    ASSERT_NE(adhoc, rows.end());
    // Copied before the click, so the checks after the wait use the row as it was when clicked,
    // even if the list is refilled meanwhile.
    const CountItem chosen = *adhoc;
    clickRow(signers, static_cast<std::size_t>(adhoc - rows.begin()));
    // The event IDs are set some time after the click. The ASSERT also guards the dereference of
    // eventIDs below.
    ASSERT_TRUE(waitFor([&] { return store.filter().eventIDs.has_value(); }));
    EXPECT_EQ(store.filter().label, "Ad-hoc");
    EXPECT_EQ(static_cast<std::int64_t>(store.filter().eventIDs->size()), chosen.count);
    EXPECT_EQ(store.screen(), Screen::events);
}

TEST_F(Dashboard, MiniListRowsAreAsTallAsTheFontsTheyDraw)
{
    loadSample();
    show();
    // Title in medium callout, detail in the monospaced caption: both lines
    // whole, with the row's 4 px insets and 1 px between them.
    const QFont base = view->font();
    const int title = QFontMetrics(
        Typography::weighted(Typography::font(Typography::Style::callout, base), QFont::Medium))
                          .height();
    const int detail = QFontMetrics(Typography::monospaced(Typography::Style::caption, base)).height();
    for (const char* name : {"dashboard.persistence", "dashboard.privacy"}) {
        auto* list = find<QWidget>(name);
        int rows = 0;
        for (RowButton* row : list->findChildren<RowButton*>()) {
            if (row->objectName() == QStringLiteral("showAll"))
                continue;
            ++rows;
            // The least height is the sum of insets, both text lines and the gap. With a title
            // line of 16 px and a detail line of 13 px it would be 4 + 16 + 1 + 13 + 4 = 38 px.
            EXPECT_GE(row->height(), 4 + title + 1 + detail + 4) << name;
        }
        EXPECT_GT(rows, 0) << name; // the sample registers items and changes privacy
    }
}

TEST_F(Dashboard, TeamRowListsExactlyItsExecs)
{
    loadSample();
    show();
    auto* teams = find<BarList>("dashboard.list.teams");
    ASSERT_FALSE(teams->items().empty());
    const CountItem chosen = teams->items().front();
    clickRow(teams, 0);
    ASSERT_TRUE(waitFor([&] { return store.filter().eventIDs.has_value(); }));
    // The label is built from the row's key, not from its displayed label as with the signer row.
    EXPECT_EQ(store.filter().label, "team " + chosen.key);
    EXPECT_EQ(static_cast<std::int64_t>(store.filter().eventIDs->size()), chosen.count);
    EXPECT_GT(chosen.count, 0);
    EXPECT_EQ(store.screen(), Screen::events);
}

TEST_F(Dashboard, ChartClickDrillsIntoItsBucket)
{
    loadSample();
    show();
    auto* chart = find<ActivityChart>("dashboard.chart");
    ASSERT_FALSE(chart->timeline().empty());
    const TimeBucket& first = chart->timeline().front();
    // Aims one pixel right of the bucket's start, since toPoint() rounds. A start at x = 60.4
    // would round to 60, just left of the bar, while 61.4 rounds to 61, inside it.
    const QPointF point(chart->axis()->x(first.start) + 1, chart->plotRect().center().y());
    QTest::mouseClick(chart, Qt::LeftButton, {}, point.toPoint());
    EXPECT_EQ(store.filter(), DashboardDrillDown::bucket(first.start, store.stats().bucketSize));
}

// Eight is the limit that still fits without a button: 8 IDs expect no "showAll" row, 9 expect
// one. Activating it has to filter on the full set of IDs, not just those listed.
TEST_F(Dashboard, MiniListShowsAllOnlyAboveEightIds)
{
    loadSample();
    show();
    auto* persistence = find<QWidget>("dashboard.persistence");
    const auto& ids = store.stats().persistenceEventIDs;
    auto* showAll = persistence->findChild<RowButton*>(QStringLiteral("showAll"));
    if (ids.size() <= 8) { // the sample registers only a few background items
        EXPECT_EQ(showAll, nullptr);
        return;
    }
    ASSERT_NE(showAll, nullptr);
    showAll->activate();
    EXPECT_EQ(store.filter().label, "background items & TCC");
    EXPECT_EQ(store.filter().eventIDs->size(), ids.size());
}

} // namespace

TEST_F(Dashboard, RowsARefreshReplacedAreHiddenUntilDeleted)
{
    loadSample();
    show();
    auto* findings = view->findChild<FindingsCardContent*>();
    ASSERT_NE(findings, nullptr);
    // QPointer turns null when its widget is deleted, so the loop below can look at old rows
    // whether they are gone or still waiting for deletion. Plain pointers could dangle.
    std::vector<QPointer<RowButton>> old;
    for (RowButton* row : findings->findChildren<RowButton*>())
        old.emplace_back(row);
    // Pins the number of rows for the sample and keeps the final loop from passing on an empty
    // list.
    ASSERT_EQ(old.size(), 7u);
    view->refresh(); // replaces every card row; the old ones are deleted later
    // No events are processed between refresh() and this loop, so rows due for later deletion
    // normally still exist here. They must be hidden already, or they could be painted along with
    // their replacements.
    for (const QPointer<RowButton>& row : old)
        EXPECT_TRUE(!row || row->isHidden());
}
