/*
 * Drives the events screen through its widgets and checks that table, inspector, footer, toolbar
 * and store agree. Most tests build an EventsView or a whole MainWindow on the harness's services,
 * load the sample, change the filter or selection in the store (or press keys and buttons), let
 * pending work finish, then read the widgets back. Filtering and sorting end some time after they
 * are asked for, so a check made without waitIdle() or a wait on isSorting() could see old rows.
 * Events are compared by id, since row numbers change with filter and sort.
 */
#include "Components/EventContextMenu.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Components/FilterBar.h"
#include "Components/FilterChip.h"
#include "ES/UserResolver.h"
#include "LayoutChecks.h"
#include "Screens/Events/EventsView.h"
#include "Shell/MainWindow.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <map>

using ::testing::ElementsAreArray;

namespace {

class EventsViewTest : public ShellHarness {
protected:
    // Runs the pending events, then the deferred deletions on their own: processEvents() called
    // outside an event loop leaves deleteLater() objects alive, and a lookup by object name could
    // still find a widget that is on its way out.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Applies the filter and returns when its rows are in place. The order matters: waitIdle()
    // lets the store finish filtering, and settle() then lets the widgets take up the result. A
    // test that wants to see the running filter calls store().setFilter() itself.
    void setFilter(const EventFilter& filter)
    {
        store().setFilter(filter);
        waitIdle();
        settle();
    }
    static EventTableView* tableOf(EventsView& view)
    {
        return find<EventTableView>(view, QStringLiteral("events.table"));
    }
    static QString label(EventsView& view, const char* name)
    {
        return find<QLabel>(view, QString::fromLatin1(name))->text();
    }
    // The sample's events with an id in `ids`, as a filter of those ids.
    static EventFilter idsFilter(std::initializer_list<EventID> ids)
    {
        EventFilter filter;
        filter.eventIDs = std::unordered_set<EventID>(ids);
        return filter;
    }
    // Positions count in the store's whole list, not in the filtered rows, so idAt(20) names the
    // same event whatever filter is on. at() throws for a position past the end of the sample.
    EventID idAt(std::size_t position) { return store().events()->events.at(position)->id; }
};

// ---- The table follows the store ----

TEST_F(EventsViewTest, ANewFilterWithTheSameCountFirstAndLastStillShowsItsRows)
{
    // Both filters give three rows with the same first and last event, and differ in the middle
    // one alone. A model that took equal count and ends for an unchanged list would go on showing
    // event 10 in row 1.
    EventsView view(services());
    // Attached before the sample loads, so the model's change signals are checked from the first
    // load on.
    QAbstractItemModelTester tester(tableOf(view)->model());
    loadSample();
    const EventID first = idAt(0);
    const EventID last = idAt(50);
    setFilter(idsFilter({first, idAt(10), last}));
    ASSERT_EQ(view.model().rowCount(), 3);
    setFilter(idsFilter({first, idAt(20), last}));
    ASSERT_EQ(view.model().rowCount(), 3);
    EXPECT_EQ(view.model().event(1)->id, idAt(20));
}

TEST_F(EventsViewTest, TheSelectionStaysOnItsEventAcrossRefilterAndResort)
{
    EventsView view(services());
    QAbstractItemModelTester tester(tableOf(view)->model());
    loadSample();
    show(view);
    // Position 300 lies well down the list, so filtering and sorting have rows above it to take
    // away or move.
    const EventID chosen = idAt(300);
    store().setSelectedEventID(chosen);
    settle();
    EventTableView* table = tableOf(view);
    ASSERT_TRUE(table->currentIndex().isValid());
    EXPECT_EQ(view.model().event(table->currentIndex().row())->id, chosen);

    // Filters by the chosen event's own pid: the event survives while rows of other processes go,
    // so its row number may change but its id must not.
    EventFilter filter;
    filter.pid = view.model().event(table->currentIndex().row())->process->pid;
    setFilter(filter);
    ASSERT_TRUE(table->currentIndex().isValid());
    EXPECT_EQ(view.model().event(table->currentIndex().row())->id, chosen);

    table->sortByColumn(6, Qt::DescendingOrder);
    // The new order arrives after sortByColumn() has returned. Read before that, the current index
    // would be checked against the old rows.
    ASSERT_TRUE(waitUntil([&] { return !view.model().isSorting(); }));
    settle();
    ASSERT_TRUE(table->currentIndex().isValid());
    EXPECT_EQ(view.model().event(table->currentIndex().row())->id, chosen);
    // The current index and the selected rows are separate state in Qt's selection model, so one
    // can be restored without the other; both are checked, and then the store's own id.
    EXPECT_TRUE(table->selectionModel()->isRowSelected(table->currentIndex().row()));
    EXPECT_EQ(store().selectedEventID(), chosen);
}

struct HeaderClickCase {
    const char* name;
    const char* header;
    bool chosen; // an event is selected before the click
};

const HeaderClickCase kHeaderClicks[] = {
    {"ProcessWithNothingSelected", "Process", false},
    {"TimeWithNothingSelected", "Time", false},
    {"ProcessKeepsTheSelectedEvent", "Process", true},
    {"PIDKeepsTheSelectedEvent", "PID", true},
};

class EventsHeaderClick : public EventsViewTest, public ::testing::WithParamInterface<HeaderClickCase> { };

// A click on a column header sorts: it never chooses an event, and a chosen
// one stays chosen and on screen.
TEST_P(EventsHeaderClick, SortsWithoutChangingTheSelection)
{
    const HeaderClickCase& click = GetParam();
    loadSample();
    store().setScreen(Screen::events);
    FakeDialogs dialogs;
    MainWindow window(services(), dialogs);
    show(window);
    settle();
    auto& view = *qobject_cast<EventsView*>(window.currentScreen());
    // Stays empty when nothing is selected beforehand, so the same comparison with the store's
    // optional id covers both kinds of case.
    std::optional<EventID> chosen;
    if (click.chosen) {
        chosen = idAt(300);
        store().setSelectedEventID(*chosen);
        settle();
    }
    EventTableView* table = tableOf(view);
    // A Qt item view without a current item makes its first item current when focus arrives by
    // other means than the mouse. Focus is therefore given and checked before the click, so that a
    // selection made by the focus isn't blamed on the header.
    table->setFocus(Qt::ActiveWindowFocusReason);
    settle();
    ASSERT_EQ(store().selectedEventID(), chosen) << "focus";
    QHeaderView* header = table->horizontalHeader();
    // Looks the column up by its title, so the cases don't depend on column order. The section
    // stays -1 if no title matches, and the assertion below then ends the test.
    int section = -1;
    for (int column = 0; column < header->count(); ++column) {
        if (table->model()->headerData(column, Qt::Horizontal).toString() == QLatin1String(click.header))
            section = column;
    }
    ASSERT_GE(section, 0);
    // The middle of the section, in the header viewport's coordinates: a section starting at 100
    // and 80 wide is clicked at x = 140. Near an edge the click could start a column resize
    // instead of a sort.
    const QPoint middle(
        header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    ASSERT_TRUE(waitUntil([&] { return !view.model().isSorting(); }));
    settle();
    settle();

    EXPECT_EQ(store().selectedEventID(), chosen);
    // With nothing chosen there is no row to follow: an empty selection is the whole result.
    if (!chosen) {
        EXPECT_FALSE(table->selectionModel()->hasSelection());
        return;
    }
    const QModelIndex current = table->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(view.model().event(current.row())->id, *chosen);
    // Sorting can move the event far from where it was. visualRect() is in viewport coordinates,
    // so a row scrolled out of view doesn't intersect the viewport; a partly visible one passes.
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(current)));
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EventsHeaderClick, ::testing::ValuesIn(kHeaderClicks),
    [](const ::testing::TestParamInfo<HeaderClickCase>& info) { return std::string(info.param.name); });

TEST_F(EventsViewTest, AHiddenSelectionStaysInTheInspectorAndFooterWithNoRowSelected)
{
    EventsView view(services());
    QAbstractItemModelTester tester(tableOf(view)->model());
    loadSample();
    show(view);
    const EventID chosen = idAt(5);
    store().setSelectedEventID(chosen);
    settle();
    EventFilter filter;
    // The filter leaves zero rows, so the table can't select anything, yet the store keeps the id,
    // and the inspector and footer go by the store rather than by the table.
    filter.pid = -42; // no event
    setFilter(filter);
    EXPECT_EQ(view.model().rowCount(), 0);
    EXPECT_FALSE(tableOf(view)->selectionModel()->hasSelection());
    EXPECT_EQ(store().selectedEventID(), chosen);
    auto* inspector = find<QWidget>(view, QStringLiteral("events.inspector"));
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(
        label(view, "events.footer.identity").startsWith(QStringLiteral("#%1 \u00b7 seq ").arg(raw(chosen))));
    // The total is that of the unfiltered list, with the locale's digit grouping.
    EXPECT_EQ(label(view, "events.footer.count"),
        QStringLiteral("0 of %1 events")
            .arg(QLocale().toString(static_cast<qlonglong>(store().events()->size()))));

    // Clearing the id in the store is what empties the inspector and the footer; filtering the
    // event away didn't.
    store().setSelectedEventID(std::nullopt);
    settle();
    EXPECT_TRUE(find<QWidget>(view, QStringLiteral("events.noSelection"))->isVisible());
    EXPECT_TRUE(label(view, "events.footer.identity").isEmpty());
}

TEST_F(EventsViewTest, TheEmptyOverlayShowsOnlyWhenNotFiltering)
{
    EventsView view(services());
    QAbstractItemModelTester tester(tableOf(view)->model());
    loadSample();
    show(view);
    auto* overlay = find<QWidget>(view, QStringLiteral("events.overlay"));
    auto* spinner = find<QWidget>(view, QStringLiteral("events.footer.spinner"));
    EXPECT_FALSE(overlay->isVisible());
    EventFilter filter;
    filter.pid = -42;
    // Set on the store directly, because the setFilter() helper would wait for the end and miss
    // the state in between: filter running, spinner on.
    store().setFilter(filter);
    settle();
    EXPECT_TRUE(store().isFiltering());
    EXPECT_TRUE(spinner->isVisible());
    waitIdle();
    settle();
    // The same zero rows now mean that nothing matched, so the overlay takes over from the
    // spinner.
    EXPECT_EQ(view.model().rowCount(), 0);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(spinner->isVisible());
    // Starts from an empty result and doesn't wait for the new one: the overlay has to go when
    // filtering begins, not when rows arrive.
    store().setFilter(EventFilter{});
    settle();
    EXPECT_FALSE(overlay->isVisible()) << "no empty state while a filter runs";
}

// ---- Keyboard and mouse ----

TEST_F(EventsViewTest, ArrowKeysMoveTheSelectionAndTheStoreFollows)
{
    EventsView view(services());
    loadSample();
    show(view);
    // Selected through the store, so the table must have made this row current before the first
    // key: Down from 10 gives 11.
    store().setSelectedEventID(idAt(10));
    settle();
    EventTableView* table = tableOf(view);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    settle();
    EXPECT_EQ(store().selectedEventID(), idAt(11));
    // Two keys without a settle between them, so the second must start from where the first one
    // landed: 11, 10, 9.
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Up);
    settle();
    EXPECT_EQ(store().selectedEventID(), idAt(9));
}

TEST_F(EventsViewTest, TheMenuKeyOpensTheRowMenuAndEmptySpaceOpensNone)
{
    EventsView view(services());
    loadSample();
    show(view);
    EventTableView* table = tableOf(view);
    // Few rows, so the table has empty space below them.
    setFilter(idsFilter({idAt(1), idAt(2)}));
    store().setSelectedEventID(idAt(2));
    settle();
    table->setFocus();

    // The spy shows that the request did reach the table, so the missing menu below means the
    // empty space was recognised, not that the event got lost.
    QSignalSpy requested(table, &QWidget::customContextMenuRequested);
    // Five pixels above the viewport's bottom edge, well under the two rows.
    const QPoint below(20, table->viewport()->height() - 5);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, below, table->viewport()->mapToGlobal(below));
    QApplication::sendEvent(table->viewport(), &rightClick);
    settle();
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(view.findChild<QMenu*>(QStringLiteral("eventContextMenu")), nullptr);

    // The key carries no mouse position, so the menu belongs to the selected row. It has to open
    // without blocking: keyClick() and settle() return while it is still up.
    QTest::keyClick(table, Qt::Key_Menu);
    settle();
    QMenu* menu = view.findChild<QMenu*>(QStringLiteral("eventContextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().at(0)->text().isEmpty(), false);
    // An open popup takes mouse and keyboard input, so it is closed before the view goes away.
    menu->close();
}

TEST_F(EventsViewTest, HidingTheInspectorKeepsTheSelection)
{
    EventsView view(services());
    loadSample();
    show(view);
    store().setSelectedEventID(idAt(3));
    settle();
    // The button is looked up under toolbarHolder(), not with find() on the view as the other
    // widgets are.
    QToolButton* button
        = view.toolbarHolder()->findChild<QToolButton*>(QStringLiteral("events.inspectorButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show or hide the event inspector"));
    auto* column = find<QWidget>(view, QStringLiteral("events.inspectorColumn"));
    // The first click hides the whole column and the second brings it back. The inspector must
    // then show the event again without a new selection, since the store's id was left alone.
    button->click();
    settle();
    EXPECT_FALSE(column->isVisible());
    button->click();
    settle();
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(store().selectedEventID(), idAt(3));
    EXPECT_TRUE(find<QWidget>(view, QStringLiteral("events.inspector"))->isVisible());
}

// The place of every shown widget of `root`, by its path of object names.
std::map<QString, QRect> layoutOf(QWidget& root)
{
    // Keyed by a path and a number, so that two snapshots of the same widget tree can be matched
    // entry by entry.
    std::map<QString, QRect> places;
    const QList<QWidget*> all = root.findChildren<QWidget*>();
    for (int at = 0; at < all.size(); ++at) {
        QWidget* widget = all[at];
        // Asks whether the widget would show if the root did, so a snapshot doesn't depend on the
        // root itself being on screen.
        if (!widget->isVisibleTo(&root))
            continue;
        QString path;
        // Climbs to the root and puts each parent in front: a QLabel "text" inside a QFrame "card"
        // gives "card/QFrame>text/QLabel>".
        for (QWidget* up = widget; up && up != &root; up = up->parentWidget())
            path = up->objectName() + QLatin1Char('/') + QString::fromLatin1(up->metaObject()->className())
                + QLatin1Char('>') + path;
        // The index in the findChildren() list keeps unnamed or equally named siblings apart.
        // Hidden widgets count in it too, so a child added or removed earlier in the tree shifts
        // the keys of those after it. Places are relative to the root, so moving the window
        // changes nothing.
        places[path + QString::number(at)] = QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size());
    }
    return places;
}

struct InspectorToggleCase {
    const char* name;
    QSize window;
};

const InspectorToggleCase kInspectorToggles[] = {
    {"At1280x800", {1280, 800}},
    {"At1440x900", {1440, 900}},
};

class EventsInspectorToggle : public EventsViewTest,
                              public ::testing::WithParamInterface<InspectorToggleCase> { };

// Hidden and shown again, the inspector lays out its event as before: no
// gap opens between a process card's rows and its buttons.
TEST_P(EventsInspectorToggle, TheLayoutIsTheSameAfterHideAndShow)
{
    loadSample();
    store().setScreen(Screen::events);
    FakeDialogs dialogs;
    MainWindow window(services(), dialogs);
    show(window, GetParam().window);
    // Takes the first exec event whose raw id is above 1000. The pointer is to an event of the
    // store's list, which this test leaves in place.
    const ESEvent* exec = nullptr;
    for (const ESEvent* event : store().events()->events) {
        if (event->type == "exec" && raw(event->id) > 1000) {
            exec = event;
            break;
        }
    }
    ASSERT_NE(exec, nullptr);
    store().setSelectedEventID(exec->id);
    auto* inspector = window.findChild<EventInspector*>(QStringLiteral("events.inspector"));
    ASSERT_NE(inspector, nullptr);
    // Laid out whole: the card, the tree and the scroll bar they call for.
    auto laidOut = [&] {
        // Rebuilds at once instead of waiting for the inspector to do it, then gives the layout
        // four turns of 20 ms, as one pass can ask for another, for example when a scroll bar
        // appears and narrows the content.
        inspector->rebuildNow();
        for (int turn = 0; turn < 4; ++turn) {
            QTest::qWait(20);
            settle();
        }
    };
    laidOut();
    ASSERT_NE(inspector->findChild<QWidget*>(QStringLiteral("processCard.buttons")), nullptr);
    const std::map<QString, QRect> before = layoutOf(*inspector);
    auto* button = window.findChild<QToolButton*>(QStringLiteral("events.inspectorButton"));
    // The inspector is rebuilt while hidden as well, so a layout worked out without a visible
    // column would show up in the second snapshot.
    button->click();
    laidOut();
    button->click();
    laidOut();
    const std::map<QString, QRect> after = layoutOf(*inspector);
    // Catches widgets that came or went; the loop below can then skip a missing path and still
    // compare the rest.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, place] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            continue;
        // Turns a rectangle into text such as "8,40 300x22", so a failure prints both places
        // readably beside the widget's path.
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
                + std::to_string(r.height());
        };
        EXPECT_EQ(text(found->second), text(place)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EventsInspectorToggle, ::testing::ValuesIn(kInspectorToggles),
    [](const ::testing::TestParamInfo<InspectorToggleCase>& info) { return std::string(info.param.name); });

TEST_F(EventsViewTest, TheSearchFieldEditsTheFilterTextAndFollowsIt)
{
    EventsView view(services());
    loadSample();
    show(view);
    QLineEdit* search = view.searchField();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Path, command, signing ID, user, pid\u2026"));
    search->setFocus();
    // Typing reaches the store with no wait in between; the rows may follow later, but the
    // filter's text is current after the last key.
    QTest::keyClicks(search, QStringLiteral("curl"));
    EXPECT_EQ(store().filter().text, "curl");
    // The other direction: a filter set from elsewhere replaces what was typed, also without a
    // wait.
    EventFilter other;
    other.text = "zsh";
    store().setFilter(other);
    EXPECT_EQ(search->text(), QStringLiteral("zsh"));
}

// A million rows (pointers repeating the sample's events): showing,
// scrolling and selecting asks data() only for cells on screen.
class CountingModel : public EventTableModel {
public:
    // Mutable because data() is const, atomic so that calls from several threads would still be
    // counted right.
    mutable std::atomic<long> calls{0};
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++calls;
        return EventTableModel::data(index, role);
    }
};

TEST_F(EventsViewTest, AMillionRowsCostOnlyTheVisibleCells)
{
    loadSample();
    // Copies the list rather than starting an empty one, so the snapshots that own the events come
    // along; the pointers alone are replaced below.
    auto list = std::make_shared<EventList>(*store().events());
    const auto& sample = store().events()->events;
    list->events.clear();
    list->events.reserve(1000000);
    // Wraps around the sample: with 500 events, row 500 would be sample[0] again. This needs a
    // sample that isn't empty, as the index is a remainder by its size.
    while (list->events.size() < 1000000)
        list->events.push_back(sample[list->events.size() % sample.size()]);

    // Declared before the table, so it is destroyed after the table that points to it.
    CountingModel model;
    EventTableView table;
    table.setEventModel(&model);
    show(table, {1000, 700});
    model.setList(list);
    settle();
    table.verticalScrollBar()->setValue(500000);
    settle();
    table.selectRow(500010);
    table.repaint();
    settle();
    // Whole rows that fit, plus two for partly visible ones at the top and bottom: 660 pixels at
    // 24 a row give 27 + 2 = 29.
    const int visibleRows = table.viewport()->height() / table.verticalHeader()->defaultSectionSize() + 2;
    const long perCell = 16; // roles a delegate and the view ask of one cell per paint
    // Room for six full paints. With 29 rows and 10 columns that is 6 * 29 * 10 * 16 = 27,840
    // calls, so a single pass over the million rows would go far beyond it.
    EXPECT_LT(model.calls.load(), 6L * visibleRows * model.columnCount() * perCell);
    // Without this, a table that painted nothing would pass the upper limit.
    EXPECT_GT(model.calls.load(), 0);
    EXPECT_EQ(table.currentIndex().row(), 500010);
}

// In the window at 1440x900 with a selection, drill-down chips and the
// overlay in turn, nothing is clipped and no siblings overlap.
TEST_F(EventsViewTest, NothingIsClippedOrOverlapsAt1440By900)
{
    loadSample();
    store().setScreen(Screen::events);
    FakeDialogs dialogs;
    MainWindow window(services(), dialogs);
    show(window);
    store().setSelectedEventID(idAt(200));
    settle();
    EXPECT_THAT(LayoutChecks::all(&window), ::testing::IsEmpty());
    EventFilter filter;
    // Five parts of the filter are set at once to crowd the bar with chips, and the empty id set
    // leaves no event to match.
    filter.pid = 1;
    filter.user = 501;
    filter.types = {"open", "exec"};
    filter.start = TimePoint{};
    filter.eventIDs = std::unordered_set<EventID>{};
    setFilter(filter);
    EXPECT_THAT(LayoutChecks::all(&window), ::testing::IsEmpty());
}

// The events screen in the window, light and dark, with a drill-down's
// chips and a failure in view, to $QUESSABRIN_GRAB_DIR for a person to look at.
TEST_F(EventsViewTest, GrabsForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    FakeDialogs dialogs;
    forEachReviewPalette([&](const QString& name) {
        // The previous palette's pass ended with a drill-down, so each pass starts by clearing the
        // filter and waiting for the full list.
        store().setFilter(EventFilter{});
        store().setScreen(Screen::events);
        waitIdle();
        // A new window for each palette, so that its widgets are built under the palette they are
        // shown in.
        MainWindow window(services(), dialogs);
        show(window);
        settle();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/events-") + name + QStringLiteral(".png")));
        EventFilter filter;
        filter.pid = store().events()->events.at(400)->process->pid;
        filter.user = 501;
        filter.types = {"open", "exec"};
        filter.result = ResultFilter::failure;
        store().setFilter(filter);
        waitIdle();
        settle();
        EXPECT_TRUE(
            window.grab().save(folder + QStringLiteral("/events-chips-") + name + QStringLiteral(".png")));
    });
}

} // namespace
