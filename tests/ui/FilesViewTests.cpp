/*
 * Drives a FilesView through its search field, operation list, cache toggle, cards, headers and
 * keys, and compares the rows it shows with a direct run of FileActivity over the same store and
 * query. The view recomputes in a later pass, so settle stands between a changed input and the
 * reading of rows, cards or counts. Selection is compared by event id because row numbers shift
 * between passes. The drill-down tests read their outcome from the shared store: the screen, the
 * filter label and the selected event.
 */
#include "ActivityHarness.h"
#include "UiTestSupport.h"

#include "Analysis/FileActivity.h"
#include "Screens/Activity/FilesView.h"
#include "Store/EventStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

namespace {

class FilesViewTest : public ActivityViewHarness<FilesView> {
protected:
    // The rows the core pass gives for the screen's inputs, in store order.
    std::vector<EventID> expectedIDs()
    {
        // The query comes from the view itself, so the expected rows follow whatever operation,
        // toggle and search are set at the time of the call. The separate checks on types, labels
        // and counts are what tie the controls to that query.
        const auto result
            = FileActivity::run(store().events()->span(), view().query(), store().users(), nullptr, 1);
        return idsOf(result);
    }
};

TEST_F(FilesViewTest, RowsCardsAndCountFollowTheOperationTheToggleAndTheSearch)
{
    // Two empty lists would compare equal, so rows must exist before the comparison means
    // anything.
    ASSERT_GT(view().model().rowCount(), 0);
    EXPECT_EQ(rowIDs(view()), expectedIDs());
    EXPECT_EQ(countText(view()), QString::number(view().model().rowCount()) + QStringLiteral(" events"));
    for (std::size_t card = 0; card < 3; ++card)
        EXPECT_FALSE(view().card(card)->items().empty()) << card;

    auto* operation = find<QComboBox>(view(), QStringLiteral("files.operation"));
    EXPECT_EQ(operation->count(), 7);
    EXPECT_EQ(operation->currentText(), QStringLiteral("All changes"));
    EXPECT_EQ(operation->width(), 280);
    // The enumerator's value serves as the list index, so the items have to stay in the enum's
    // order, with index 0 as "All changes".
    operation->setCurrentIndex(static_cast<int>(FileActivity::Operation::deleted));
    settle(view());
    EXPECT_EQ(rowIDs(view()), expectedIDs());
    ASSERT_GT(view().model().rowCount(), 0);
    for (int row = 0; row < view().model().rowCount(); ++row)
        EXPECT_EQ(view().model().event(row)->type, "unlink");
    // With just deletions left, the card that counts operations has one entry.
    EXPECT_EQ(view().card(2)->items().size(), 1u);

    auto* hide = find<QCheckBox>(view(), QStringLiteral("files.hideCaches"));
    EXPECT_TRUE(hide->isChecked());
    // Qt reads "&&" as an escaped ampersand: text() returns both characters while the label shows
    // one.
    EXPECT_EQ(hide->text(), QStringLiteral("Hide caches, temp folders && build output"));
    operation->setCurrentIndex(0);
    hide->setChecked(false);
    settle(view());
    EXPECT_EQ(rowIDs(view()), expectedIDs());

    view().search()->setText(QStringLiteral("no such thing anywhere"));
    settle(view());
    EXPECT_EQ(view().model().rowCount(), 0);
    EXPECT_EQ(countText(view()), QStringLiteral("0 events"));
    EXPECT_TRUE(find<QWidget>(view(), QStringLiteral("files.empty"))->isVisible());
    EXPECT_TRUE(view().card(0)->items().empty());
}

TEST_F(FilesViewTest, TypingIsOnePassForTheLastText)
{
    QSignalSpy passes(&view(), &ActivityScreen::updated);
    // The four texts are set without returning to the event loop, so they must merge into one
    // pass: four changes, one updated signal, and rows for "curl".
    for (const QString& text :
        {QStringLiteral("c"), QStringLiteral("cu"), QStringLiteral("cur"), QStringLiteral("curl")})
        view().search()->setText(text);
    EXPECT_TRUE(view().isUpdating());
    settle(view());
    EXPECT_EQ(passes.count(), 1);
    EXPECT_EQ(rowIDs(view()), expectedIDs());
    ASSERT_GT(view().model().rowCount(), 0);
    EXPECT_EQ(view().card(1)->items().front().label, "curl");
}

TEST_F(FilesViewTest, ACardClickSearchesForItsKeyAndOperationsIgnoreClicks)
{
    // A copy, since the click starts a pass that can replace the card's items.
    const CountItem process = view().card(1)->items().front();
    clickCardRow(view(), 1, 0);
    EXPECT_EQ(view().search()->text(), QString::fromStdString(process.key)); // the full path
    settle(view());
    EXPECT_EQ(view().card(1)->items().front().key, process.key);
    for (int row = 0; row < view().model().rowCount(); ++row)
        EXPECT_TRUE(view().model().event(row)->matches(process.key, store().users()));

    // The folder card is read from the unfiltered rows again, not from those narrowed to the
    // process.
    view().search()->clear();
    settle(view());
    const CountItem folder = view().card(0)->items().front();
    clickCardRow(view(), 0, 0);
    EXPECT_EQ(view().search()->text(), QString::fromStdString(folder.key));

    view().search()->clear();
    settle(view());
    clickCardRow(view(), 2, 0);
    EXPECT_TRUE(view().search()->text().isEmpty());
}

TEST_F(FilesViewTest, ReturnOpensTheEventsScreenWithThatEventSelected)
{
    selectRow(view(), 2);
    // Read before the key press, while row 2 is still on show. A row other than the first also
    // tells the chosen event from a default one.
    const EventID id = view().model().event(2)->id;
    QTest::keyClick(view().table(), Qt::Key_Return);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().label, std::optional<std::string>("file event"));
    EXPECT_EQ(store().selectedEventID(), id);
}

TEST_F(FilesViewTest, DoubleClickOpensTheEventsScreen)
{
    // visualRect gives viewport coordinates, so the mouse events below go to the viewport and not
    // to the table.
    const QRect cell = view().table()->visualRect(view().model().index(1, 1));
    const EventID id = view().model().event(1)->id;
    QWidget* viewport = view().table()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    // An item view accepts a double-click on the cell it last saw pressed, so a press on the same
    // cell goes directly before it.
    QMouseEvent press(QEvent::MouseButtonPress, cell.center(), viewport->mapToGlobal(cell.center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, cell.center(), viewport->mapToGlobal(cell.center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &doubleClick);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().selectedEventID(), id);
}

TEST_F(FilesViewTest, TheSelectionFollowsItsEventAcrossPassesAndClearsWhenItLeaves)
{
    selectRow(view(), 0);
    QTest::keyClick(view().table(), Qt::Key_Down);
    QTest::keyClick(view().table(), Qt::Key_Down);
    // Row 0 plus two Down keys gives row 2.
    const EventID id = view().model().event(2)->id;
    EXPECT_EQ(selectedID(view()), id);

    // Shown noise rows come in before it: the same event stays selected.
    find<QCheckBox>(view(), QStringLiteral("files.hideCaches"))->setChecked(false);
    settle(view());
    EXPECT_EQ(selectedID(view()), id);

    // A new sort order keeps it too.
    clickHeader(view(), columnOf(view(), QStringLiteral("Path")));
    settle(view());
    EXPECT_EQ(selectedID(view()), id);

    // This pass leaves the selected event out, which drops the selection. Clearing the search
    // brings the row back but not the selection, so the last check expects none.
    view().search()->setText(QStringLiteral("no such thing anywhere"));
    settle(view());
    view().search()->clear();
    settle(view());
    EXPECT_EQ(selectedID(view()), std::nullopt);
}

TEST_F(FilesViewTest, TheRowMenuIsTheSharedEventMenu)
{
    selectRow(view(), 0);
    QTest::keyClick(view().table(), Qt::Key_Menu);
    QApplication::processEvents();
    auto* menu = view().findChild<QMenu*>(QStringLiteral("eventContextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

TEST_F(FilesViewTest, SortingByPathUsesTheDetailAndKeepsTheStoreOrderAmongTies)
{
    clickHeader(view(), columnOf(view(), QStringLiteral("Path")));
    settle(view());
    const EventTableModel& model = view().model();
    for (int row = 1; row < model.rowCount(); ++row) {
        const ESEvent& a = *model.event(row - 1);
        const ESEvent& b = *model.event(row);
        ASSERT_LE(a.detail, b.detail) << row;
        // Neighbours with equal details must be in store order: for the details "a", "b", "b" the
        // first pair needs just a <= b, while the second also needs EventOrder::before.
        if (a.detail == b.detail) {
            ASSERT_TRUE(EventOrder::before(a, b)) << row;
        }
    }
}

} // namespace
