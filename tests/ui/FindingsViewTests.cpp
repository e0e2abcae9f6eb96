/*
 * Exercises FindingsView and its detail pane on the sample, on an empty store and inside the main
 * window. The model fills its rows asynchronously, so waitRows stands between a change of sort,
 * search or minimum severity and the reading of rows. A selection is followed by the finding's id,
 * since a rebuild or a new sort changes rows and pointers. Drill-downs are checked through the
 * shared store, which receives the screen, the filter and the selected event.
 */
#include "LayoutChecks.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include "Components/ChipButton.h"
#include "Components/ContentUnavailable.h"
#include "Components/ProminentButton.h"
#include "Components/ScreenParts.h"
#include "Screens/Findings/FindingDetail.h"
#include "Screens/Findings/FindingsView.h"
#include "Shell/MainWindow.h"
#include "Style/Palette.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>

using ::testing::IsEmpty;

namespace {

namespace FQ = FindingsQuery;

class FindingsViewTest : public ShellHarness {
protected:
    // Waits until the model reports no update, then runs pending events so that the widgets catch
    // up with the new rows. It returns at once when no update is running, so the change has to be
    // made first. A time-out fails the test, but the assertion leaves just this helper and the
    // caller goes on.
    void waitRows(FindingsView& view)
    {
        ASSERT_TRUE(waitUntil([&] { return !view.model().isUpdating(); }));
        QApplication::processEvents();
    }
    static QTableView* table(FindingsView& view)
    {
        return find<QTableView>(view, QStringLiteral("findings.table"));
    }
    // The position of the row's finding among the store's findings.
    static std::ptrdiff_t storeIndex(FindingsModel& model, int row)
    {
        // Pointer subtraction, valid while the row's finding lies in the findings array of the
        // model's current analysis. The array's third finding gives 2.
        return model.finding(row) - model.analysis()->findings.data();
    }
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
};

TEST_F(FindingsViewTest, EachSortableColumnSortsStablyAndTheTechniqueIgnoresClicks)
{
    FindingsView view(services());
    // Attached before the sample loads, so it also checks the signals the model sends while it
    // fills. Fatal mode ends the run at the first breach of the model rules.
    QAbstractItemModelTester tester(&view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadSample();
    show(view);
    waitRows(view);
    FindingsModel& model = view.model();
    ASSERT_GT(model.rowCount(), 10);
    QHeaderView* header = table(view)->horizontalHeader();

    for (int column = 0; column < FindingsModel::count; ++column) {
        if (!isSortableColumn(FindingsModel::columns(), column))
            continue;
        // Severity is compared by its number, because the alphabetical order of the words need not
        // match their rank.
        const int role
            = column == FindingsModel::severity ? int(FindingsModel::SeverityRole) : int(Qt::DisplayRole);
        // Emitting the signal skips the header's own handling of a mouse click, so the indicator
        // checked below was moved by the view.
        header->sectionClicked(column); // ascending, with time behind it
        waitRows(view);
        EXPECT_EQ(header->sortIndicatorSection(), column);
        for (int row = 1; row < model.rowCount(); ++row) {
            const QVariant a = model.data(model.index(row - 1, column), role);
            const QVariant b = model.data(model.index(row, column), role);
            // Text columns are compared as UTF-8 bytes, with no locale rules. Time and user are
            // left out of the comparison of shown texts and take part just in the tie check below.
            if (column == FindingsModel::severity) {
                ASSERT_LE(a.toInt(), b.toInt()) << column << " row " << row;
            } else if (column != FindingsModel::time && column != FindingsModel::user) {
                ASSERT_LE(a.toString().toStdString(), b.toString().toStdString()) << column << " row " << row;
            }
            // Equal keys fall back to time, then store order.
            const Finding* x = model.finding(row - 1);
            const Finding* y = model.finding(row);
            // With the same key and the same time, store position decides: findings at positions 4
            // and 9 must show 4 first. Equal positions would fail too, as one finding may not fill
            // two rows.
            if (a == b && x->time == y->time) {
                EXPECT_LT(storeIndex(model, row - 1), storeIndex(model, row)) << column << " row " << row;
            }
        }
    }

    // A click on the technique column changes nothing, indicator included.
    header->sectionClicked(FindingsModel::summary);
    waitRows(view);
    // Plain pointers are enough here, because the store is not rebuilt between the two readings.
    std::vector<const Finding*> before;
    for (int row = 0; row < model.rowCount(); ++row)
        before.push_back(model.finding(row));
    header->setSortIndicator(FindingsModel::technique, Qt::AscendingOrder); // what the click itself does
    header->sectionClicked(FindingsModel::technique);
    waitRows(view);
    // The indicator was moved to the technique column by hand, so the view has to put it back on
    // the column that really sorts.
    EXPECT_EQ(header->sortIndicatorSection(), FindingsModel::summary);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.finding(row), before[static_cast<std::size_t>(row)]);
}

TEST_F(FindingsViewTest, SelectionSurvivesRebuildAndRequeryAndThePaneFollowsArrowKeys)
{
    FindingsView view(services());
    QAbstractItemModelTester tester(&view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    loadSample();
    show(view);
    waitRows(view);
    QTableView* rows = table(view);
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    ASSERT_TRUE(view.selection());
    // Copied, as the arrow keys below change the selection and then return to this id.
    const Uuid chosen = *view.selection();
    auto* detail = view.findChild<FindingDetail*>(QStringLiteral("finding.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->finding().id, chosen);

    QTest::keyClick(rows, Qt::Key_Down);
    ASSERT_TRUE(view.selection());
    EXPECT_NE(*view.selection(), chosen);
    QTest::keyClick(rows, Qt::Key_Up);
    EXPECT_EQ(*view.selection(), chosen);

    // A rebuild of the same captures publishes a new analysis with the same ids.
    store().remove(SourceID{9999});
    // The store's rebuild is waited for first: waitRows alone could return before the model has
    // begun its update.
    waitIdle();
    waitRows(view);
    EXPECT_EQ(view.selection(), chosen);
    // The table's current row has to follow as well, not just the id the view remembers.
    EXPECT_EQ(view.model().finding(rows->currentIndex().row())->id, chosen);

    // A re-sort keeps it too, and so does a search that hides it (the pane keeps it).
    rows->horizontalHeader()->sectionClicked(FindingsModel::rule);
    waitRows(view);
    EXPECT_EQ(view.model().finding(rows->currentIndex().row())->id, chosen);
    view.searchField()->setText(QStringLiteral("no finding says this"));
    waitRows(view);
    EXPECT_EQ(view.model().rowCount(), 0);
    // Looked up again, so the check reads the pane the view holds now and not a pointer from
    // before the updates.
    detail = view.findChild<FindingDetail*>(QStringLiteral("finding.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->finding().id, chosen);
    auto* overlay = find<ContentUnavailable>(view, QStringLiteral("findings.empty"));
    EXPECT_TRUE(overlay->isVisible());
    // Findings exist but none pass the filters, so the overlay suggests a lower minimum. An empty
    // store gets a different text, checked further down.
    EXPECT_EQ(overlay->description(), QStringLiteral("Lower the minimum severity to see more."));
}

TEST_F(FindingsViewTest, EnterOpensTheEventsOfTheFindingLabelledWithItsRule)
{
    FindingsView view(services());
    loadSample();
    show(view);
    waitRows(view);
    QTableView* rows = table(view);
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Down);
    // A copy, so the checks after the key press don't depend on the table's rows.
    const Finding finding = *view.model().finding(rows->currentIndex().row());
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().label, finding.rule);
    ASSERT_TRUE(store().filter().eventIDs);
    EXPECT_EQ(store().filter().eventIDs->size(), finding.eventIDs.size());
    // Return selects the finding's first event, whereas the menu's "Around" command selects the
    // last one.
    EXPECT_EQ(store().selectedEventID(), finding.eventIDs.front());
}

TEST_F(FindingsViewTest, RowMenuOffersAroundForAResolvedAnchorAndFiltersTenMinutes)
{
    FindingsView view(services());
    loadSample();
    show(view);
    waitRows(view);
    // The test owns this menu and deletes it at the end.
    QMenu* menu = view.rowMenu(0, &view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu),
        (QStringList{QStringLiteral("Show Related Events"), QStringLiteral("Show \u00b15 Minutes Around")}));
    // A row past the end gives no menu instead of an empty one.
    EXPECT_EQ(view.rowMenu(100000, &view), nullptr);

    const Finding finding = *view.model().finding(0);
    // The anchor is the finding's last event. It must still resolve in the store, because the time
    // span is built around its time: an anchor at 12:00 means 11:55 to 12:05.
    const ESEvent* anchor = store().event(finding.eventIDs.back());
    ASSERT_NE(anchor, nullptr);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(store().screen(), Screen::events);
    // The whole filter is compared, so a stray extra condition would fail as well.
    EXPECT_EQ(store().filter(), FQ::aroundFilter(finding, anchor->time));
    EXPECT_EQ(store().selectedEventID(), finding.eventIDs.back());
    delete menu;
}

TEST_F(FindingsViewTest, ChipsSetAndClearTheSearchAndKeepTheirCounts)
{
    FindingsView view(services());
    loadSample();
    show(view);
    waitRows(view);
    // The chips are looked up on each call, because a pass may replace them and leave kept
    // pointers dangling.
    auto chips = [&] { return view.findChildren<ChipButton*>(QStringLiteral("findings.chip")); };
    ASSERT_FALSE(chips().isEmpty());
    // The texts carry the counts, so comparing them before and after shows that a search doesn't
    // narrow the numbers on the chips.
    const QStringList before = [&] {
        QStringList texts;
        for (ChipButton* chip : chips())
            texts << chip->text();
        return texts;
    }();
    const QString category = chips().at(1)->property("category").toString();
    chips().at(1)->click();
    waitRows(view);
    EXPECT_EQ(view.searchField()->text(), category);
    QStringList after;
    for (ChipButton* chip : chips()) {
        after << chip->text();
        // Checks both directions: the chip of the searched category is active and the others are
        // not.
        EXPECT_EQ(chip->property("active").toBool(), chip->property("category").toString() == category);
    }
    EXPECT_EQ(after, before);
    // A second click on the active chip takes its search away again.
    chips().at(1)->click();
    waitRows(view);
    EXPECT_TRUE(view.searchField()->text().isEmpty());

    // Typed by hand: the exact name marks the chip, another case does not.
    view.searchField()->setText(category.toLower());
    waitRows(view);
    for (ChipButton* chip : chips())
        EXPECT_FALSE(chip->property("active").toBool());

    // Critical only: fewer chips, the count text follows.
    find<QComboBox>(view, QStringLiteral("findings.minimum"))->setCurrentIndex(raw(Severity::critical));
    // The lower-case category is still in the field and would narrow the rows, so it goes before
    // the wait; severity and search are then both settled.
    view.searchField()->clear();
    waitRows(view);
    const auto critical = FQ::categorySummary(store().findings(), Severity::critical);
    EXPECT_EQ(chips().size(), static_cast<qsizetype>(critical.size()));
    // The first number is the rows shown and the second is the store's total, whatever the
    // filters: 3 critical rows among 40 findings read "3 of 40 findings".
    EXPECT_EQ(find<QLabel>(view, QStringLiteral("findings.count"))->text(),
        QStringLiteral("%1 of %2 findings").arg(view.model().rowCount()).arg(store().findings().size()));
}

TEST_F(FindingsViewTest, DetailCopiesTheSummaryAloneAndShowsEvidence)
{
    loadSample();
    const Finding& finding = store().findings().front();
    FindingDetail detail(store(), finding);
    show(detail, {380, 900});
    // A known text goes in first, so a copy that did nothing would fail the next check.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    detail.copySummary();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(finding.summary));
    const auto evidence = detail.findChildren<QWidget*>(QStringLiteral("finding.evidence"));
    // The pane shows one evidence row per event up to kEvidenceRows, so a finding with more events
    // stops at that number.
    EXPECT_EQ(static_cast<std::size_t>(evidence.size()),
        std::min(finding.eventIDs.size(), FindingDetail::kEvidenceRows));
    // The pane's main action: the accent-filled button, which drills down.
    auto* button = find<ProminentButton>(detail, QStringLiteral("finding.showEvents"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->fillColor(), Palette::accent(button->palette()));
    EXPECT_TRUE(button->isDefault());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().label, finding.rule);
}

TEST_F(FindingsViewTest, EmptyStoreShowsZeroCountsAndTheNoFindingsOverlay)
{
    FindingsView view(services());
    show(view);
    waitRows(view);
    EXPECT_EQ(
        find<QLabel>(view, QStringLiteral("findings.count"))->text(), QStringLiteral("0 of 0 findings"));
    auto* overlay = find<ContentUnavailable>(view, QStringLiteral("findings.empty"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->description(), QStringLiteral("None of the detection rules matched these events."));
    // The table and the pane have an overlay each, and with no findings both show.
    EXPECT_TRUE(find<ContentUnavailable>(view, QStringLiteral("findings.noSelection"))->isVisible());
}

TEST_F(FindingsViewTest, InTheWindowCtrlFFocusesTheSearchAndNothingIsClipped)
{
    loadSample();
    MainWindow window(services());
    store().setScreen(Screen::findings);
    show(window);
    // Gives the window time to appear and become active, without which the search field could not
    // report focus.
    QTest::qWait(50);
    auto* view = window.findChild<FindingsView*>(QStringLiteral("findings"));
    ASSERT_NE(view, nullptr);
    waitRows(*view);
    // The key goes to the window and not to the field, so the shortcut itself is what moves the
    // focus.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->searchField()->hasFocus());
    // The check returns the layout problems it finds, so an empty list is a pass.
    EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
    // With a finding in the pane too.
    QTableView* rows = table(*view);
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
    // Pictures are saved just when this variable names a folder; a normal run skips the block.
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    if (!folder.isEmpty()) {
        window.grab().save(folder + QStringLiteral("/findings-selected.png"));
        // The palette belongs to the whole application, so it is kept and put back. Otherwise
        // later tests in the same process would run in dark colours.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(reviewDarkPalette());
        // Lets the widgets take up the new palette before the window is grabbed.
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/findings-dark.png"));
        QApplication::setPalette(light);
    }
}

} // namespace
