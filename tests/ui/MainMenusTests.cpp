/*
 * Drives the main window's menus through their named actions and checks the item order, the
 * enabled states and the effect of triggering them. Each action is looked up by object name in the
 * window, so a test triggers the same QAction a user would. The store is filled from the sample
 * incident or from a single event cut out of it, while the capture state is forced through
 * LiveMonitorTestAccess. Action states follow from what the store holds, so a test settles the
 * store first and reads the actions afterwards.
 */
#include "../support/LiveMonitorTestAccess.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Sample/SampleIncident.h"
#include "Shell/MainMenus.h"
#include "Style/ActionText.h"
#include "WindowHarness.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <string>

namespace {

class MainMenusTest : public WindowHarness {
protected:
    QAction* action(const QString& name) { return find<QAction>(window(), name); }

    // Separators become a dash, so an order check also pins where the groups break. Hidden items
    // are listed too.
    static QStringList titles(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* item : menu->actions())
            texts.append(item->isSeparator() ? QStringLiteral("—") : item->text());
        return texts;
    }

    // One capture of the sample's first event of `type`.
    void loadOneEvent(const std::string& type)
    {
        // This parse only serves to find the event. What the store opens is a new file holding
        // that event's raw bytes, so the event still takes the ordinary way in through open().
        const ESParser::Result sample = ESParser::parse(
            SampleIncident::generate(), SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
        const auto event = std::find_if(sample.events.begin(), sample.events.end(),
            [&](const ESEvent& candidate) { return candidate.type == type; });
        // A fatal check leaves this helper, not the calling test: with a type the sample lacks,
        // the caller runs on with nothing loaded. It also keeps the end iterator from being
        // dereferenced below.
        ASSERT_NE(event, sample.events.end());
        store().open({writeFile(QStringLiteral("one.json"),
            QByteArray(event->raw.view().data(), static_cast<qsizetype>(event->raw.view().size())))});
        waitIdle();
    }
};

} // namespace

TEST_F(MainMenusTest, FileGoAndCaptureHoldTheirItemsInOrder)
{
    MainMenus* menus = window().menus();
    EXPECT_EQ(titles(menus->fileMenu()),
        QStringList({QStringLiteral("Open Capture\u2026"), QStringLiteral("Open Sample Incident"),
            QStringLiteral("—"), QStringLiteral("Close All Captures"), QStringLiteral("—"),
            QStringLiteral("Export Events"), QStringLiteral("Export Findings Report\u2026"),
            QStringLiteral("—"), QStringLiteral("Quit")}));
    // The submenu and the item that opens it have separate names: "file.exportEvents" is the
    // QMenu, "file.exportEvents.item" the action whose enabled state the tests below read.
    EXPECT_EQ(titles(find<QMenu>(window(), QStringLiteral("file.exportEvents"))),
        QStringList({QStringLiteral("eslogger JSON Lines\u2026"), QStringLiteral("CSV\u2026"),
            QStringLiteral("Normalised JSON\u2026")}));
    EXPECT_EQ(action(QStringLiteral("file.open"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(titles(menus->captureMenu()),
        QStringList({QStringLiteral("Start Live Capture"), QStringLiteral("Analyse Live Buffer")}));
    EXPECT_EQ(
        action(QStringLiteral("capture.toggle"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));

    const QList<QAction*> go = menus->goMenu()->actions();
    // Fatal, because the loop below indexes this list by screen position.
    ASSERT_EQ(go.size(), 11);
    // The menu must keep the order of kAllScreens. Index 0 gets Ctrl+1 and index 8 gets Ctrl+9;
    // from index 9 on an item must have no shortcut at all, as no digit is left.
    for (std::size_t i = 0; i < kAllScreens.size(); ++i) {
        const QAction* item = go[static_cast<qsizetype>(i)];
        EXPECT_EQ(ActionText::shown(item->text()), QString::fromUtf8(title(kAllScreens[i])));
        EXPECT_EQ(
            item->shortcut(), i < 9 ? QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)) : QKeySequence())
            << i;
    }
}

TEST_F(MainMenusTest, GoItemsBringTheWindowForwardOnTheirScreen)
{
    int opened = 0;
    // A counter takes the place of the callback, so the test sees exactly one request per trigger.
    services().openMainWindow = [&opened] { ++opened; };
    action(QStringLiteral("go.reference"))->trigger();
    EXPECT_EQ(store().screen(), Screen::reference);
    EXPECT_EQ(opened, 1);
}

// ---- Enabled states ----

struct Enabled {
    bool closeAll;
    bool exportEventsMenu;
    bool findingsMenu;
    bool exportButton; // the toolbar's Export menu is there
    bool findingsToolbar;
};

TEST_F(MainMenusTest, AFreshWindowOffersOnlyOpening)
{
    EXPECT_FALSE(action(QStringLiteral("file.closeAll"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("file.exportEvents.item"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("file.exportFindings"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("file.open"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("file.sample"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("capture.analyse"))->isEnabled());
    // The Open button's own Close All is hidden while nothing is open, whereas the File menu's
    // stays in view but disabled, hence the different property here.
    EXPECT_FALSE(action(QStringLiteral("open.closeAll"))->isVisible());
}

TEST_F(MainMenusTest, EventsWithoutFindingsOfferEveryExportButTheReport)
{
    loadOneEvent("fork");
    // The case rests on a fork event alone raising no finding. If it did raise one, the report
    // checks below would test something else, so the test stops here.
    ASSERT_TRUE(store().findings().empty());
    EXPECT_TRUE(action(QStringLiteral("file.closeAll"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("file.exportEvents.item"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("file.exportFindings"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("export.findings"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("open.closeAll"))->isVisible());
}

TEST_F(MainMenusTest, AnEmptyFilterResultTurnsOffTheMenusEventExportOnly)
{
    loadSample();
    EventFilter filter;
    // Text that no event holds: the filtered list becomes empty while the events and findings stay
    // loaded.
    filter.text = "matches nothing at all 93ac";
    store().setFilter(filter);
    // The filter result arrives after setFilter() returns, so both conditions are awaited: an
    // empty list and no filtering still under way.
    ASSERT_TRUE(waitUntil([this] { return store().filtered()->empty() && !store().isFiltering(); }));
    EXPECT_FALSE(action(QStringLiteral("file.exportEvents.item"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("file.exportFindings"))->isEnabled());
    // The toolbar's exports stay enabled although the filter leaves no events; only the File
    // menu's event export follows the filtered list.
    for (const char* name : {"export.jsonLines", "export.csv", "export.json", "export.findings"})
        EXPECT_TRUE(action(QString::fromLatin1(name))->isEnabled()) << name;
}

// ---- Capture ----

struct CaptureCase {
    // Used as the test's name suffix, so it must be unique and made of characters GoogleTest
    // accepts in a name.
    std::string_view name;
    LiveMonitor::State state;
    const char* label;
    // True when the shortcut has a capture to stop. False ends the test after the label check.
    bool stops;
};

class MainMenusCapture : public MainMenusTest, public ::testing::WithParamInterface<CaptureCase> { };

TEST_P(MainMenusCapture, CtrlShiftRStopsWhatIsStartingOrRunning)
{
    // Forcing the state avoids running a real capture. The label is read right after it, so it
    // must follow the change without a wait.
    LiveMonitorTestAccess::setState(services().live(), GetParam().state);
    QAction* toggle = action(QStringLiteral("capture.toggle"));
    EXPECT_EQ(toggle->text(), QString::fromLatin1(GetParam().label));
    if (!GetParam().stops)
        return; // starting a capture is the live monitor's own test
    // Qt delivers a shortcut only to an active window, so it has to be shown before the key press.
    show(window());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(services().live().state().kind, LiveMonitor::State::Kind::idle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Live Capture"));
}

// A failed capture counts as stopped: the label offers to start again, just as when idle.
const CaptureCase kCaptureCases[] = {
    {"idle", LiveMonitor::State::idle(), "Start Live Capture", false},
    {"failed", LiveMonitor::State::failed(QStringLiteral("eslogger not found")), "Start Live Capture", false},
    {"starting", LiveMonitor::State::starting(), "Stop Live Capture", true},
    {"running", LiveMonitor::State::running(), "Stop Live Capture", true},
};

INSTANTIATE_TEST_SUITE_P(States, MainMenusCapture, ::testing::ValuesIn(kCaptureCases),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

TEST_F(MainMenusTest, AnalyseLiveBufferImportsTheBufferAndShowsTheOverview)
{
    ESParser::Result sample = ESParser::parse(SampleIncident::generate(), SourceID{-1},
        EventID{LiveMonitor::kFirstLiveID}, true, UserResolver::shared(), 1);
    // Taken before the events are moved away, since the vector's size cannot be relied on
    // afterwards. It gives the third argument below, the ID that lies `count` past the first live
    // one.
    const auto count = static_cast<std::int64_t>(sample.events.size());
    services().live().ingest(std::move(sample.events), 1000, EventID{LiveMonitor::kFirstLiveID + count});
    QAction* analyse = action(QStringLiteral("capture.analyse"));
    ASSERT_TRUE(analyse->isEnabled());
    // Starting on another screen makes the final check for the dashboard prove that the action
    // switched to it.
    store().setScreen(Screen::live);
    analyse->trigger();
    waitIdle();
    ASSERT_EQ(store().sources().size(), 1U);
    EXPECT_EQ(store().sources()[0].kind, CaptureSource::Kind::live);
    EXPECT_EQ(store().screen(), Screen::dashboard);
}
