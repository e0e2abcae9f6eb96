/*
 * Runs the access activity screen over loaded events and compares its rows, cards and count text
 * with lists worked out here from the store. The two predicates at the top state which events a
 * kind should list, and expectedIDs turns them into ID lists in store order, so the screen's own
 * pass is not used to check itself. Tests change an input, let the view settle, then read the
 * table, as a changed input starts a pass. The last part puts the files and access screens in a
 * real main window for focus, layout and screenshots.
 */
#include "ActivityHarness.h"
#include "LayoutChecks.h"
#include "UiTestSupport.h"

#include "Analysis/AccessActivity.h"
#include "ES/ESCatalog.h"
#include "Screens/Activity/AccessView.h"
#include "Screens/Activity/FilesView.h"
#include "Shell/MainWindow.h"
#include "Store/EventStore.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <set>
#include <string_view>

using ::testing::IsEmpty;

namespace {

// The access screen's kinds, written out here rather than taken from the
// pass under test: which events each lists.
bool isAccessEvent(const ESEvent& event)
{
    // These types are matched by name because their catalogue category alone does not admit them
    // here.
    static const std::set<std::string_view> kPrivacy
        = {"tcc_modify", "btm_launch_item_add", "btm_launch_item_remove", "profile_add", "profile_remove"};
    // The lookup can give null for a type the catalogue does not hold; such an event is then
    // listed only if kPrivacy names it.
    const ESEventType* type = ESCatalog::shared().find(event.type);
    return (type && (type->category == ESCategory::auth || type->category == ESCategory::account))
        || kPrivacy.contains(event.type);
}

// Goes by type name alone, without the catalogue, so a new remote type has to be added to the set
// below.
bool isRemoteEvent(const ESEvent& event)
{
    static const std::set<std::string_view> kRemote
        = {"openssh_login", "openssh_logout", "screensharing_attach", "screensharing_detach"};
    return kRemote.contains(event.type);
}

class AccessViewTest : public ActivityViewHarness<AccessView> {
protected:
    // The loaded events of `kind`, only the failed ones when `failuresOnly`, in store order.
    std::vector<EventID> expectedIDs(bool (*kind)(const ESEvent&), bool failuresOnly = false)
    {
        // Walks the store's events in order, so a comparison with rowIDs checks the order of the
        // rows as well as which ones are there.
        std::vector<EventID> ids;
        for (const ESEvent* event : store().events()->span()) {
            if (kind(*event) && (!failuresOnly || event->success == false))
                ids.push_back(event->id);
        }
        return ids;
    }
};

TEST_F(AccessViewTest, KindFailuresAndSearchChangeTheTableAndCountButNotTheCards)
{
    // Two empty lists would compare equal, so the table must have rows before the comparison means
    // anything.
    ASSERT_GT(view().model().rowCount(), 0);
    EXPECT_EQ(rowIDs(view()), expectedIDs(&isAccessEvent));
    // Taken before any input changes. Each card must hold items, or the later comparisons with
    // this copy would prove nothing.
    const auto before = cards(view());
    for (const auto& card : before)
        EXPECT_FALSE(card.empty());
    const QString allCount = countText(view());

    auto* kind = find<QComboBox>(view(), QStringLiteral("access.kind"));
    EXPECT_EQ(kind->count(), 6);
    EXPECT_EQ(kind->width(), 300);
    // The cast relies on the combo box listing its entries in the order of AccessActivity::Kind.
    kind->setCurrentIndex(static_cast<int>(AccessActivity::Kind::remote));
    settle(view());
    ASSERT_GT(view().model().rowCount(), 0);
    EXPECT_EQ(rowIDs(view()), expectedIDs(&isRemoteEvent));
    EXPECT_NE(countText(view()), allCount);
    EXPECT_EQ(cards(view()), before);

    // The remote kind stays chosen, so the expected rows are the failed remote events and not all
    // failed ones.
    find<QCheckBox>(view(), QStringLiteral("access.failuresOnly"))->setChecked(true);
    settle(view());
    EXPECT_EQ(rowIDs(view()), expectedIDs(&isRemoteEvent, true));
    // Without a row the loop below would pass without checking anything.
    ASSERT_GT(view().model().rowCount(), 0);
    for (int row = 0; row < view().model().rowCount(); ++row)
        EXPECT_EQ(view().model().event(row)->success, false);
    EXPECT_EQ(cards(view()), before);

    // Kind and failures still apply; the search then removes the last rows, which must bring up
    // the empty notice and leave the cards as they were.
    view().search()->setText(QStringLiteral("no such thing anywhere"));
    settle(view());
    EXPECT_EQ(countText(view()), QStringLiteral("0 events"));
    EXPECT_TRUE(find<QWidget>(view(), QStringLiteral("access.empty"))->isVisible());
    EXPECT_EQ(cards(view()), before);
}

TEST_F(AccessViewTest, NewEventsRecountTheCardsEvenWhenAnotherInputChangesAtOnce)
{
    // The card starts with items, so finding it empty at the end shows a real recount.
    ASSERT_FALSE(view().card(1)->items().empty());
    auto* kind = find<QComboBox>(view(), QStringLiteral("access.kind"));
    // Right behind the screen's own reaction to the new events, a kind change
    // starts a newer pass, which must still bring the new cards.
    QObject::connect(&store(), &EventStore::eventsChanged, kind, [kind] { kind->setCurrentIndex(1); });
    // Closing the captures is the change of events that sets off the connection above. The store
    // is waited for first, then the view.
    store().closeAll();
    waitIdle();
    settle(view());
    // Shows that the connected change really ran; otherwise the test could pass with one input
    // changed instead of two.
    EXPECT_EQ(kind->currentIndex(), 1);
    for (const auto& card : cards(view()))
        EXPECT_TRUE(card.empty());
    EXPECT_EQ(countText(view()), QStringLiteral("0 events"));
    EXPECT_TRUE(find<QWidget>(view(), QStringLiteral("access.empty"))->isVisible());
}

TEST_F(AccessViewTest, ClickingLocalEmptiesTheSearchAndAnOriginSearchesForIt)
{
    // A reference into the card's own items, which a new pass may replace. The key and the row
    // number are therefore taken out before the first click.
    const std::vector<CountItem>& origins = view().card(0)->items();
    const auto local
        = std::find_if(origins.begin(), origins.end(), [](const CountItem& i) { return i.key == "local"; });
    const auto address
        = std::find_if(origins.begin(), origins.end(), [](const CountItem& i) { return i.key != "local"; });
    ASSERT_NE(local, origins.end());
    ASSERT_NE(address, origins.end());
    const std::string key = address->key;
    // Kept as a number because the iterator may no longer be valid once the view has settled after
    // the first click.
    const auto localRow = static_cast<std::size_t>(local - origins.begin());
    clickCardRow(view(), 0, static_cast<std::size_t>(address - origins.begin()));
    EXPECT_EQ(view().search()->text(), QString::fromStdString(key));
    settle(view());
    // The search still holds the address from the click before, so an empty text can only come
    // from this click.
    clickCardRow(view(), 0, localRow);
    EXPECT_TRUE(view().search()->text().isEmpty());
    settle(view());

    // Copied, so that the key can still be compared after the click has changed the search.
    const CountItem account = view().card(1)->items().front();
    clickCardRow(view(), 1, 0);
    EXPECT_EQ(view().search()->text(), QString::fromStdString(account.key));
}

TEST_F(AccessViewTest, UserTargetAndSourceDoNotSortAndProcessOrdersByTheActingProcess)
{
    QHeaderView* header = view().table()->horizontalHeader();
    // The order before any header click, which the three columns must leave alone.
    const std::vector<EventID> timeOrder = rowIDs(view());
    for (const QString& title :
        {QStringLiteral("User"), QStringLiteral("Target"), QStringLiteral("Source")}) {
        clickHeader(view(), columnOf(view(), title));
        settle(view());
        EXPECT_EQ(rowIDs(view()), timeOrder) << title.toStdString();
        // The sort arrow must stay on column 0 too, or the header would claim an order the rows do
        // not have.
        EXPECT_EQ(header->sortIndicatorSection(), 0) << title.toStdString();
    }

    const int process = columnOf(view(), QStringLiteral("Process"));
    clickHeader(view(), process);
    settle(view());
    EXPECT_EQ(header->sortIndicatorSection(), process);
    const EventTableModel& model = view().model();
    bool instigated = false;
    // Ordered by the acting process's name, also where the cell shows the instigator's.
    for (int row = 0; row < model.rowCount(); ++row) {
        // Remembers whether some row has an instigator. Without one, sorting by either name could
        // give the same order and the test would not tell them apart.
        instigated = instigated || model.event(row)->instigator.has_value();
        // Row 0 has no row before it. Equal names next to each other are fine, hence the
        // less-or-equal check.
        if (row > 0) {
            ASSERT_LE(model.event(row - 1)->processName(), model.event(row)->processName()) << row;
        }
    }
    EXPECT_TRUE(instigated) << "the sample has no instigated access event to tell the two names apart";
}

TEST_F(AccessViewTest, ReturnOpensTheEventsScreenWithThatEventSelected)
{
    selectRow(view(), 0);
    // Down moves the selection from row 0 to row 1, so the event opened later is not simply the
    // first one.
    QTest::keyClick(view().table(), Qt::Key_Down);
    EXPECT_EQ(selectedID(view()), view().model().event(1)->id);
    // Read before Return, because that key switches the store to another screen.
    const EventID id = view().model().event(1)->id;
    QTest::keyClick(view().table(), Qt::Key_Return);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().label, std::optional<std::string>("access event"));
    EXPECT_EQ(store().selectedEventID(), id);
}

TEST_F(AccessViewTest, TheTargetFallsBackToTheIdentityRow)
{
    const int target = columnOf(view(), QStringLiteral("Target"));
    for (int row = 0; row < view().model().rowCount(); ++row) {
        const ESEvent& event = *view().model().event(row);
        const QString shown = view().model().index(row, target).data().toString();
        // An event with neither a target user nor an Identity field must show an empty cell.
        if (event.targetUser)
            EXPECT_EQ(shown.toStdString(), *event.targetUser);
        else
            EXPECT_EQ(shown.toStdString(), std::string(event.field("Identity").value_or("")));
    }
}

class ActivityWindowTest : public ActivityHarness { };

// Takes the screen as a parameter, so one test body runs once for files and once for access.
class ActivityWindowScreenTest : public ActivityHarness, public ::testing::WithParamInterface<Screen> { };

TEST_P(ActivityWindowScreenTest, InTheWindowCtrlFFocusesTheSearchAndNothingIsClipped)
{
    loadSample();
    MainWindow window(services());
    store().setScreen(GetParam());
    show(window);
    // The view is looked up by object name, which has to equal the screen's raw value.
    auto* view = window.findChild<ActivityScreen*>(QString::fromUtf8(rawValue(GetParam())));
    ASSERT_NE(view, nullptr);
    settle(*view);
    // The key goes to the window and not to the view, so the shortcut has to work from outside the
    // search field.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
}

// The raw value becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ActivityScreens, ActivityWindowScreenTest,
    ::testing::Values(Screen::files, Screen::access),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(rawValue(info.param)); });

// Both screens in the window, light and dark, to $QUESSABRIN_GRAB_DIR for a
// person to look at.
TEST_F(ActivityWindowTest, GrabsForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    forEachReviewPalette([&](const QString& name) {
        for (const Screen screen : {Screen::files, Screen::access}) {
            store().setScreen(screen);
            MainWindow window(services());
            show(window);
            auto* view = window.findChild<ActivityScreen*>(QString::fromUtf8(rawValue(screen)));
            // A failed assertion leaves only this lambda, so it ends the current palette and not
            // the whole test.
            ASSERT_NE(view, nullptr);
            settle(*view);
            // A selected row, as an analyst would have one.
            selectRow(*view, 3);
            QApplication::processEvents();
            // Two pictures come from each screen and palette: the base with "-name.png", then with
            // "-empty-name.png".
            const QString base = folder + QLatin1Char('/') + QString::fromUtf8(rawValue(screen));
            EXPECT_TRUE(window.grab().save(base + QLatin1Char('-') + name + QStringLiteral(".png")));
            // The empty state over the table, the cards still there.
            view->searchField()->setText(QStringLiteral("no such thing anywhere"));
            settle(*view);
            EXPECT_TRUE(window.grab().save(base + QStringLiteral("-empty-") + name + QStringLiteral(".png")));
        }
    });
}

} // namespace
