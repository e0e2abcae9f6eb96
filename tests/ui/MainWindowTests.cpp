/*
 * Checks the main window as a whole: which view it shows for the store's current screen, and how
 * loading, drops, errors and key presses reach it. Tests change the store or send Qt events to the
 * window, let it settle, and read the widgets back. The view depends on both the chosen screen and
 * whether events are loaded, so the routing tests vary the two. A change may delete a view, a
 * toolbar widget or an alert, so tests that must tell survival from replacement hold them in a
 * QPointer, which turns null on deletion.
 */
#include "../support/LiveMonitorTestAccess.h"
#include "LayoutChecks.h"
#include "Sample/SampleIncident.h"
#include "Screens/Dashboard/DashboardView.h"
#include "Screens/EmptyStateView.h"
#include "Screens/Events/EventsView.h"
#include "Screens/ScreenView.h"
#include "Shell/LoadingOverlay.h"
#include "Shell/ScreenFactory.h"
#include "Shell/Sidebar.h"
#include "UiTestSupport.h"
#include "WindowHarness.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class MainWindowTest : public WindowHarness {
protected:
    // The store is left alone when it is already on the screen, but the window settles either way,
    // so earlier changes have reached the widgets when this returns.
    void setScreen(Screen screen)
    {
        if (store().screen() != screen)
            store().setScreen(screen);
        settle();
    }

    QString shownTitle() { return find<QLabel>(window(), QStringLiteral("toolbar.title"))->text(); }

    // The key goes to the widget with the focus, as a real press would, and to the window when
    // none has it. Shortcuts need an active window, so callers show it first.
    void keyClick(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window();
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        settle();
    }

    // Sends the enter event and then the drop, as a real drag does, both delivered before this
    // returns. The result is whether the drop itself was accepted, not the enter.
    bool drop(const QList<QUrl>& urls)
    {
        // The events keep only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        QDropEvent event(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &event);
        return event.isAccepted();
    }
};

} // namespace

TEST_F(MainWindowTest, IsTheApplicationsWindowWithTheSidebarBesideTheDetail)
{
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Quessabrin"));
    EXPECT_EQ(window().objectName(), QStringLiteral("main"));
    EXPECT_EQ(window().minimumSize(), QSize(1100, 720));
    show(window());
    EXPECT_EQ(window().sidebar()->minimumWidth(), 200);
    EXPECT_EQ(window().sidebar()->maximumWidth(), 280);
    // The splitter has real sizes only once it is laid out, hence the show() above. The starting
    // width of 225 lies within the 200 to 280 the sidebar allows.
    EXPECT_EQ(window().splitter()->sizes().value(0), 225);
}

// ---- Routing ----

class MainWindowRouting : public MainWindowTest, public ::testing::WithParamInterface<Screen> { };

TEST_P(MainWindowRouting, ShowsTheEmptyStateForAnalysisScreensUntilEventsAreLoaded)
{
    const Screen screen = GetParam();
    // Every screen is named by its raw name (the overview by its own).
    const QString built
        = screen == Screen::dashboard ? QStringLiteral("dashboard") : QString::fromUtf8(rawValue(screen));
    show(window());
    setScreen(screen);
    ASSERT_NE(window().currentScreen(), nullptr);
    // Comparing the two booleans tests both directions: a screen that needs events must show the
    // empty state, and one that does not must not.
    EXPECT_EQ(qobject_cast<EmptyStateView*>(window().currentScreen()) != nullptr, needsEvents(screen));
    // A screen that needs no events shows at once.
    if (!needsEvents(screen)) {
        EXPECT_EQ(window().currentScreen()->objectName(), built);
    }
    // The toolbar names the chosen screen even while the empty state stands in for it.
    EXPECT_EQ(shownTitle(), QString::fromUtf8(title(screen)));

    loadSample();
    settle();
    // Loading must fill the screen the user is on, not move them to another one.
    EXPECT_EQ(store().screen(), screen);
    // With events loaded, every screen now shows its own view, those that had the empty state
    // before included.
    EXPECT_EQ(window().currentScreen()->objectName(), built);
    if (screen == Screen::dashboard) {
        EXPECT_NE(qobject_cast<DashboardView*>(window().currentScreen()), nullptr);
    } else if (screen == Screen::events) {
        EXPECT_NE(qobject_cast<EventsView*>(window().currentScreen()), nullptr);
    }
    EXPECT_EQ(shownTitle(), QString::fromUtf8(title(screen)));
}

// Each entry of kAllScreens runs as a test of its own, so a screen added there is covered without
// a change here.
INSTANTIATE_TEST_SUITE_P(EveryScreen, MainWindowRouting, ::testing::ValuesIn(kAllScreens), screenTestName);

TEST_F(MainWindowTest, AFilterMatchingNothingKeepsTheScreen)
{
    loadSample();
    setScreen(Screen::events);
    // If the view were rebuilt, this pointer would turn null and the comparison below would fail;
    // a look at the view's type alone would not notice.
    QPointer<ScreenView> shown = window().currentScreen();
    EventFilter filter;
    filter.text = "no event holds this text 7d1f";
    store().setFilter(filter);
    ASSERT_TRUE(waitUntil([this] { return store().filtered()->empty() && !store().isFiltering(); }));
    settle();
    EXPECT_EQ(window().currentScreen(), shown.data());
    // The empty state means that no events are loaded. A filter that hides all of them must not
    // bring it up, or the user would lose the screen they filter on.
    EXPECT_EQ(qobject_cast<EmptyStateView*>(window().currentScreen()), nullptr);
}

TEST_F(MainWindowTest, LeavingAndReturningBuildsANewScreenButASecondCaptureDoesNot)
{
    loadSample();
    setScreen(Screen::findings);
    QPointer<ScreenView> first = window().currentScreen();
    // The detour through another screen is what ends the first view; coming back then needs a new
    // one.
    setScreen(Screen::setup);
    setScreen(Screen::findings);
    EXPECT_TRUE(first.isNull()); // the old one is gone
    QPointer<ScreenView> second = window().currentScreen();
    ASSERT_FALSE(second.isNull());

    // Loads the sample again while the view is up. The view has to take in the new capture in
    // place, since a rebuilt one would start afresh.
    store().openSample();
    waitIdle();
    settle();
    EXPECT_EQ(window().currentScreen(), second.data());
}

TEST_F(MainWindowTest, LoadingReplacesTheEmptyStateAndClosingAllBringsItBack)
{
    setScreen(Screen::processes);
    EXPECT_NE(qobject_cast<EmptyStateView*>(window().currentScreen()), nullptr);
    loadSample();
    settle();
    EXPECT_EQ(qobject_cast<EmptyStateView*>(window().currentScreen()), nullptr);
    // With the last capture closed the store has no events again, so the same screen falls back to
    // the empty state without being chosen anew.
    store().closeAll();
    settle();
    EXPECT_NE(qobject_cast<EmptyStateView*>(window().currentScreen()), nullptr);
}

TEST_F(MainWindowTest, AScreensToolbarWidgetsLeaveWithIt)
{
    show(window());
    setScreen(Screen::setup);
    // The view adds the field, but it sits in the toolbar under "toolbar.screenTools". When the
    // screen changes it has to be destroyed along with the view, not merely hidden, or the next
    // screen would inherit it; the QPointer tells the two apart.
    QPointer<QLineEdit> search = window().currentScreen()->addSearchField(QStringLiteral("Search reference"));
    settle();
    ASSERT_FALSE(search.isNull());
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search reference"));
    EXPECT_TRUE(window().findChild<QWidget*>(QStringLiteral("toolbar.screenTools"))->isAncestorOf(search));
    setScreen(Screen::reference);
    EXPECT_TRUE(search.isNull());
}

TEST_F(MainWindowTest, TheToolbarStandsOverTheDetailColumnOnly)
{
    show(window());
    auto* toolbar = find<QWidget>(window(), QStringLiteral("toolbar"));
    auto* detail = find<QWidget>(window(), QStringLiteral("main.detail"));
    auto* sidebar = window().findChild<Sidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(detail->isAncestorOf(toolbar));
    // geometry() is relative to each widget's own parent, and the two have different parents, so
    // both are mapped to the window before they are compared.
    const QRect bar(toolbar->mapTo(&window(), QPoint(0, 0)), toolbar->size());
    const QRect side(sidebar->mapTo(&window(), QPoint(0, 0)), sidebar->size());
    // QRect::right() is the last column inside the rectangle, left + width - 1: a sidebar 225 wide
    // at x 0 gives 224, and a toolbar starting at 225 passes.
    EXPECT_GE(bar.left(), side.right()); // right of the sidebar
    EXPECT_LE(side.top(), bar.top()); // the sidebar runs up beside it
    EXPECT_TRUE(window().currentScreen()->geometry().top() >= toolbar->geometry().bottom());
}

TEST_F(MainWindowTest, TheToolbarShowsTheScreensTitleAndSubtitle)
{
    show(window());
    setScreen(Screen::sources);
    QLabel* subtitle = find<QLabel>(window(), QStringLiteral("toolbar.subtitle"));
    EXPECT_FALSE(subtitle->isVisible());
    // The title and subtitle are set on the view, and the labels must follow at once, as there is
    // no settle() before the checks. The tags in the title have to appear as typed.
    window().currentScreen()->setNavigationTitle(QStringLiteral("<i>Captures</i>"));
    window().currentScreen()->setNavigationSubtitle(QStringLiteral("2 files"));
    EXPECT_EQ(shownTitle(), QStringLiteral("<i>Captures</i>"));
    EXPECT_EQ(find<QLabel>(window(), QStringLiteral("toolbar.title"))->textFormat(), Qt::PlainText);
    EXPECT_TRUE(subtitle->isVisible());
    EXPECT_EQ(subtitle->text(), QStringLiteral("2 files"));
    // A title and subtitle set by a view last only as long as it does: the next screen shows its
    // own title and hides the subtitle again.
    setScreen(Screen::setup);
    EXPECT_EQ(shownTitle(), QStringLiteral("ES Setup"));
    EXPECT_FALSE(subtitle->isVisible());
}

// ---- Loading overlay ----

TEST_F(MainWindowTest, TheOverlayCoversBothColumnsWhileLoadingAndTakesTheClicks)
{
    show(window());
    store().openSample();
    // Nothing has settled yet: the overlay must already be up when openSample() returns, before
    // the event loop gets a turn.
    ASSERT_TRUE(store().isLoading());
    LoadingOverlay* overlay = window().loadingOverlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->message(), store().loadingMessage());
    // Both rectangles are in the central widget's coordinates. Filling it covers the sidebar as
    // well as the detail, since the splitter holds both.
    EXPECT_EQ(overlay->geometry(), window().centralWidget()->rect());
    EXPECT_TRUE(overlay->geometry().contains(window().splitter()->geometry()));
    // The card fits the message at once, before any event is processed.
    EXPECT_TRUE(LayoutChecks::clippedText(overlay->card()).isEmpty())
        << LayoutChecks::clippedText(overlay->card()).join(QLatin1Char('\n')).toStdString();

    // A click on a sidebar row lands on the overlay.
    Sidebar* sidebar = window().sidebar();
    // The centre of the fourth row is carried from the list's viewport to the central widget.
    // childAt() names the widget on top at that point, so getting the overlay means the row
    // beneath cannot be clicked.
    const QRect row = sidebar->list()->visualRect(sidebar->list()->model()->index(3, 0));
    const QPoint at = sidebar->list()->viewport()->mapTo(window().centralWidget(), row.center());
    EXPECT_EQ(window().centralWidget()->childAt(at), overlay);

    waitIdle();
    EXPECT_FALSE(overlay->isVisible());
}

// ---- Drops ----

// Every local entry dropped goes to the store: the files open in drop order
// and what cannot be read (a folder, a file gone meanwhile) is named in the
// alert, never dropped unseen.
TEST_F(MainWindowTest, DroppedFilesOpenInOrderAndTheUnreadableAreNamed)
{
    show(window());
    const QByteArray sample = QByteArray::fromStdString(SampleIncident::generate());
    // The names sort against the drop order, so a list sorted by name would fail the order check
    // below.
    const QString first = writeFile(QStringLiteral("b-first.json"), sample);
    const QString second = writeFile(QStringLiteral("a-second.json"), sample);
    QDir(tempPath({})).mkdir(QStringLiteral("folder"));
    // The two unreadable entries stand between the good files, which shows that a failure does not
    // stop the files after it.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(tempPath(QStringLiteral("folder"))),
        QUrl::fromLocalFile(tempPath(QStringLiteral("gone.json"))), QUrl::fromLocalFile(second)}));
    waitIdle();
    std::vector<std::string> names;
    for (const CaptureSource& source : store().sources())
        names.push_back(source.name);
    EXPECT_THAT(names, ElementsAre("b-first.json", "a-second.json"));
    ASSERT_NE(window().errorAlert(), nullptr);
    EXPECT_TRUE(window().errorAlert()->isVisible());
    // One line per failed entry, in drop order, each ending in the system's own text for the
    // error.
    EXPECT_EQ(window().errorAlert()->text(),
        QStringLiteral(
            "Couldn't read folder: Is a directory\nCouldn't read gone.json: No such file or directory"));
}

// A name that is not UTF-8 arrives percent-encoded in the drop's URL and
// still names its file.
TEST_F(MainWindowTest, ADroppedNameThatIsNotUtf8Opens)
{
    const QByteArray sample = QByteArray::fromStdString(SampleIncident::generate());
    // 0xE9 opens a three-byte sequence in UTF-8, but a plain dot follows, so the name is not valid
    // UTF-8. The path stays a QByteArray because a QString could not carry that byte faithfully.
    const QByteArray path = QFile::encodeName(tempPath({})) + "/caf\xE9.json";
    {
        // fopen() takes the raw bytes of the path, with no conversion from a QString on the way.
        std::FILE* out = std::fopen(path.constData(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(sample.constData(), 1, static_cast<std::size_t>(sample.size()), out);
        std::fclose(out);
    }
    // The slashes are kept and the odd byte becomes %E9, so the URL ends in "/caf%E9.json". The
    // URL is built from encoded bytes to keep it that way.
    EXPECT_TRUE(drop({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))}));
    waitIdle();
    // The streamed message is evaluated only when the check fails, and then lastError() has a
    // value to dereference.
    EXPECT_FALSE(store().lastError()) << store().lastError()->toStdString();
    EXPECT_EQ(store().sources().size(), 1u);
    ::unlink(path.constData()); // QTemporaryDir cannot name it to remove it
}

TEST_F(MainWindowTest, ADropOfRemoteURLsOnlyIsRefused)
{
    // A URL that is not a local file gives the store nothing to open, so the drop is not accepted
    // and no load starts.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/x.json"))}));
    EXPECT_FALSE(store().isBusy());
    EXPECT_TRUE(store().sources().empty());
}

// A dropped FIFO that nobody writes to holds its read: after a moment the
// overlay offers "Cancel", which ends the open without an error.
TEST_F(MainWindowTest, TheOverlayCancelsAStuckRead)
{
    show(window());
    const QString fifo = tempPath(QStringLiteral("fifo"));
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here,
    // so the load cannot end by itself.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(fifo)}));
    LoadingOverlay* overlay = window().loadingOverlay();
    auto* cancel = find<QPushButton>(*overlay, QStringLiteral("loading.cancel"));
    // Half the delay has passed: the load is still running, but the button must not be there yet.
    QTest::qWait(LoadingOverlay::kCancelDelayMs / 2);
    ASSERT_TRUE(store().isLoading());
    EXPECT_EQ(overlay->message(), QStringLiteral("Reading fifo\u2026"));
    EXPECT_FALSE(cancel->isVisible()); // not for a load that may end at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible(); }, 5000));
    EXPECT_TRUE(LayoutChecks::clippedText(overlay->card()).isEmpty());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Returning from this wait is itself part of the test: the blocked read has to let go although
    // no writer ever came.
    waitIdle();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(store().lastError());
    EXPECT_TRUE(store().sources().empty());

    // The sample cannot be cancelled: no button then.
    store().openSample();
    EXPECT_TRUE(overlay->isVisible());
    // The button was visible when the last load was cancelled, so this also shows that a new load
    // starts with it hidden.
    EXPECT_FALSE(cancel->isVisible());
    waitIdle();
}

// ---- Error alert ----

TEST_F(MainWindowTest, TheAlertShowsTheErrorVerbatimWithOKAlone)
{
    show(window());
    const QString error = QStringLiteral("Couldn't read <b>x.json</b>: No such file");
    store().setLastError(error);
    // The alert is there as soon as the error is set, without a turn of the event loop.
    QMessageBox* alert = window().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Quessabrin"));
    EXPECT_EQ(alert->text(), error);
    // With Qt's automatic format the <b> in the file name would be taken for markup and vanish
    // from the text.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));
    // Closing the alert has to clear the error in the store as well, or the store would still hold
    // a failure the user has dismissed.
    alert->buttons().front()->click();
    settle();
    EXPECT_FALSE(store().lastError().has_value());
}

TEST_F(MainWindowTest, AnESSetupErrorOffersTheSetupScreen)
{
    show(window());
    // The alert gets nothing but this text, so the mention of ES Setup in it is what brings the
    // second button. The error in the test above has no such words and gets OK alone.
    store().setLastError(QStringLiteral("x.json holds no events. \u2014 see ES Setup."));
    QMessageBox* alert = window().errorAlert();
    ASSERT_NE(alert, nullptr);
    QStringList texts;
    for (QAbstractButton* button : alert->buttons())
        texts.append(button->text());
    // The order is left open because QMessageBox arranges its buttons by role and platform.
    EXPECT_THAT(
        texts, ::testing::UnorderedElementsAre(QStringLiteral("OK"), QStringLiteral("Open ES Setup")));
    find<QPushButton>(*alert, QStringLiteral("errorAlert.setup"))->click();
    settle();
    // The setup button counts as a dismissal, too: it clears the error and then changes the
    // screen.
    EXPECT_FALSE(store().lastError().has_value());
    EXPECT_EQ(store().screen(), Screen::setup);
}

TEST_F(MainWindowTest, ANewErrorReplacesTheOpenAlertsTextAndButtons)
{
    show(window());
    store().setLastError(QStringLiteral("empty \u2014 see ES Setup."));
    QPointer<QMessageBox> alert = window().errorAlert();
    // The first error mentions ES Setup and has two buttons, so the drop to one below shows that
    // the extra button is removed along with the old text.
    ASSERT_EQ(alert->buttons().size(), 2);
    store().setLastError(QStringLiteral("Couldn't read y.json: denied"));
    // The same box must be updated in place; a second one would leave two alerts over the window.
    EXPECT_EQ(window().errorAlert(), alert.data());
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't read y.json: denied"));
    EXPECT_EQ(alert->buttons().size(), 1);
}

// An open of many files that fail names the first few in the text and every
// one behind "Show Details…".
TEST_F(MainWindowTest, AnAlertOfManyFailuresNamesEveryOne)
{
    show(window());
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(QStringLiteral("Couldn't read %1.json: No such file or directory").arg(i));
    store().setLastError(lines.join(QLatin1Char('\n')));
    QMessageBox* alert = window().errorAlert();
    ASSERT_NE(alert, nullptr);
    // The text holds the first 12 of the 30 lines and counts the rest: 30 - 12 = 18. The detailed
    // text holds all 30, the first 12 included.
    EXPECT_EQ(alert->text(),
        lines.mid(0, 12).join(QLatin1Char('\n'))
            + QStringLiteral("\n\u2026and 18 more (Show Details\u2026)"));
    EXPECT_EQ(alert->detailedText(), lines.join(QLatin1Char('\n')));

    // The open box is reused for a single failure, so the details of the previous error have to be
    // emptied with it.
    store().setLastError(QStringLiteral("Couldn't read x.json: denied"));
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't read x.json: denied"));
    EXPECT_TRUE(alert->detailedText().isEmpty());
}

TEST_F(MainWindowTest, AnErrorRightAfterADismissalIsShown)
{
    show(window());
    store().setLastError(QStringLiteral("Couldn't read a.json: denied"));
    window().errorAlert()->buttons().front()->click();
    // No settle() comes between the click and this error, so whatever the dismissal still has to
    // finish runs after it. That must not clear or hide the new error.
    store().setLastError(QStringLiteral("Couldn't read b.json: denied"));
    settle();
    // The alert is fetched again, since the second error may be shown in another box than the one
    // just closed.
    ASSERT_NE(window().errorAlert(), nullptr);
    EXPECT_TRUE(window().errorAlert()->isVisible());
    EXPECT_EQ(window().errorAlert()->text(), QStringLiteral("Couldn't read b.json: denied"));
}

class MainWindowAlertKeys : public MainWindowTest, public ::testing::WithParamInterface<Qt::Key> { };

TEST_P(MainWindowAlertKeys, DismissesTheAlertAndClearsTheError)
{
    show(window());
    // The text brings up the setup button as well, so the test also shows which button the keys
    // choose: Enter and Escape both have to mean OK.
    store().setLastError(QStringLiteral("Couldn't read z.json: gone \u2014 see ES Setup."));
    QPointer<QMessageBox> alert = window().errorAlert();
    ASSERT_FALSE(alert.isNull());
    // Key presses need a window that is really on screen, and the alert is a window of its own.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    QTest::keyClick(alert, GetParam());
    settle();
    EXPECT_FALSE(store().lastError().has_value());
    // Whether a closed alert is deleted or only hidden is left open; either way it must be out of
    // sight.
    EXPECT_TRUE(alert.isNull() || !alert->isVisible());
    // Still the starting screen, so the key did not press the setup button.
    EXPECT_EQ(store().screen(), Screen::dashboard);
}

INSTANTIATE_TEST_SUITE_P(EnterAndEscape, MainWindowAlertKeys,
    ::testing::Values(Qt::Key_Return, Qt::Key_Escape), [](const ::testing::TestParamInfo<Qt::Key>& info) {
        // Without these names GoogleTest would number the two cases 0 and 1.
        return info.param == Qt::Key_Return ? std::string("Enter") : std::string("Escape");
    });

// ---- Keyboard ----

TEST_F(MainWindowTest, CtrlOOpensTheChooserAndItsFilesLoad)
{
    show(window());
    // Set before the key press, because the chooser's answer is taken from here when the shortcut
    // asks for it.
    dialogs.filesToChoose
        = {writeFile(QStringLiteral("chosen.json"), QByteArray::fromStdString(SampleIncident::generate()))};
    keyClick(Qt::Key_O, Qt::ControlModifier);
    // Fatal, as the lines below read the first request.
    ASSERT_EQ(dialogs.openRequests.size(), 1U);
    EXPECT_EQ(dialogs.openRequests[0].title, QStringLiteral("Open eslogger Captures"));
    EXPECT_EQ(dialogs.openRequests[0].message,
        QStringLiteral(
            "Choose one or more files written by `sudo eslogger \u2026 > capture.json` (JSON Lines)."));
    waitIdle();
    ASSERT_EQ(store().sources().size(), 1U);
    EXPECT_EQ(store().sources()[0].name, "chosen.json");
}

TEST_F(MainWindowTest, ACancelledChooserChangesNothing)
{
    show(window());
    // No files are set to be chosen, which is how a cancelled chooser looks to the window: it was
    // asked once, and nothing starts to load.
    keyClick(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.openRequests.size(), 1U);
    EXPECT_FALSE(store().isBusy());
    EXPECT_TRUE(store().sources().empty());
}

TEST_F(MainWindowTest, CtrlDigitsGoToTheFirstNineScreens)
{
    show(window());
    for (int digit = 9; digit >= 1; --digit) {
        // Qt's digit keys are consecutive, so Key_0 + 9 is Key_9. Digits count from 1 and the
        // screens from 0: Ctrl+9 has to reach index 8.
        keyClick(Qt::Key_0 + digit, Qt::ControlModifier);
        EXPECT_EQ(store().screen(), kAllScreens[static_cast<std::size_t>(digit - 1)]) << digit;
    }
}

TEST_F(MainWindowTest, CtrlFGoesToTheScreensSearchField)
{
    show(window());
    setScreen(Screen::reference);
    QLineEdit* search = window().currentScreen()->addSearchField(QStringLiteral("Search reference"));
    // The field has text so that the test can see it selected: after Ctrl+F, typing should replace
    // the old search instead of adding to it.
    search->setText(QStringLiteral("exec"));
    settle();
    keyClick(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), QStringLiteral("exec"));
}

// ---- Layout ----

TEST_F(MainWindowTest, NothingIsClippedOrOverlapsAt1440By900)
{
    show(window());
    // The first check covers the window with nothing loaded; the loop then repeats it for each
    // screen with the sample's events in place.
    EXPECT_THAT(LayoutChecks::all(&window()), IsEmpty());
    loadSample();
    settle();
    for (const Screen screen : kAllScreens) {
        setScreen(screen);
        EXPECT_THAT(LayoutChecks::all(&window()), IsEmpty()) << rawValue(screen);
    }
}

TEST_F(MainWindowTest, EveryLabelShowsPlainText)
{
    // A QLabel guesses its format by default and would render text that looks like markup. Event
    // data and file names can hold such text, so each label that shows something must be set to
    // plain text.
    show(window());
    loadSample();
    store().setLastError(QStringLiteral("<b>not bold</b>"));
    settle();
    // The search goes through all levels and includes hidden labels. Empty ones are skipped in the
    // loop, as they have nothing to misread.
    QList<QLabel*> labels = window().findChildren<QLabel*>();
    // The alert is searched on its own as well; a label found both ways is merely checked twice.
    if (QMessageBox* alert = window().errorAlert()) {
        labels += alert->findChildren<QLabel*>();
    }
    for (const QLabel* label : labels)
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << label->objectName().toStdString() << " " << label->text().toStdString();
        }
}

TEST_F(MainWindowTest, TheEmptyStateFitsTheSmallestWindow)
{
    // The smallest size the window allows is where the empty state is most likely to be cut off or
    // to overlap.
    show(window(), window().minimumSize());
    EXPECT_THAT(LayoutChecks::all(&window()), IsEmpty());
}

// ---- Pictures for review ----

// Writes the empty state, the loading overlay and the loaded window in a
// light and a dark palette to $QUESSABRIN_GRAB_DIR, for a person to look at.
TEST_F(MainWindowTest, GrabsForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    forEachReviewPalette([&](const QString& name) {
        // Each palette starts from an empty store on the dashboard, whatever the round before left
        // behind.
        store().closeAll();
        waitIdle();
        store().setScreen(Screen::dashboard);
        // A new window is built for each palette, on the same services and store, so its widgets
        // are created under that palette.
        MainWindow fresh(services(), dialogs);
        show(fresh);
        EXPECT_TRUE(fresh.grab().save(folder + QStringLiteral("/empty-") + name + QStringLiteral(".png")));
        store().openSample();
        // One turn of the event loop is enough to paint the overlay. Waiting for idle here would
        // end the load and the overlay with it.
        QApplication::processEvents();
        EXPECT_TRUE(fresh.grab().save(folder + QStringLiteral("/overlay-") + name + QStringLiteral(".png")));
        waitIdle();
        settle();
        LiveMonitorTestAccess::setState(
            services().live(), LiveMonitor::State::running()); // the sidebar's dot
        EXPECT_TRUE(fresh.grab().save(folder + QStringLiteral("/loaded-") + name + QStringLiteral(".png")));
        // Back to idle, so the forced state does not show in the later pictures or in the next
        // round.
        LiveMonitorTestAccess::setState(services().live(), LiveMonitor::State::idle());
        store().setLastError(QStringLiteral("Couldn't read capture.json: no events \u2014 see ES Setup."));
        QApplication::processEvents();
        if (QMessageBox* alert = fresh.errorAlert()) {
            EXPECT_TRUE(
                alert->grab().save(folder + QStringLiteral("/alert-") + name + QStringLiteral(".png")));
        }
        // Clears the error, so the alert does not stay open into the small window's picture or the
        // next palette.
        store().setLastError(std::nullopt);
        show(fresh, fresh.minimumSize());
        store().closeAll();
        waitIdle();
        settle();
        EXPECT_TRUE(
            fresh.grab().save(folder + QStringLiteral("/small-empty-") + name + QStringLiteral(".png")));
    });
}
