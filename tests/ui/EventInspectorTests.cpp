/*
 * Tests the event inspector by building real widgets over the harness's store and reading back
 * what they show, what they open and what they put on the clipboard. Events come either from the
 * loaded sample or from a helper that makes one by hand, so the raw bytes can be malformed, huge
 * or full of hidden characters. A test normally shows the inspector, sets an event, forces the
 * rebuild and lets the event loop settle the layout before it looks at child widgets by object
 * name. The order matters because setting an event only schedules a rebuild, and because widgets
 * of an earlier event stay around hidden until they are deleted. Large events are read on workers,
 * so those tests wait for a result instead of expecting it at once.
 */
#include "../support/ChangedCapture.h"
#include "Components/CodeBox.h"
#include "Components/EventInspector.h"
#include "Components/InspectorText.h"
#include "Components/JSONTreeView.h"
#include "Components/KeyValueRow.h"
#include "Components/ProcessCard.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "LayoutChecks.h"
#include "ShellHarness.h"
#include "Style/DisplayFormat.h"
#include "Style/Typography.h"
#include "Support/JobPool.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QtMath>

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

using testing::IsEmpty;

// Holds the helpers the tests share. Each test builds its own inspector on the harness's store and
// process selection, so the expander state and open tree paths that an inspector remembers do not
// pass from one test to the next.
class EventInspectorTest : public ShellHarness {
protected:
    // Walks the store's events in order and returns the first match. The caller does not own the
    // event; the pointer is for use while the store still holds the loaded sample.
    const ESEvent* findEvent(const std::function<bool(const ESEvent&)>& wanted)
    {
        for (const ESEvent* event : store().events()->events)
            if (wanted(*event))
                return event;
        // ADD_FAILURE records the failure but does not leave the function, so null still reaches
        // the caller.
        ADD_FAILURE() << "no such event in the sample";
        return nullptr;
    }

    const ESEvent* unsignedExec()
    {
        // The target is tested before its signer is read, because an event may have no target at
        // all.
        return findEvent([](const ESEvent& event) {
            return event.type == "exec" && event.target && event.target->signer() == SignerKind::unsigned_;
        });
    }

    // An event that no store holds, as the live screen shows them.
    static ESEvent handMade(std::string raw, std::string type = "open")
    {
        // The raw bytes are not parsed here: type, process and the other fields are set apart from
        // them. A test can therefore pair any type with any bytes, such as "{}" with "fork", or
        // text that is not JSON. The type number stays 10 whatever type is passed.
        ESEvent event;
        event.type = std::move(type);
        event.typeNumber = 10;
        event.process.edit().pid = 4242;
        event.process.edit().pidversion = 1;
        event.process.edit().path = "/usr/bin/tool";
        event.raw = SharedBytes(std::move(raw));
        return event;
    }

    // Keeps the menu's order, so comparing the result with a list checks the order of the items as
    // well as their presence.
    static QStringList titles(const QMenu& menu)
    {
        QStringList out;
        for (const QAction* action : menu.actions())
            out.append(action->text());
        return out;
    }

    // Matches the whole title exactly and returns the first hit, still owned by the menu. The
    // result is only good while that menu lives.
    static QAction* action(const QMenu& menu, const QString& title)
    {
        for (QAction* candidate : menu.actions())
            if (candidate->text() == title)
                return candidate;
        ADD_FAILURE() << "no menu item " << title.toStdString();
        return nullptr;
    }

    // After a second event the inspector can hold two cards with the same title, the older one
    // inside a hidden parent waiting for deletion. Skipping hidden parents keeps a test from
    // reading the previous event's card.
    static ProcessCard* card(EventInspector& inspector, const QString& title)
    {
        for (ProcessCard* candidate : inspector.findChildren<ProcessCard*>())
            if (candidate->title() == title && !candidate->parentWidget()->isHidden())
                return candidate;
        ADD_FAILURE() << "no card " << title.toStdString();
        return nullptr;
    }

    static void click(JSONTreeView* tree, const QModelIndex& index)
    {
        // An item view takes its mouse input on the viewport, and visualRect is in viewport
        // coordinates, so the click goes there and not to the tree itself. The row must be
        // showing, since a row under a closed parent has no rectangle to click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        QApplication::processEvents();
    }

    static void showEvent(EventInspector& inspector, const ESEvent& event)
    {
        // setEvent alone leaves the rebuild to a later turn of the event loop. rebuildNow does it
        // here, so the child widgets belong to this event when the helper returns. Parts read on a
        // worker may still be missing then.
        inspector.setEvent(event);
        inspector.rebuildNow();
        // Wrapped rows settle their heights over a few layout passes.
        for (int pass = 0; pass < 5; ++pass)
            QApplication::processEvents();
    }
};

// The inspector for an unsigned exec, a file open and a failed
// authentication of the sample, in a light and a dark palette, written to
// $QUESSABRIN_GRAB_DIR for a person to look at.
TEST_F(EventInspectorTest, GrabsForReview)
{
    // Without the variable the test is skipped and not failed, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    // The events are looked up once and reused for both palettes, so the light and dark pictures
    // show the same content. A missing event is caught by the assert inside the loop.
    const std::pair<QString, const ESEvent*> events[] = {
        {QStringLiteral("exec"), unsignedExec()},
        {QStringLiteral("open"), findEvent([](const ESEvent& event) { return event.type == "open"; })},
        {QStringLiteral("auth"), findEvent([](const ESEvent& event) {
             return event.success == false && event.category() == ESCategory::auth;
         })},
    };
    const QPalette light = QApplication::palette();
    for (const auto& [paletteName, palette] :
        {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), reviewDarkPalette()}}) {
        // Set before the inspector is built, so its widgets start out with this palette. The
        // inspector is made anew for each event and palette.
        QApplication::setPalette(palette);
        for (const auto& [name, event] : events) {
            ASSERT_NE(event, nullptr) << name.toStdString();
            EventInspector inspector(services().store(), services().processSelection());
            show(inspector, {EventInspector::kIdealWidth, 1400});
            showEvent(inspector, *event);
            // Grabs the inner widget, which holds the content, so the picture is not limited to
            // the part scrolled into view.
            EXPECT_TRUE(inspector.widget()->grab().save(
                folder + QStringLiteral("/inspector-") + name + u'-' + paletteName + QStringLiteral(".png")));
            if (name == QStringLiteral("exec")) {
                // The exec gets a second picture with the tree closed and the raw text open.
                // Closing the tree moves the raw text up, and this time the inspector itself is
                // grabbed, so only what fits its window is in the picture.
                inspector.setShowTree(false);
                inspector.setShowRaw(true);
                for (int pass = 0; pass < 5; ++pass)
                    QApplication::processEvents();
                EXPECT_TRUE(inspector.grab().save(
                    folder + QStringLiteral("/inspector-exec-raw-") + paletteName + QStringLiteral(".png")));
            }
        }
    }
    // The palette belongs to the whole application, so a dark one left in place would carry over
    // to tests run later in the same process.
    QApplication::setPalette(light);
}

TEST_F(EventInspectorTest, CardButtonsOnlyForProcessesInTheTree)
{
    loadSample();
    const ESEvent* exec = unsignedExec();
    ASSERT_NE(exec, nullptr);
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, *exec);
    ProcessCard* image = card(inspector, QStringLiteral("New image"));
    ASSERT_NE(image, nullptr);
    // The card found its process in the store's tree, which is the condition for the buttons
    // checked next.
    ASSERT_NE(image->node(), nullptr);
    // isVisibleTo asks whether the buttons would show if the card did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(image->findChild<QWidget*>(QStringLiteral("processCard.buttons"))->isVisibleTo(image));
    // The replaced image starts collapsed, the new one expanded.
    EXPECT_TRUE(image->isExpanded());
    EXPECT_FALSE(card(inspector, QStringLiteral("Replaced image"))->isExpanded());

    // Moving pidversion by 1000 on both processes gives them keys the sample does not contain,
    // while the pid, path and the rest stay equal. The cards must then find no node, which shows
    // that the pid alone is not enough for a match.
    ESEvent stranger = *exec;
    stranger.target.edit().pidversion += 1000;
    stranger.process.edit().pidversion += 1000;
    showEvent(inspector, stranger);
    for (ProcessCard* shown : inspector.findChildren<ProcessCard*>()) {
        if (shown->parentWidget()->isHidden())
            continue; // the previous event's, deleted later
        EXPECT_EQ(shown->node(), nullptr);
        EXPECT_FALSE(shown->findChild<QWidget*>(QStringLiteral("processCard.buttons"))->isVisibleTo(shown));
    }
}

TEST_F(EventInspectorTest, ShowInTreeSetsTheHandOffThenTheScreen)
{
    loadSample();
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, *unsignedExec());
    ProcessCard* image = card(inspector, QStringLiteral("New image"));
    ASSERT_NE(image, nullptr);
    // The id is read before the click, so the later checks compare against a plain number and not
    // against a card that may have changed.
    const std::int64_t id = raw(image->node()->id);
    // Starts from the events screen so that the switch to the processes screen is a real change
    // and can be seen.
    store().setScreen(Screen::events);
    QTest::mouseClick(image->findChild<QPushButton*>(QStringLiteral("processCard.tree")), Qt::LeftButton);
    EXPECT_EQ(services().processSelection().id(), id);
    EXPECT_EQ(store().screen(), Screen::processes);

    // On the processes screen only the hand-off changes.
    services().processSelection().take();
    // The spy is created after the first switch, so it counts only what the second call does. That
    // call starts on the processes screen and must not announce a change of screen.
    QSignalSpy screenChanges(&store(), &EventStore::screenChanged);
    image->showInTree();
    EXPECT_EQ(services().processSelection().id(), id);
    EXPECT_EQ(screenChanges.count(), 0);
}

TEST_F(EventInspectorTest, ProcessEventsFiltersToTheNode)
{
    loadSample();
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, *unsignedExec());
    ProcessCard* image = card(inspector, QStringLiteral("New image"));
    ASSERT_NE(image, nullptr);
    // Copied by value before the click, so the checks below do not depend on the card still
    // holding its node once the filter has changed.
    const ProcessNode node = *image->node();
    QTest::mouseClick(image->findChild<QPushButton*>(QStringLiteral("processCard.events")), Qt::LeftButton);
    EXPECT_EQ(store().screen(), Screen::events);
    EXPECT_EQ(store().filter().processID, node.id);
    // The label is the last part of the image path with the pid: an image "/usr/bin/ls" with pid
    // 12 gives "ls (pid 12)".
    EXPECT_EQ(store().filter().label,
        DisplayFormat::fromUtf8(node.image).section(u'/', -1).toStdString() + " (pid "
            + std::to_string(node.key.pid) + ")");
    waitIdle();
}

TEST_F(EventInspectorTest, CopyMenuItemsByEventEachExact)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    // With no event set there is nothing to copy, so the inspector returns no menu instead of an
    // empty one.
    EXPECT_EQ(inspector.makeCopyMenu(&inspector), nullptr);
    // The bytes ff and fe are not valid UTF-8. Each turns into one replacement character when
    // copied as text, which is why two of them are expected below.
    ESEvent bare = handMade("{\"event\":{\"open\":{}},\"bad\":\"\xff\xfe\"}");
    showEvent(inspector, bare);
    // Made without a parent, so the unique_ptr is the only owner and the menu is not deleted
    // twice.
    std::unique_ptr<QMenu> menu(inspector.makeCopyMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    // This event has neither arguments nor paths, so the command line and path items are left out
    // altogether.
    EXPECT_EQ(titles(*menu),
        (QStringList{QStringLiteral("Copy as JSON"), QStringLiteral("Copy eslogger Line"),
            QStringLiteral("Copy Summary")}));
    action(*menu, QStringLiteral("Copy eslogger Line"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("{\"event\":{\"open\":{}},\"bad\":\"\ufffd\ufffd\"}"));

    // The keys are out of order on purpose: the JSON copy sorts and indents them, with "a" before
    // "b", while the eslogger line keeps the bytes as they came. The argument with markup and the
    // path with a space must come out unchanged, with no escaping or quoting.
    ESEvent full = handMade("{\"b\":1,\"a\":[2]}", "exec");
    full.args = {"/bin/echo", "<b>hi</b>"};
    full.paths = {"/bin/echo", "/tmp/x y"};
    showEvent(inspector, full);
    menu.reset(inspector.makeCopyMenu(nullptr));
    EXPECT_EQ(titles(*menu),
        (QStringList{QStringLiteral("Copy as JSON"), QStringLiteral("Copy eslogger Line"),
            QStringLiteral("Copy Summary"), QStringLiteral("Copy Command Line"),
            QStringLiteral("Copy Paths")}));
    // Each item is paired with the exact text it must put on the clipboard. Arguments are joined
    // with a space and paths with a line feed.
    const std::pair<QString, QString> copies[] = {
        {QStringLiteral("Copy as JSON"), QStringLiteral("{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}")},
        {QStringLiteral("Copy eslogger Line"), QStringLiteral("{\"b\":1,\"a\":[2]}")},
        {QStringLiteral("Copy Summary"),
            *InspectorText::copyText(full, InspectorText::Copy::summary, UserResolver::shared()).text},
        {QStringLiteral("Copy Command Line"), QStringLiteral("/bin/echo <b>hi</b>")},
        {QStringLiteral("Copy Paths"), QStringLiteral("/bin/echo\n/tmp/x y")},
    };
    for (const auto& [title, text] : copies) {
        // Overwritten before each trigger, so an item that copies nothing fails here and does not
        // pass on the text of the item before it.
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        action(*menu, title)->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text) << title.toStdString();
    }
    // The header's button carries the same menu and its help text.
    QToolButton* button = nullptr;
    for (QToolButton* candidate : inspector.findChildren<QToolButton*>(QStringLiteral("inspector.copy")))
        if (candidate->isVisibleTo(&inspector))
            button = candidate; // the previous event's is hidden until deleted
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copy this event"));
    ASSERT_NE(button->menu(), nullptr);
    // Five again, as in the menu made above: the button's menu was built for the full event and
    // not for the bare one shown earlier.
    EXPECT_EQ(titles(*button->menu()).size(), 5);
}

// Has one of each row the tree tests need: objects that open by themselves ($.event and
// $.event.exec), an object and an array that start closed below them, a closed object at the top
// level, and a leaf, $.time.
constexpr const char* kTreeJSON
    = R"({"event":{"exec":{"target":{"pid":1},"args":["a","b"]}},"process":{"pid":7,"ppid":1},"time":"t"})";

TEST_F(EventInspectorTest, ClicksToggleTreeRowsAndTheTreeRemembersChildren)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    // The view stays the same from event to event, so this pointer still serves after the second
    // showEvent. Model indexes do not: they are looked up again by key path once the new event is
    // in.
    JSONTreeView* tree = inspector.tree();
    QAbstractItemModelTester tester(&tree->treeModel());
    const QModelIndex event = tree->treeModel().find("$.event");
    const QModelIndex exec = tree->treeModel().find("$.event.exec");
    ASSERT_TRUE(event.isValid());
    EXPECT_TRUE(tree->isExpanded(event));
    EXPECT_TRUE(tree->isExpanded(exec)); // the event-type object opens
    // The tree's height follows its open rows, so it can stand in for the number of rows shown: it
    // drops when $.event closes and must return to exactly this value when it opens again.
    const int openHeight = tree->height();

    click(tree, event);
    EXPECT_FALSE(tree->isExpanded(event));
    EXPECT_LT(tree->height(), openHeight);
    click(tree, event);
    EXPECT_TRUE(tree->isExpanded(event));
    // Closing the parent must not forget that the child was open; otherwise the second click would
    // show $.event.exec closed and the height would be smaller.
    EXPECT_TRUE(tree->isExpanded(exec));
    EXPECT_EQ(tree->height(), openHeight);

    const QModelIndex process = tree->treeModel().find("$.process");
    click(tree, process);
    EXPECT_TRUE(tree->isExpanded(process));
    // A leaf does nothing.
    const QModelIndex time = tree->treeModel().find("$.time");
    click(tree, time);
    EXPECT_FALSE(tree->isExpanded(time));

    // The open paths carry over to the next event.
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    EXPECT_TRUE(tree->isExpanded(tree->treeModel().find("$.process")));
    // The exact set also shows what is not remembered: $.time was clicked but has no children, and
    // $.event.exec.target was never opened.
    EXPECT_EQ(tree->expandedIDs(), (std::set<std::string>{"$.event", "$.event.exec", "$.process"}));
}

// A value is text to select where it stands: a press and a drag over it
// select it, the keys copy the selection; a row with children still opens
// and closes on a click.
struct SelectCase {
    // Becomes the last part of the test's name.
    std::string_view name;
    // The key path by which the tree model finds the row.
    const char* id;
    const char* selected; // nullptr: the row has children, nothing to select
};

// The string is expected without its quotes, because only the value itself is selected. The last
// case has children, so it takes the other branch of the test.
const SelectCase kSelectCases[] = {
    {"String", "$.time", "2026-09-27T14:05:09.250Z"},
    {"Number", "$.event.exec.argc", "12"},
    {"Boolean", "$.event.exec.ok", "true"},
    {"Object", "$.event.exec.target", nullptr},
};

constexpr const char* kSelectJSON
    = R"({"event":{"exec":{"target":{"pid":1},"ok":true,"argc":12}},"process":{"pid":7},"time":"2026-09-27T14:05:09.250Z"})";

// Runs the same press and drag once for each row of kSelectCases, on top of the shared helpers.
class JSONValueSelection : public EventInspectorTest, public ::testing::WithParamInterface<SelectCase> { };

TEST_P(JSONValueSelection, APressAndADragSelectTheValueInPlace)
{
    const SelectCase& c = GetParam();
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, handMade(kSelectJSON, "exec"));
    JSONTreeView* tree = inspector.tree();
    const QModelIndex index = tree->treeModel().find(c.id);
    ASSERT_TRUE(index.isValid());
    const QRect value = tree->valueRect(index);
    ASSERT_FALSE(value.isEmpty());
    // One pixel inside each edge, so both the press and the release land on the value, yet the
    // drag passes over the first and the last character.
    const QPoint from(value.left() + 1, value.center().y());
    const QPoint to(value.right() - 1, value.center().y());
    // The starting state is kept because the check on a row with children is that it flipped,
    // whichever way it stood before.
    const bool wasOpen = tree->isExpanded(index);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(tree->viewport(), to);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
    // A row with children gets no editor, and the drag counts as a click that opens or closes it.
    if (!c.selected) {
        EXPECT_EQ(tree->valueEditor(), nullptr);
        EXPECT_NE(tree->isExpanded(index), wasOpen);
        return;
    }
    QPlainTextEdit* editor = tree->valueEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(tree->valueEditorIndex(), index);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->textCursor().selectedText(), QString::fromUtf8(c.selected));
    // Makes sure the text read back comes from the key press and was not left there by an earlier
    // step.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.selected));
    // Escape, or another event, puts the painted value back.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(tree->valueEditor(), nullptr);
    // Opened again directly, without the mouse, so that the next event is the one thing that can
    // close it.
    tree->openValueEditor(index);
    ASSERT_NE(tree->valueEditor(), nullptr);
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    EXPECT_EQ(tree->valueEditor(), nullptr);
}

// The names come from the table. GoogleTest wants them unique and made of letters, digits or
// underscores, so a new case must not have a space or a dash in its name.
INSTANTIATE_TEST_SUITE_P(Kinds, JSONValueSelection, ::testing::ValuesIn(kSelectCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventInspectorTest, TreeMenuCopiesTheValueAndTheKeyPath)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    JSONTreeView* tree = inspector.tree();
    // Array elements are counted from zero, so args[1] of ["a","b"] is "b". It is copied without
    // quotes.
    const QModelIndex arg = tree->treeModel().find("$.event.exec.args[1]");
    ASSERT_TRUE(arg.isValid());
    std::unique_ptr<QMenu> menu(tree->makeContextMenu(arg, nullptr));
    EXPECT_EQ(titles(*menu), (QStringList{QStringLiteral("Copy Value"), QStringLiteral("Copy Key Path")}));
    action(*menu, QStringLiteral("Copy Value"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
    action(*menu, QStringLiteral("Copy Key Path"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("$.event.exec.args[1]"));
    menu.reset(tree->makeContextMenu(tree->treeModel().find("$.process"), nullptr));
    action(*menu, QStringLiteral("Copy Value"))->trigger();
    // An object copies as a short form with its number of members, here pid and ppid, and not as
    // JSON text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{2}"));
}

TEST_F(EventInspectorTest, ArrowKeysWalkTheTreeRows)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    JSONTreeView* tree = inspector.tree();
    // Reads the current row anew at each call, so the same lambda reports the position after every
    // key press.
    const auto id = [tree] { return tree->currentIndex().data(JSONTreeModel::IdRole).toString(); };
    tree->setFocus();
    tree->setCurrentIndex(tree->treeModel().find("$.event"));
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(id(), QStringLiteral("$.event.exec"));
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(id(), QStringLiteral("$.event.exec.target"));
    QTest::keyClick(tree, Qt::Key_Right); // opens the object
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(id(), QStringLiteral("$.event.exec.target.pid"));
    // Down had moved on to the pid leaf; Up returns to $.event.exec.target, so Space acts on the
    // object and not on its child.
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Space); // closes it again
    EXPECT_FALSE(tree->isExpanded(tree->currentIndex()));
}

TEST_F(EventInspectorTest, ExpandersKeepTheirStateAcrossEvents)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    // A new inspector starts with the tree open and the raw text closed. The test then reverses
    // both, so keeping the state cannot be mistaken for falling back to the defaults.
    EXPECT_TRUE(inspector.showTree());
    EXPECT_FALSE(inspector.showRaw());
    showEvent(inspector, handMade("{\"a\":\"\xc3\xa9\"}"));
    // The title counts bytes, not characters: {"a":"é"} is 9 characters, but the é takes two bytes
    // in UTF-8, which makes 10.
    EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("inspector.rawTitle"))->text(),
        QStringLiteral("eslogger JSON (10 bytes)"));
    inspector.setShowRaw(true);
    inspector.setShowTree(false);
    showEvent(inspector, handMade(kTreeJSON));
    EXPECT_TRUE(inspector.showRaw());
    EXPECT_FALSE(inspector.showTree());
    // The raw box was left open, so it must hold the new event's pretty text and not the first
    // event's.
    EXPECT_EQ(inspector.findChild<CodeBox*>(QStringLiteral("inspector.rawText"))->text(),
        DisplayFormat::fromUtf8(ESParser::prettyJSON(kTreeJSON)));
}

TEST_F(EventInspectorTest, TheRawTextShowsWholeInItsSmallMonospacedFont)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    // Makes one object with 80 members, k0 to k79. The pretty text puts each on a line of its own,
    // and the two braces bring it to 82 lines.
    std::string json = "{";
    for (int i = 0; i < 80; ++i)
        json += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    json += "}";
    inspector.setShowRaw(true);
    showEvent(inspector, handMade(json));
    auto* box = inspector.findChild<CodeBox*>(QStringLiteral("inspector.rawText"));
    ASSERT_NE(box, nullptr);
    QPlainTextEdit* editor = box->editor();
    // All 82 lines in the box; the inspector scrolls, not the box. A line of
    // this font is a pixel taller than its rounded line spacing: counting
    // lines by that spacing left the last ones below the box.
    const int lines = static_cast<int>(box->text().count(QLatin1Char('\n'))) + 1;
    EXPECT_GE(lines, 82);
    // The rounded line spacing gives only a lower bound here. The checks on the scroll bar below
    // are the ones that catch a box a few pixels short.
    EXPECT_GE(editor->height(), lines * QFontMetrics(editor->font()).lineSpacing());
    EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
    EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0);
    EXPECT_THAT(LayoutChecks::clippedText(box), IsEmpty());
    // One width for every glyph as drawn (a font's fixed-pitch flag can be missing).
    const QFontMetricsF metrics(editor->font());
    // A narrow and a wide letter, four of each, must take the same width. In a proportional font
    // the two strings would differ by far more than 0.01.
    EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("iiii")),
        metrics.horizontalAdvance(QStringLiteral("MMMM")), 0.01);
    // The size follows the body style in the ratio 10.5 to 13, so a body of 13 points gives 10.5
    // and a body of 26 would give 21.
    EXPECT_NEAR(editor->font().pointSizeF(),
        Typography::monospaced(Typography::Style::body).pointSizeF() * 10.5 / 13.0, 0.01);
}

TEST_F(EventInspectorTest, AHugeTextIsMeasuredByItsShownBeginningUpToTheBoxsLines)
{
    // 200,000 short lines: the box lays out its shown beginning only,
    // at most its line limit, and scrolls inside beyond that.
    QString text;
    // Two characters for each of the 200,000 lines make 400,000, so the text is built without
    // growing its buffer again.
    text.reserve(400'000);
    for (int i = 0; i < 200'000; ++i)
        text += QStringLiteral("x\n");
    CodeBox box(text, Typography::monospaced(Typography::Style::caption), 5000);
    box.resize(300, 100);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.text().size(), text.size()); // "Copy" still copies all of it
    EXPECT_LT(box.editor()->toPlainText().size(), text.size());
    // The spacing is rounded up before it is multiplied, so the bound holds for a font with a
    // fractional line height; at 14.2 pixels it allows 15 for each of the 5000 lines. The last
    // pixel is slack.
    EXPECT_LE(box.editor()->height(), 5000 * qCeil(QFontMetricsF(box.editor()->font()).lineSpacing()) + 1);
    EXPECT_TRUE(box.editor()->verticalScrollBar()->maximum() > 0);
}

TEST_F(EventInspectorTest, RebuildsOncePerEventLoopTurn)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    QSignalSpy rebuilt(&inspector, &EventInspector::rebuilt);
    // The three calls come with no event loop turn between them, so they must share a single
    // rebuild, and the title must come from the last one, "fork".
    inspector.setEvent(handMade("{}", "open"));
    inspector.setEvent(handMade("{}", "exec"));
    inspector.setEvent(handMade("{}", "fork"));
    EXPECT_EQ(rebuilt.count(), 0);
    QApplication::processEvents();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(
        inspector.findChild<QLabel*>(QStringLiteral("inspector.title"))->text(), QStringLiteral("Fork"));
    inspector.clear();
    QApplication::processEvents();
    // processEvents does not deliver deferred deletes when no event loop is running, so they are
    // sent by hand. Without this the old title label would still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(inspector.event(), nullptr);
    EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("inspector.title")), nullptr);
}

TEST_F(EventInspectorTest, BytesThatAreNotOneObjectShowTheMessage)
{
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    // The first is not JSON at all. The other two are valid JSON, but a string and a number have
    // no members to make rows from, so they get the same message.
    for (const char* raw : {"not json", "\"just a string\"", "42"}) {
        showEvent(inspector, handMade(raw));
        EXPECT_FALSE(inspector.tree()->isVisibleTo(&inspector)) << raw;
        auto* message = inspector.findChild<QLabel*>(QStringLiteral("inspector.treeMessage"));
        EXPECT_TRUE(message->isVisibleTo(&inspector)) << raw;
        EXPECT_EQ(message->text(), QStringLiteral("Unable to decode JSON"));
    }
    // An empty object is valid: the message goes away and the tree simply has no rows. This also
    // shows that a good event clears the message left by a bad one.
    showEvent(inspector, handMade("{}"));
    EXPECT_FALSE(
        inspector.findChild<QLabel*>(QStringLiteral("inspector.treeMessage"))->isVisibleTo(&inspector));
    EXPECT_EQ(inspector.tree()->treeModel().rowCount(), 0);
}

// Capture text is hostile: markup shows as text, a megabyte string and a
// document nested far past the tree's cap leave the inspector usable.
TEST_F(EventInspectorTest, HostileContentIsShownAsText)
{
    const std::string markup = "<b>bold</b><img src=x><a href='y'>link</a>";
    const std::string huge(1 << 20, 'A');
    // 5000 arrays inside one another. The brackets are balanced, so it is the depth and not the
    // syntax that makes the inspector show its message instead of a tree.
    std::string deep = "{\"event\":{\"open\":" + std::string(5000, '[') + std::string(5000, ']') + "}}";
    // Markup and the megabyte string go into every kind of field the inspector shows, the event
    // type included, so that no label is tested with harmless text only.
    ESEvent event = handMade(deep, markup);
    event.args = {markup, huge};
    event.paths = {"/tmp/" + markup, "/tmp/" + huge};
    event.fields = {{markup, markup}, {"Long", huge}};
    event.username = markup;
    event.process.edit().path = "/tmp/" + markup;
    event.process.edit().signingID = huge;
    event.target = *event.process;
    event.target.edit().pid = 9;
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, event);
    EXPECT_TRUE(
        inspector.findChild<QLabel*>(QStringLiteral("inspector.treeMessage"))->isVisibleTo(&inspector));
    int markupLabels = 0;
    for (QLabel* label : inspector.findChildren<QLabel*>()) {
        // A QLabel guesses its format by default and would render "<b>" as bold. The check covers
        // every label found, including those with ordinary text today, since another capture could
        // fill them with markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        if (label->text().contains(QStringLiteral("<b>")))
            ++markupLabels;
    }
    // Shows that the markup really reached several labels; if none held it, the loop above would
    // prove little.
    EXPECT_GE(markupLabels, 4);
    EXPECT_THAT(LayoutChecks::all(&inspector), IsEmpty());

    // A megabyte value in the tree is painted from its first bytes, in full on copy.
    showEvent(
        inspector, handMade("{\"event\":{\"open\":{\"s\":\"" + huge + "\",\"m\":\"" + markup + "\"}}}"));
    ASSERT_TRUE(waitUntil([&] { return inspector.tree()->hasRoot(); })); // read on a worker
    const QModelIndex value = inspector.tree()->treeModel().find("$.event.open.s");
    ASSERT_TRUE(value.isValid());
    std::unique_ptr<QMenu> menu(inspector.tree()->makeContextMenu(value, nullptr));
    action(*menu, QStringLiteral("Copy Value"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), qsizetype(huge.size()));
    // The long value must stay on its row. Wrapped over many lines, a megabyte would make the tree
    // far taller than this.
    EXPECT_LT(inspector.tree()->height(), 200);
    inspector.grab(); // paints every row
}

// A line feed or tab inside an argument (or the detail) is part of it: the
// command box shows it as the escape the tables show, not as a line break
// that would make one argument read as two lines; a copy keeps it.
TEST_F(EventInspectorTest, TheCommandBoxEscapesLineBreaksInsideArguments)
{
    struct Case {
        std::vector<SharedText> args;
        std::string detail;
        QString shown;
    };
    // The first two put a line feed and a tab inside an argument. The third has no arguments, so
    // the box falls back to the detail text, which must be escaped in the same way.
    const Case cases[] = {
        {{"printf", "a\nb"}, "", QStringLiteral("printf a\\nb")},
        {{"echo", "x\ty"}, "", QStringLiteral("echo x\\ty")},
        {{}, "one\ntwo", QStringLiteral("one\\ntwo")},
    };
    for (const Case& c : cases) {
        EventInspector inspector(services().store(), services().processSelection());
        show(inspector, {EventInspector::kIdealWidth, 900});
        ESEvent event = handMade(R"({"event":{"exec":{}}})", "exec");
        event.args = c.args;
        event.detail = c.detail;
        showEvent(inspector, event);
        auto* box = inspector.findChild<CodeBox*>(QStringLiteral("inspector.code"));
        ASSERT_NE(box, nullptr);
        // The editor holds the shown form with escapes, while text() holds the form to copy. The
        // two differ on purpose, so a check has to read the right one.
        EXPECT_EQ(box->editor()->toPlainText(), c.shown);
        EXPECT_FALSE(box->text().contains(u'\\')) << "copies keep the text as it is";
    }
}

// A file named "\u202Egnp.exe" must not read as "exe.png": bidi controls and
// other hidden characters show as escapes in the title, the command line,
// the details, the process cards and the tree, while copies stay exact.
TEST_F(EventInspectorTest, HiddenCharactersShowAsEscapes)
{
    const std::string spoofed = "/tmp/\u202Egnp.exe";
    // In the raw string literals the escapes stay as written, backslash and all, and are decoded
    // by the JSON reader. In the ordinary literals around them the compiler already puts in the
    // character itself, so both ways in are covered.
    ESEvent event = handMade(R"({"event":{"exec":{"target":{"executable":{"path":"/tmp/\u202Egnp.exe"}},)"
                             R"("nul":"a\u0000after"}},"process":{"pid":7}})",
        "exec\u2067x");
    event.args = {spoofed, "-v"};
    event.paths = {spoofed};
    // A carriage return and a zero-width space at the end of a path would otherwise be invisible,
    // and "/bin/zsh" with them would look like the real one.
    event.process.edit().path = "/bin/zsh\r\u200B";
    event.target = *event.process;
    event.target.edit().path = spoofed;
    event.target.edit().pid = 9;
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    showEvent(inspector, event);

    const QString escaped = QStringLiteral("/tmp/\\u202Egnp.exe");
    EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("inspector.title"))->text(),
        QStringLiteral("exec\\u2067x"));
    EXPECT_EQ(inspector.findChild<CodeBox*>(QStringLiteral("inspector.code"))->editor()->toPlainText(),
        escaped + QStringLiteral(" -v"));
    EXPECT_EQ(inspector.findChild<CodeBox*>(QStringLiteral("inspector.code"))->text(),
        DisplayFormat::fromUtf8(spoofed) + QStringLiteral(" -v"));
    // Gathers the text of all value rows, from the details and the cards alike, so the test does
    // not depend on which row a path lands in.
    QStringList values;
    for (KeyValueRow* row : inspector.findChildren<KeyValueRow*>())
        values.append(row->findChild<QLabel*>(QStringLiteral("value"))->text());
    EXPECT_TRUE(values.contains(escaped)) << values.join(u'|').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("/bin/zsh\\r\\u200B"))) << values.join(u'|').toStdString();
    QStringList names;
    for (QLabel* name : inspector.findChildren<QLabel*>(QStringLiteral("processCard.name")))
        names.append(name->text());
    // A card's name is the last part of the path, so the escape stands at its very start.
    EXPECT_TRUE(names.contains(QStringLiteral("\\u202Egnp.exe"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("zsh\\r\\u200B"))) << names.join(u'|').toStdString();

    const JSONTreeModel& tree = inspector.tree()->treeModel();
    EXPECT_EQ(tree.data(tree.find("$.event.exec.target.executable.path"), JSONTreeModel::ShownValueRole),
        QVariant(escaped));
    // The NUL shows as an escape and the text after it is kept; a value handled as a C string
    // would end at "a".
    EXPECT_EQ(tree.data(tree.find("$.event.exec.nul"), JSONTreeModel::ShownValueRole),
        QVariant(QStringLiteral("a\\u0000after")));
    inspector.grab(); // paints every row
}

// Bytes past what the GUI thread reads at once become a tree and a pretty
// text on workers: the inspector shows the event meanwhile, and a newer
// event wins over a worker still busy with an older one.
TEST_F(EventInspectorTest, ALargeEventIsReadOnWorkers)
{
    // The blob alone is kInlineBytes long, so with the JSON around it the event is just over the
    // limit for reading on the GUI thread.
    std::string big
        = R"({"event":{"open":{"blob":")" + std::string(JSONTreeView::kInlineBytes, 'x') + R"("}}})";
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    inspector.setShowRaw(true);
    auto* rawText = inspector.findChild<CodeBox*>(QStringLiteral("inspector.rawText"));
    // Not done through showEvent, which runs the event loop and could let a worker's result arrive
    // before the state of being busy is checked.
    inspector.setEvent(handMade(big));
    inspector.rebuildNow();
    EXPECT_TRUE(inspector.tree()->isBuilding());
    EXPECT_FALSE(inspector.tree()->hasRoot());
    EXPECT_FALSE(
        inspector.findChild<QLabel*>(QStringLiteral("inspector.treeMessage"))->isVisibleTo(&inspector));
    // The tree and the pretty text come from workers and may arrive in either order, so the wait
    // is for both.
    ASSERT_TRUE(waitUntil([&] { return inspector.tree()->hasRoot() && !rawText->text().isEmpty(); }));
    EXPECT_FALSE(inspector.tree()->isBuilding());
    EXPECT_TRUE(inspector.tree()->treeModel().find("$.event.open.blob").isValid());
    EXPECT_EQ(rawText->text(), DisplayFormat::fromUtf8(ESParser::prettyJSON(big)));

    // A small event set while the workers read a big one is what stays.
    inspector.setEvent(handMade(big));
    inspector.rebuildNow();
    showEvent(inspector, handMade(kTreeJSON, "exec"));
    EXPECT_TRUE(inspector.tree()->treeModel().find("$.event.exec").isValid());
    const QString small = rawText->text();
    EXPECT_EQ(small, DisplayFormat::fromUtf8(ESParser::prettyJSON(kTreeJSON)));
    // Waits until the workers are done and then runs the event loop, so that a late result for the
    // big event has had its chance to arrive. Only then does finding the small event unchanged
    // prove anything.
    JobPool::instance()->waitForDone();
    QApplication::processEvents();
    EXPECT_TRUE(inspector.tree()->treeModel().find("$.event.exec").isValid());
    EXPECT_FALSE(inspector.tree()->treeModel().find("$.event.open").isValid());
    EXPECT_EQ(rawText->text(), small);
}

// "Copy as JSON" of the event whose pretty text the raw box holds puts that
// very text on the clipboard, at once, for a small event and for one whose
// text a worker made: a second copy of half a gigabyte's text is not made.
TEST_F(EventInspectorTest, CopyAsJSONSharesTheRawBoxsText)
{
    // The first size stays under the limit for reading at once; the second goes over it, so its
    // pretty text comes from a worker.
    for (const std::size_t blob : {std::size_t{16}, JSONTreeView::kInlineBytes}) {
        SCOPED_TRACE(blob);
        EventInspector inspector(services().store(), services().processSelection());
        show(inspector, {EventInspector::kIdealWidth, 900});
        inspector.setShowRaw(true);
        auto* rawText = inspector.findChild<CodeBox*>(QStringLiteral("inspector.rawText"));
        inspector.setEvent(handMade(R"({"event":{"open":{"blob":")" + std::string(blob, 'x') + R"("}}})"));
        inspector.rebuildNow();
        // For the small event the text may already be there; for the large one the copy must wait
        // until the box holds it, because that is the text to be shared.
        ASSERT_TRUE(waitUntil([&] { return !rawText->text().isEmpty(); }));
        std::unique_ptr<QMenu> menu(inspector.makeCopyMenu(nullptr));
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        action(*menu, QStringLiteral("Copy as JSON"))->trigger();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied, rawText->text());
        // QString shares its data between copies, so equal addresses mean the same buffer. Equal
        // text alone would also pass if the JSON had been formatted a second time.
        EXPECT_EQ(copied.constData(), rawText->text().constData()) << "the text was made again";
    }
}

// Long capture texts are laid out and converted by their beginning only; a
// copy of a row, of the command line or of the event takes the whole text, the
// event's own (shared, not copied), and a large event's copy text is made on a
// worker and lands on the clipboard when done.
TEST_F(EventInspectorTest, LongValuesShowTheirBeginningAndCopyWhole)
{
    // Four times the preview length, so every field filled with it is certain to be cut when
    // shown.
    const std::string huge(InspectorText::kPreviewBytes * 4, 'p');
    const QString whole = QString::fromStdString("/tmp/" + huge);
    auto made
        = std::make_shared<ESEvent>(handMade(R"({"event":{"exec":{"blob":")" + huge + R"("}}})", "exec"));
    made->args = {"/tmp/" + huge, "-v"};
    made->paths = {"/tmp/" + huge};
    made->target = *made->process;
    made->target.edit().pid = 9;
    made->target.edit().path = "/tmp/" + huge;
    // Handed over as a shared pointer to const. The inspector must keep this very event, which the
    // address check below confirms, and not a copy with all its long texts.
    const std::shared_ptr<const ESEvent> shared = made;
    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    inspector.setEvent(shared);
    inspector.rebuildNow();
    QApplication::processEvents();
    EXPECT_EQ(inspector.event(), shared.get());

    // The details' first path of an exec is its "Executable", as is the card's first row.
    KeyValueRow* path = nullptr;
    for (KeyValueRow* row :
        inspector.findChild<QWidget*>(QStringLiteral("inspector.details"))->findChildren<KeyValueRow*>())
        if (row->key() == QStringLiteral("Executable"))
            path = row;
    ASSERT_NE(path, nullptr);
    ProcessCard* target = card(inspector, QStringLiteral("New image"));
    ASSERT_NE(target, nullptr);
    KeyValueRow* cardRow = nullptr;
    for (KeyValueRow* row : target->findChildren<KeyValueRow*>())
        if (row->key() == QStringLiteral("Executable"))
            cardRow = row;
    ASSERT_NE(cardRow, nullptr);
    // The details row and the card row are built separately, so both are checked for the same
    // rule: a short text ending in an ellipsis on screen, the whole path on the clipboard.
    for (KeyValueRow* row : {path, cardRow}) {
        const QString shown = row->findChild<QLabel*>(QStringLiteral("value"))->text();
        EXPECT_LT(shown.size(), 4096);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/tmp/pppp")));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        row->copyValue();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);
        row->copyKeyAndValue();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Executable: ") + whole);
    }
    auto* code = inspector.findChild<CodeBox*>(QStringLiteral("inspector.code"));
    ASSERT_NE(code, nullptr);
    // Even the box's own text is cut for such an event, with one character allowed beyond the
    // preview. So copy() below has to take the whole command line from somewhere other than
    // text().
    EXPECT_LE(code->text().size(), static_cast<qsizetype>(InspectorText::kPreviewBytes) + 1);
    EXPECT_LT(code->editor()->toPlainText().size(), 4096);
    code->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole + QStringLiteral(" -v"));

    // The copy menu's texts are made on a worker: nothing is on the clipboard
    // until the event loop hands the text over, then all of it is.
    std::unique_ptr<QMenu> menu(inspector.makeCopyMenu(nullptr));
    const std::pair<QString, QString> copies[] = {
        {QStringLiteral("Copy as JSON"), DisplayFormat::fromUtf8(ESParser::prettyJSON(shared->raw.view()))},
        {QStringLiteral("Copy Command Line"), whole + QStringLiteral(" -v")},
        {QStringLiteral("Copy Paths"), whole},
    };
    // The wait below uses the text in a lambda. C++17 does not let a lambda capture a structured
    // binding, so the pair is unpacked into named references.
    for (const auto& copy : copies) {
        const QString& title = copy.first;
        const QString& text = copy.second;
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        action(*menu, title)->trigger();
        // Triggering runs no event loop, so a text made on a worker cannot have landed yet.
        // Finding it here would mean it was made on the GUI thread.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("stale")) << title.toStdString();
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == text; }))
            << title.toStdString();
    }
}

// A paragraph with no break opportunity costs the editor time that grows with
// its square: a code box shows the beginning of each long paragraph, and
// copies the whole text.
TEST_F(EventInspectorTest, CodeBoxShowsTheBeginningOfEachLongParagraph)
{
    // One paragraph of about a million letters with no place to break, then a short one. The
    // second shows that the cut applies to each paragraph and does not drop what follows.
    const QString text = QString(1 << 20, u'a') + QStringLiteral("\nnext");
    CodeBox box(text, QFont(), 12);
    const QString shown = box.editor()->toPlainText();
    EXPECT_LT(shown.size(), 4096);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("aaaa")));
    // The ellipsis stands where the first paragraph was cut, and "next" follows whole on its own
    // line.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("a\u2026\nnext")));
    box.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// The events screen gives its inspector column 420 at first and 340 at least.
TEST_F(EventInspectorTest, LayoutHoldsAtTheColumnWidths)
{
    loadSample();
    // An unsigned exec and a failed authentication, both looked up in the sample; the assert in
    // the loop catches one that is missing.
    const ESEvent* events[] = {unsignedExec(), findEvent([](const ESEvent& event) {
                                   return event.success == false && event.category() == ESCategory::auth;
                               })};
    for (const int width : {EventInspector::kIdealWidth, EventInspector::kMinimumWidth})
        for (const ESEvent* event : events) {
            ASSERT_NE(event, nullptr);
            EventInspector inspector(services().store(), services().processSelection());
            show(inspector, {width, 1600});
            showEvent(inspector, *event);
            // The raw text is opened as well, so the layout is checked with the tree and the raw
            // box both taking part.
            inspector.setShowRaw(true);
            QApplication::processEvents();
            EXPECT_THAT(LayoutChecks::all(inspector.widget()), IsEmpty()) << width << " " << event->type;
            // Content wider than the column would have to be scrolled sideways or be cut off.
            EXPECT_LE(inspector.widget()->width(), width);
            // Wrapped values get the height their lines need.
            for (QLabel* value : inspector.findChildren<QLabel*>(QStringLiteral("value"))) {
                if (value->isVisible()) {
                    // A wrapped label lower than the height its text needs at its width would lose
                    // its last lines.
                    EXPECT_GE(value->height(), value->heightForWidth(value->width()))
                        << value->text().toStdString();
                }
            }
        }
}

// An event of a capture mapped from its file shows the bytes that were read
// in the tree, the raw box and both copy items, or says plainly that they
// are gone, whatever became of the file since.
class MappedEventInspector : public EventInspectorTest,
                             public ::testing::WithParamInterface<ChangedCapture::Change> { };

TEST_P(MappedEventInspector, ShowsTheBytesReadOrSaysTheyAreGone)
{
    const ChangedCapture::Change& change = GetParam();
    const QString path
        = writeFile(QStringLiteral("capture.json"), QByteArray::fromStdString(ChangedCapture::text()));
    // The capture must be fully read before the file is changed. Otherwise the store would read
    // the changed file, and the test would no longer be about bytes that change after reading.
    store().open({path});
    waitIdle();
    const ESEvent* exec = findEvent([](const ESEvent& event) { return event.type == "exec"; });
    ASSERT_NE(exec, nullptr);
    // Applied before the inspector exists, so whatever the inspector shows is fetched after the
    // file has changed.
    change.apply(QFile::encodeName(path).toStdString());

    EventInspector inspector(services().store(), services().processSelection());
    show(inspector, {EventInspector::kIdealWidth, 900});
    inspector.setShowRaw(true);
    showEvent(inspector, *exec);
    const QString gone = QString::fromUtf8(ChangedCapture::kGone);
    // When the bytes are gone, the same message is expected in the raw box, in the tree's place
    // and as the store's last error, so one text serves all three checks.
    const QString pretty
        = change.gone ? gone : DisplayFormat::fromUtf8(ESParser::prettyJSON(ChangedCapture::kFirst));
    const QString line = change.gone ? gone : QString::fromUtf8(ChangedCapture::kFirst);
    EXPECT_EQ(inspector.findChild<CodeBox*>(QStringLiteral("inspector.rawText"))->text(), pretty);
    auto* treeMessage = inspector.findChild<QLabel*>(QStringLiteral("inspector.treeMessage"));
    EXPECT_EQ(treeMessage->isVisibleTo(&inspector), change.gone);
    // The tree and its message exclude each other: either the event was decoded and has a root, or
    // the message is shown.
    EXPECT_EQ(inspector.tree()->hasRoot(), !change.gone);
    if (change.gone) {
        EXPECT_EQ(treeMessage->text(), gone);
    }

    // Gone bytes leave the clipboard as it was; the window says why.
    std::unique_ptr<QMenu> menu(inspector.makeCopyMenu(nullptr));
    for (const auto& [title, text] : {std::pair{QStringLiteral("Copy as JSON"), pretty},
             std::pair{QStringLiteral("Copy eslogger Line"), line}}) {
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        // Cleared for each item, so an error left by the first copy cannot pass for one from the
        // second.
        store().setLastError(std::nullopt);
        action(*menu, title)->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), change.gone ? QStringLiteral("stale") : text)
            << title.toStdString();
        // Also checks the good case: a copy that works must leave no error behind.
        EXPECT_EQ(store().lastError(), change.gone ? std::optional(gone) : std::nullopt)
            << title.toStdString();
    }
}

// One run for each kind of change in the table, named after it, so a failing run tells which
// change to the file caused it.
INSTANTIATE_TEST_SUITE_P(Changes, MappedEventInspector, ::testing::ValuesIn(ChangedCapture::kChanges),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
