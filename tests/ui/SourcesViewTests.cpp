/*
 * Drives the capture files screen through real widgets and checks its table, detail pane, context
 * menu, exports and layout. The tests put captures into the store, wait until it is idle, let
 * queued events run and then read what the widgets show. Captures come from the sample, a fixture
 * file or files written on the spot, some with a known number of decode issues. The store is the
 * reference for rows, selection and detail, and widgets are looked up by object name.
 * Parameterised fixtures repeat a test over kinds of capture, issue counts, file changes and
 * window sizes.
 */
#include "../support/ChangedCapture.h"
#include "Components/KeyValueRow.h"
#include "Components/SymbolLabel.h"
#include "Export/Exporter.h"
#include "Items/CaptureSourcesModel.h"
#include "LayoutChecks.h"
#include "Screens/EmptyStateView.h"
#include "Screens/Sources/SourceDetail.h"
#include "Screens/Sources/SourcesView.h"
#include "Shell/MainWindow.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

using Column = CaptureSourcesModel::Column;

class SourcesViewTest : public ShellHarness {
protected:
    // Brings the widgets up to date with the store. processEvents leaves deferred deletions
    // undelivered when no event loop is running, so they are sent explicitly; otherwise a pane
    // dismissed with deleteLater could still be found as a child.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QTableView* table(SourcesView& view)
    {
        return find<QTableView>(view, QStringLiteral("sources.table"));
    }
    // The cell's text as the table paints it (the delegates format numbers and times).
    static QString shownText(SourcesView& view, int row, int column)
    {
        QTableView* cells = table(view);
        QStyleOptionViewItem option;
        option.initFrom(cells);
        const QModelIndex index = cells->model()->index(row, column);
        QStyleOptionViewItem copy = option;
        // The cast requires that the table's delegates derive from QStyledItemDelegate, since Qt
        // hands them out as the more general QAbstractItemDelegate. A delegate of another kind
        // would make the call below undefined.
        auto* delegate = static_cast<QStyledItemDelegate*>(cells->itemDelegateForIndex(index));
        // initStyleOption is protected. A derived class may take its address through its
        // own name; the pointer is one to a member of QStyledItemDelegate, so it may be
        // called on any delegate, and the call still reaches the delegate's override.
        struct Access : QStyledItemDelegate {
            static void styleOption(
                const QStyledItemDelegate& delegate, QStyleOptionViewItem* option, const QModelIndex& index)
            {
                (delegate.*&Access::initStyleOption)(option, index);
            }
        };
        Access::styleOption(*delegate, &copy, index);
        return copy.text;
    }
    // Separators become "---", so one list comparison covers the items, their order and the place
    // of the separator.
    static QStringList menuTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }
    // Returns the first item with exactly this text. If there is none, it records a failure naming
    // the text and returns null.
    static QAction* menuAction(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }
    // Returns once the store is idle and the widgets have caught up, so callers can read rows
    // straight afterwards. Without the wait they could look before the capture has arrived.
    void open(const QString& path)
    {
        store().open({path});
        waitIdle();
        settle();
    }
    // `count` objects that are not Endpoint Security messages: one issue each, eight bytes apart.
    QString fileOfIssues(const QString& name, int count)
    {
        // Seven characters and the line feed make eight bytes, so object n, counted from 0, starts
        // at offset 8n; the second one is reported at 0x00000008.
        return writeFile(name, QByteArray("{\"a\":1}\n").repeated(count));
    }
    // Moves the table's current cell and lets the view react, so the detail pane can be read on
    // return.
    static void select(SourcesView& view, int row)
    {
        table(view)->setCurrentIndex(view.model().index(row, 0));
        settle();
    }
};

TEST_F(SourcesViewTest, NothingLoadedShowsOnlyTheWelcomePage)
{
    SourcesView view(services());
    show(view);
    EXPECT_EQ(view.navigationTitle(), QStringLiteral("Capture Files"));
    auto* pages = find<QStackedWidget>(view, QStringLiteral("sources.pages"));
    EXPECT_NE(qobject_cast<EmptyStateView*>(pages->currentWidget()), nullptr);
    EXPECT_FALSE(table(view)->isVisible());
    loadSample();
    settle();
    EXPECT_TRUE(table(view)->isVisible());
    // Closing the captures has to bring the welcome page back. The stacked widget found at the
    // start is still the view's own, so the pointer can be used again.
    store().closeAll();
    waitIdle();
    settle();
    EXPECT_NE(qobject_cast<EmptyStateView*>(pages->currentWidget()), nullptr);
}

// ---- One capture, its row, its detail and its menu ----

struct CaptureCase {
    // One kind of capture with the texts expected for it in the row and the detail pane. The null
    // pointers are not failures: they switch a check off or take the expected value from the
    // capture itself, as noted at the fields.
    const char* name;
    enum Source { sample, issues73, cleanFile, noEvents } source;
    const char* kind;
    const char* integrity;
    bool timesShown; // false: both time cells read "—"
    const char* schema; // null: the capture's own versions
    const char* pathShown; // null: the file's own path
    const char* messages; // the "Message versions" value as shown; null: not checked
    // The pane lists fewer issues than the capture has: for 73 issues the Integrity cell counts
    // 73, while the pane is expected to show 50 lines.
    int issueLines; // 0: the clean sentence instead
    const char* secondIssueLine;
};

const CaptureCase kCaptures[] = {
    {"Sample", CaptureCase::sample, "Sample", "Clean", true, "1", "in-memory", nullptr, 0, ""},
    // Empty version lists: an empty cell, the key-value row's dash.
    {"SeventyThreeIssues", CaptureCase::issues73, "File", "73 issue(s)", false, "", nullptr, "\u2014", 50,
        "offset 0x00000008  Object is not an Endpoint Security message (no event/time)"},
    {"RealCapture", CaptureCase::cleanFile, "File", "Clean", true, nullptr, nullptr, nullptr, 0, ""},
    {"ZeroEvents", CaptureCase::noEvents, "File", "Clean", false, "", nullptr, "\u2014", 0, ""},
};

class SourcesViewCapture : public SourcesViewTest, public ::testing::WithParamInterface<CaptureCase> {
protected:
    // Leaves exactly one capture in a store that was empty before. The file cases go through
    // open() and so wait for the store; a file of zero bytes still becomes a capture, with no
    // events and no issues.
    void load(const CaptureCase& c)
    {
        switch (c.source) {
        case CaptureCase::sample:
            loadSample();
            return;
        case CaptureCase::issues73:
            open(fileOfIssues(QStringLiteral("broken.json"), 73));
            return;
        case CaptureCase::cleanFile:
            open(QStringLiteral(QUESSABRIN_FIXTURES_DIR "/real/esl_testdata_exec.json"));
            return;
        case CaptureCase::noEvents:
            open(writeFile(QStringLiteral("empty.json"), QByteArray()));
            return;
        }
    }
};

TEST_P(SourcesViewCapture, ShowsItsRowDetailAndMenu)
{
    const CaptureCase& c = GetParam();
    SourcesView view(services());
    // Attached before the capture is loaded, so that it checks the model's signals and indexes
    // while the row is being added, and not just the finished state.
    QAbstractItemModelTester tester(&view.model());
    std::vector<QString> revealed;
    // Replacing the hook lets the test trigger the menu item and see which path it passes on.
    view.reveal = [&revealed](const QString& path) { revealed.push_back(path); };
    show(view);
    load(c);
    ASSERT_EQ(view.model().rowCount(), 1);
    const CaptureSource& source = store().sources().front();
    // The sample has no file behind it. Its path stays empty, which further down decides whether
    // the menu should offer to reveal the file.
    const QString path = source.path ? QString::fromStdString(*source.path) : QString();
    EXPECT_EQ(source.path.has_value(), c.pathShown == nullptr);

    EXPECT_EQ(shownText(view, 0, Column::file), QString::fromStdString(source.name));
    EXPECT_EQ(shownText(view, 0, Column::kind), QString::fromUtf8(c.kind));
    EXPECT_EQ(shownText(view, 0, Column::integrity), QString::fromUtf8(c.integrity));
    // An empty string in the table expects an empty cell, whereas null means that the cell must
    // list the versions the capture itself reports.
    EXPECT_EQ(shownText(view, 0, Column::schema),
        c.schema ? QString::fromUtf8(c.schema) : CaptureSourcesModel::versionList(source.schemaVersions));
    const QString dash = QStringLiteral("\u2014");
    // Comparing two booleans checks both directions: a dash where times are missing, and something
    // other than a dash where they are known.
    EXPECT_EQ(shownText(view, 0, Column::firstEvent) == dash, !c.timesShown);
    EXPECT_EQ(shownText(view, 0, Column::lastEvent) == dash, !c.timesShown);
    EXPECT_EQ(
        shownText(view, 0, Column::events), QLocale().toString(static_cast<qlonglong>(source.eventCount)));

    EXPECT_EQ(view.detail(), nullptr); // nothing is selected at first
    select(view, 0);
    ASSERT_NE(view.detail(), nullptr);
    SourceDetail& detail = *view.detail();
    EXPECT_EQ(find<KeyValueRow>(detail, QStringLiteral("sources.detail.path"))->shownValue(),
        c.pathShown ? QString::fromUtf8(c.pathShown) : path);
    if (c.messages) {
        EXPECT_EQ(find<KeyValueRow>(detail, QStringLiteral("sources.detail.messages"))->shownValue(),
            QString::fromUtf8(c.messages));
    }
    // The clean sentence and the issue list exclude each other. In the clean case the issues label
    // must not exist at all, so an empty label would fail as well.
    if (c.issueLines == 0) {
        auto* clean = find<SymbolLabel>(detail, QStringLiteral("sources.detail.clean"));
        EXPECT_EQ(
            clean->text(), QStringLiteral("Every JSON object decoded as an Endpoint Security message."));
        EXPECT_EQ(clean->symbol(), QStringLiteral("checkmark.seal"));
        EXPECT_EQ(detail.findChild<QLabel*>(QStringLiteral("sources.detail.issues")), nullptr);
    } else {
        EXPECT_EQ(find<QLabel>(detail, QStringLiteral("sources.detail.issuesHeading"))->text(),
            QStringLiteral("Decode issues"));
        const QStringList lines = detail.issueText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.issueLines);
        // value() gives an empty string for an index past the end, so a list that is too short
        // fails the comparison instead of stopping the program.
        EXPECT_EQ(lines.value(0),
            QStringLiteral("offset 0x00000000  Object is not an Endpoint Security message (no event/time)"));
        EXPECT_EQ(lines.value(1), QString::fromUtf8(c.secondIssueLine));
        // Plain text keeps anything in an issue that resembles markup from being interpreted as
        // rich text.
        EXPECT_EQ(find<QLabel>(detail, QStringLiteral("sources.detail.issues"))->textFormat(), Qt::PlainText);
    }

    // The caller owns the menu. The pointer is declared after the view and so is destroyed before
    // it; a QObject deleted ahead of its parent removes itself from that parent, which rules out a
    // second deletion.
    std::unique_ptr<QMenu> menu(view.captureMenu(source.id, &view));
    ASSERT_NE(menu, nullptr);
    QStringList want{QStringLiteral("Show Events from This Capture"),
        QStringLiteral("Export as eslogger JSON Lines\u2026"), QStringLiteral("---"),
        QStringLiteral("Remove")};
    if (!path.isEmpty())
        want.prepend(QStringLiteral("Reveal in Finder"));
    EXPECT_EQ(menuTexts(menu.get()), want);
    if (!path.isEmpty()) {
        menuAction(menu.get(), QStringLiteral("Reveal in Finder"))->trigger();
        EXPECT_EQ(revealed, std::vector<QString>{path});
    }
    // An id that belongs to no loaded capture gives null, not an empty menu.
    EXPECT_EQ(view.captureMenu(SourceID{raw(source.id) + 100}, &view), nullptr);
    EXPECT_THAT(LayoutChecks::all(&view), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Captures, SourcesViewCapture, ::testing::ValuesIn(kCaptures),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Actions ----

// A capture past the reader's issue cap counts every issue in its Integrity
// cell and, after the lines it lists, says how many it does not list; below
// the cap nothing is added.
struct LeftOutCase {
    // A capture built by hand: how many issues it holds, how many the reader counted without
    // keeping, and the texts that must result.
    const char* name;
    int kept;
    int leftOut;
    const char* integrity;
    int lines;
    const char* last; // null: an issue line
};

// Two limits meet here. With 500 kept and 100 left out the cell counts 600; the pane lists 50 and
// its extra line covers 450 + 100 = 550, making 51 lines. With 2 kept and 1234 left out, both kept
// issues are listed and the extra line brings the total to 3. With 73 kept and none left out there
// are 50 lines and no remark, although 23 issues are not listed.
const LeftOutCase kLeftOutCases[] = {
    {"FewKeptManyLeftOut", 2, 1234, "1236 issue(s)", 3, "1,234 more issues left out"},
    {"CapKeptAndMoreLeftOut", 500, 100, "600 issue(s)", 51, "550 more issues left out"},
    {"BelowTheCap", 73, 0, "73 issue(s)", 50, nullptr},
};

class SourcesViewLeftOut : public SourcesViewTest, public ::testing::WithParamInterface<LeftOutCase> { };

TEST_P(SourcesViewLeftOut, CountsEveryIssue)
{
    const LeftOutCase& c = GetParam();
    CaptureSource source;
    source.name = "capped.json";
    // Offsets rise by two, so the 50th listed issue, with i = 49, stands at 98, which is 0x62.
    // That is the last line expected where no remark follows.
    for (int i = 0; i < c.kept; ++i)
        source.issues.push_back({2 * i, "Unbalanced closing brace"});
    source.issuesLeftOut = c.leftOut;
    // The pane is a temporary that lives until the end of this statement; the text is split into a
    // list of its own before the pane goes.
    const QStringList lines = SourceDetail(source).issueText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.back(),
        c.last ? QString::fromUtf8(c.last) : QStringLiteral("offset 0x00000062  Unbalanced closing brace"));
    // The column is taken by position, so its title is asserted first. If another column were put
    // last, the test would stop here instead of comparing the wrong text.
    const auto& integrity = CaptureSourcesModel::columns().back();
    ASSERT_STREQ(integrity.title, "Integrity");
    EXPECT_EQ(integrity.display(source).toString(), QString::fromUtf8(c.integrity));
}

INSTANTIATE_TEST_SUITE_P(Captures, SourcesViewLeftOut, ::testing::ValuesIn(kLeftOutCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourcesViewTest, ShowEventsHandsTheCapturesIdsInStoreOrderWithItsName)
{
    SourcesView view(services());
    loadSample();
    open(QStringLiteral(QUESSABRIN_FIXTURES_DIR "/real/esl_testdata_exec.json"));
    open(writeFile(QStringLiteral("nothing.json"), QByteArray()));
    ASSERT_EQ(store().sources().size(), 3u);

    // The loop walks a copy because its body changes the store, by switching screens and setting
    // filters, while the list is being read.
    for (const CaptureSource& source : std::vector<CaptureSource>(store().sources())) {
        std::vector<EventID> want;
        // Collects the expected ids in the store's own order. The final comparison is between
        // vectors, so a filter that showed the right events in another order would fail.
        for (const ESEvent* event : store().events()->events) {
            if (event->source == source.id)
                want.push_back(event->id);
        }
        ASSERT_EQ(want.size(), static_cast<std::size_t>(source.eventCount));
        // The previous round ended on the events screen. Without this reset the screen check below
        // would pass even if the menu item did nothing.
        store().setScreen(Screen::sources);
        std::unique_ptr<QMenu> menu(view.captureMenu(source.id, &view));
        menuAction(menu.get(), QStringLiteral("Show Events from This Capture"))->trigger();
        waitIdle();
        EXPECT_EQ(store().screen(), Screen::events) << source.name;
        EXPECT_EQ(store().filter().label, std::optional(source.name));
        // The id set must be present for the capture without events too. There it is an empty set,
        // and the filtered list has to be empty rather than unrestricted.
        ASSERT_TRUE(store().filter().eventIDs.has_value());
        EXPECT_EQ(store().filter().eventIDs->size(), want.size());
        std::vector<EventID> shown;
        for (const ESEvent* event : store().filtered()->events)
            shown.push_back(event->id);
        EXPECT_EQ(shown, want) << source.name;
    }
}

// A capture whose file changed on disk after it was opened (written in
// place, cut, replaced or deleted) is no longer "Clean": its integrity and
// its pane say so when the screen looks again, as it does when shown.
class SourcesViewChangedFile : public SourcesViewTest,
                               public ::testing::WithParamInterface<ChangedCapture::Change> { };

TEST_P(SourcesViewChangedFile, IsNoLongerCleanOnceItsFileChanged)
{
    const ChangedCapture::Change& change = GetParam();
    // The entry with this name is the control: it runs through the same steps and must still read
    // "Clean" at the end.
    const bool changed = std::string_view(change.name) != "Unchanged";
    SourcesView view(services());
    QAbstractItemModelTester tester(&view.model());
    const QString path
        = writeFile(QStringLiteral("capture.json"), QByteArray::fromStdString(ChangedCapture::text()));
    show(view);
    open(path);
    select(view, 0);
    ASSERT_TRUE(waitUntil([&] { return !view.model().changedOnDisk(store().sources().front().id); }));
    // The baseline is read before the file is touched, so the later text is known to result from
    // the change.
    EXPECT_EQ(shownText(view, 0, Column::integrity), QStringLiteral("Clean"));

    change.apply(QFile::encodeName(path).toStdString());
    view.hide();
    view.show(); // the screen shown again looks again
    const SourceID id = store().sources().front().id;
    // With a change the test waits until the model has noticed it. For the control the condition
    // holds at once, and the comparisons after settle() catch a false report.
    ASSERT_TRUE(waitUntil([&] { return !changed || view.model().changedOnDisk(id); }));
    settle();
    EXPECT_EQ(shownText(view, 0, Column::integrity),
        changed ? QStringLiteral("Changed on disk") : QStringLiteral("Clean"));
    ASSERT_NE(view.detail(), nullptr);
    // Absence is a valid result here: the notice must exist exactly when the file was changed.
    EXPECT_EQ(
        view.detail()->findChild<QWidget*>(QStringLiteral("sources.detail.changed")) != nullptr, changed);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourcesViewChangedFile, ::testing::ValuesIn(ChangedCapture::kChanges),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourcesViewTest, RemovingTheSelectedCaptureHidesTheDetailButKeepsTheSelection)
{
    SourcesView view(services());
    QAbstractItemModelTester tester(&view.model());
    show(view);
    loadSample();
    open(fileOfIssues(QStringLiteral("broken.json"), 3));
    select(view, 1);
    // The id is copied before the capture is removed, because the entry in the store's list is
    // gone afterwards.
    const SourceID removed = store().sources().at(1).id;
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->sourceID(), removed);

    std::unique_ptr<QMenu> menu(view.captureMenu(removed, &view));
    menuAction(menu.get(), QStringLiteral("Remove"))->trigger();
    waitIdle();
    settle();
    EXPECT_EQ(view.model().rowCount(), 1);
    // The view still holds the removed capture's id as its selection, although no row has it any
    // more. The detail pane and the divider are what disappear.
    EXPECT_EQ(view.selection(), std::optional(removed));
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_FALSE(find<QWidget>(view, QStringLiteral("sources.divider"))->isVisible());

    // Selecting the capture that is left shows its pane again.
    select(view, 0);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->sourceID(), store().sources().front().id);
}

TEST_F(SourcesViewTest, TheSelectionFollowsItsCaptureWhenAnotherIsAdded)
{
    SourcesView view(services());
    show(view);
    open(fileOfIssues(QStringLiteral("a.json"), 2));
    select(view, 0);
    const SourceID chosen = store().sources().front().id;
    loadSample();
    settle();
    ASSERT_EQ(view.model().rowCount(), 2);
    EXPECT_EQ(view.selection(), std::optional(chosen));
    // The current row is turned back into a capture and compared by id, so the check holds
    // wherever the new capture's row is placed.
    EXPECT_EQ(view.model().source(table(view)->currentIndex().row())->id, chosen);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->sourceID(), chosen);
}

TEST_F(SourcesViewTest, AnExportedCaptureReopensAsTheSameEvents)
{
    // Takes the place of the real file dialogs: it supplies the path to save to and records
    // suggested names and errors. It is declared before the view and so outlives it.
    FakeDialogs dialogs;
    dialogs.saveTo = tempPath(QStringLiteral("again.json"));
    SourcesView view(services(), dialogs);
    loadSample();
    // Copied by value, because reopening the export adds to the store's list and a reference into
    // that list might not survive.
    const CaptureSource original = store().sources().front();
    std::vector<std::string> rawBefore;
    const EventListPtr before = store().sourceEvents(original.id);
    for (const ESEvent* event : before->events)
        rawBefore.emplace_back(event->raw.view());

    std::unique_ptr<QMenu> menu(view.captureMenu(original.id, &view));
    menuAction(menu.get(), QStringLiteral("Export as eslogger JSON Lines\u2026"))->trigger();
    EXPECT_EQ(dialogs.suggestedNames.value(0),
        QString::fromUtf8(Exporter::suggestedFileName(Exporter::Format::jsonLines)));
    // The file need not exist yet when trigger() returns, so the test waits for it before looking
    // for errors and opening it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dialogs.saveTo); }));
    settle();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char('\n')).toStdString();

    open(dialogs.saveTo);
    ASSERT_EQ(store().sources().size(), 2u);
    const CaptureSource& again = store().sources().back();
    EXPECT_EQ(again.eventCount, original.eventCount);
    EXPECT_TRUE(again.issues.empty());
    EXPECT_EQ(again.first, original.first);
    EXPECT_EQ(again.last, original.last);
    std::vector<std::string> rawAfter;
    const EventListPtr after = store().sourceEvents(again.id);
    for (const ESEvent* event : after->events)
        rawAfter.emplace_back(event->raw.view());
    // Compares the raw text of the events, in order. An export that changed spacing or key order
    // would fail here even if it decoded to the same values.
    EXPECT_EQ(rawAfter, rawBefore);
}

TEST_F(SourcesViewTest, AFailedExportIsShownInTheFailureBox)
{
    FakeDialogs dialogs;
    // The folder does not exist, so the file cannot be created; the message shown must name the
    // folder so that the user can see the cause.
    dialogs.saveTo = tempPath(QStringLiteral("no such folder/x.json"));
    SourcesView view(services(), dialogs);
    loadSample();
    std::unique_ptr<QMenu> menu(view.captureMenu(store().sources().front().id, &view));
    menuAction(menu.get(), QStringLiteral("Export as eslogger JSON Lines\u2026"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.errors.isEmpty(); }));
    EXPECT_TRUE(dialogs.errors.front().contains(QStringLiteral("no such folder")))
        << dialogs.errors.front().toStdString();
}

// ---- Keyboard and layout ----

TEST_F(SourcesViewTest, ArrowsMoveTheSelectionAndTheMenuKeyOpensTheCapturesMenu)
{
    SourcesView view(services());
    show(view);
    loadSample();
    open(fileOfIssues(QStringLiteral("broken.json"), 5));
    QTableView* cells = table(view);
    cells->setFocus();
    settle();
    EXPECT_EQ(view.detail(), nullptr); // focus alone selects nothing
    QTest::keyClick(cells, Qt::Key_Down); // the first arrow selects the first row
    settle();
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->sourceID(), store().sources().at(0).id);
    QTest::keyClick(cells, Qt::Key_Down);
    settle();
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->sourceID(), store().sources().at(1).id);
    EXPECT_EQ(view.selection(), std::optional(store().sources().at(1).id));

    // The menu key arrives as a keyboard context-menu event on the table.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(3, 3), cells->mapToGlobal(QPoint(3, 3)));
    // The point (3, 3) is not worked out from the selected row. The menu has to belong to the
    // second capture, which the arrow keys selected, and not to whatever lies under that point.
    QApplication::sendEvent(cells, &event);
    settle();
    QMenu* menu = cells->findChild<QMenu*>(QStringLiteral("sources.menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(
        menuTexts(menu).value(0), QStringLiteral("Reveal in Finder")); // the file's menu, not the sample's
    // An open popup grabs input, so it is closed before the view goes away.
    menu->close();
    settle();
}

class SourcesViewLayout : public SourcesViewTest, public ::testing::WithParamInterface<QSize> { };

TEST_P(SourcesViewLayout, NothingIsClippedOrOverlapsInTheWindow)
{
    FakeDialogs dialogs;
    loadSample();
    // The long name and the 73 issues strain both the table column and the detail pane, where
    // clipping is likeliest to show.
    open(fileOfIssues(
        QStringLiteral("a capture with a rather long name, copied from the incident share.json"), 73));
    // The screen is chosen before the window is built, so the window must come up on it and
    // currentScreen() can be cast to this view.
    store().setScreen(Screen::sources);
    MainWindow window(services(), dialogs);
    show(window, GetParam());
    auto* view = qobject_cast<SourcesView*>(window.currentScreen());
    ASSERT_NE(view, nullptr);
    select(*view, 1);
    EXPECT_THAT(LayoutChecks::all(&window), ::testing::IsEmpty());
}

// The width alone names the case, so two sizes of equal width would clash.
INSTANTIATE_TEST_SUITE_P(Sizes, SourcesViewLayout, ::testing::Values(QSize(1440, 900), QSize(1100, 720)),
    [](const auto& info) { return std::to_string(info.param.width()); });

// The screen in the window, light and dark, with a clean and a broken capture
// and the broken one's detail, to $QUESSABRIN_GRAB_DIR for a person to look at.
TEST_F(SourcesViewTest, GrabsForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    const QString broken = fileOfIssues(QStringLiteral("broken.json"), 73);
    open(broken);
    QFile changed(broken); // and changed on disk since
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("\n");
    // Closing flushes the added line feed to disk, so the views created below find a file that
    // differs from the one that was opened.
    changed.close();
    FakeDialogs dialogs;
    forEachReviewPalette([&](const QString& name) {
        store().setScreen(Screen::sources);
        // The window is built anew inside the loop, so it is created under the palette being
        // grabbed. An ASSERT that fails in this function leaves just this pass, not the whole
        // test.
        MainWindow window(services(), dialogs);
        show(window);
        auto* view = qobject_cast<SourcesView*>(window.currentScreen());
        ASSERT_NE(view, nullptr);
        select(*view, 1);
        // The check of the file finishes some time after the window is shown. Grabbing earlier
        // could save a picture in which the broken capture is not yet marked as changed.
        ASSERT_TRUE(waitUntil([&] { return view->model().changedOnDisk(store().sources().at(1).id); }));
        settle();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/sources-") + name + QStringLiteral(".png")));
    });
}

} // namespace
