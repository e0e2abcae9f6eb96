/*
 * Checks that menu texts with an ampersand reach the user whole, since Qt takes a single one as a
 * mnemonic mark. Small cases first fix how ActionText escapes a text and reads it back. The
 * fixture then opens the sample in a window, and walk flattens each menu into a list of items with
 * their paths. expectWhole checks the escaping of that list, while paths and texts compare it with
 * the wanted entries. The last test uses the same lists to find the items marked as destructive,
 * and counts red pixels in a drawn menu.
 */
#include "Components/EventContextMenu.h"
#include "Components/EventInspector.h"
#include "Components/FilterBar.h"
#include "ES/ESCatalog.h"
#include "ES/UserResolver.h"
#include "Sample/SampleIncident.h"
#include "Screens/Events/EventPicker.h"
#include "Screens/Findings/FindingsView.h"
#include "Screens/Monitor/MonitorView.h"
#include "Screens/Processes/ProcessesView.h"
#include "Screens/Sources/SourcesView.h"
#include "Shell/MainWindow.h"
#include "ShellHarness.h"
#include "Style/ActionText.h"
#include "Style/DestructiveStyle.h"
#include "Style/DisplayFormat.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// ---- The helper ----

struct TextCase {
    // Becomes the test's name, so it is limited to letters, digits and underscores.
    std::string_view name;
    // What the user should read; the next field is what has to be handed to the action for that.
    const char* display;
    const char* action;
};

// Each ampersand is doubled by itself, with no regard for its neighbours: "a&&b" has two and
// becomes "a&&&&b" with four. Escaping a text a second time would therefore show too many.
const TextCase kTexts[] = {
    {"plain", "Open Capture\u2026", "Open Capture\u2026"},
    {"one", "Access & Privilege", "Access && Privilege"},
    {"capture_data", "R&D tool", "R&&D tool"},
    {"two_in_a_row", "a&&b", "a&&&&b"},
    {"leading_and_trailing", "&x&", "&&x&&"},
    {"empty", "", ""},
};

class ActionTextCases : public ::testing::TestWithParam<TextCase> { };

// Covers both overloads, QString and string_view, and then the way back: what is shown for the
// escaped text must be the display text again.
TEST_P(ActionTextCases, DoublesEveryAmpersandAndShowsTheTextWhole)
{
    const QString display = QString::fromUtf8(GetParam().display);
    EXPECT_EQ(ActionText::of(display), QString::fromUtf8(GetParam().action));
    EXPECT_EQ(ActionText::of(std::string_view(GetParam().display)), QString::fromUtf8(GetParam().action));
    EXPECT_EQ(ActionText::shown(ActionText::of(display)), display);
}

INSTANTIATE_TEST_SUITE_P(ActionText, ActionTextCases, ::testing::ValuesIn(kTexts),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(ActionText, ShownDropsAMnemonicMark)
{
    EXPECT_EQ(ActionText::shown(QStringLiteral("&File")), QStringLiteral("File"));
    EXPECT_EQ(ActionText::shown(QStringLiteral("R&D")), QStringLiteral("RD")); // what Qt would show
    // A mark at the very end has no letter after it and is dropped all the same.
    EXPECT_EQ(ActionText::shown(QStringLiteral("end&")), QStringLiteral("end"));
}

// ---- Every menu of the window, on the sample ----

// One item as a menu shows it, under its menu's path ("File/Export Events/CSV…").
struct ShownItem {
    // The shown texts joined by slashes, from the top menu down to this item.
    QString path;
    // The text as the action holds it, with its ampersands still doubled.
    QString raw;
    // Not owned; it is valid only as long as the menu it came from.
    const QAction* action;
};

// Appends to a list instead of returning one, because ASSERT macros need a function that returns
// void. A null menu ends this call alone; the caller goes on.
void walk(const QMenu* menu, const QString& prefix, std::vector<ShownItem>& out)
{
    ASSERT_NE(menu, nullptr) << prefix.toStdString();
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty())
            continue; // separators and section titles
        const QString path = prefix + ActionText::shown(action->text());
        // A submenu's own entry comes before its children: "File/Export Events" is added first,
        // then the call below adds "File/Export Events/CSV…" and the rest.
        out.push_back({path, action->text(), action});
        if (action->menu())
            walk(action->menu(), path + QLatin1Char('/'), out);
    }
}

// Keeps the order of the walk, so callers can check the order of a menu. An empty prefix takes
// every item.
QStringList paths(const std::vector<ShownItem>& items, const QString& prefix)
{
    QStringList found;
    for (const ShownItem& item : items) {
        if (item.path.startsWith(prefix))
            found.append(item.path);
    }
    return found;
}

QStringList texts(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* text : list)
        out.append(QString::fromUtf8(text));
    return out;
}

// A lone "&" would be taken for a mnemonic and dropped; a text made for an
// action from its display text is exactly that display text's action text.
void expectWhole(const std::vector<ShownItem>& items)
{
    for (const ShownItem& item : items) {
        // A raw "R&&D" shows as "R&D" and escapes to "R&&D" again, so it passes. A raw "R&D" shows
        // as "RD", which escapes to "RD" and differs.
        EXPECT_EQ(item.raw, ActionText::of(ActionText::shown(item.raw))) << item.path.toStdString();
        // Catches a text escaped twice, which the check above lets through: "a&&&&b" shows as
        // "a&&b" and escapes back to itself.
        EXPECT_FALSE(item.path.contains(QStringLiteral("&&"))) << item.path.toStdString();
    }
}

class ActionTexts : public ShellHarness {
protected:
    void TearDown() override
    {
        // The window was built on services(), so it goes before the base class tears its own part
        // down.
        m_window.reset();
        ShellHarness::TearDown();
    }

    MainWindow& window()
    {
        // Built on first use and then kept, so all calls within one test get the same window.
        if (!m_window)
            m_window = std::make_unique<MainWindow>(services(), dialogs);
        return *m_window;
    }

    // The template parameter hides the Screen enum, hence the leading colons on the argument's
    // type. Events are processed so the window can follow the new screen before its view is looked
    // up. The result may be null, which callers assert against.
    template <class Screen> Screen* routed(::Screen screen)
    {
        store().setScreen(screen);
        QApplication::processEvents();
        return window().findChild<Screen*>();
    }

    // The toolbar's menus get prefixes of their own, "Open/" and "Export/", so their items stay
    // apart from similar ones in the menu bar.
    std::vector<ShownItem> windowMenus()
    {
        std::vector<ShownItem> items;
        for (const QAction* top : window().menuBar()->actions()) {
            if (top->menu())
                walk(top->menu(), ActionText::shown(top->text()) + QLatin1Char('/'), items);
        }
        walk(find<QMenu>(window(), QStringLiteral("toolbar.open.menu")), QStringLiteral("Open/"), items);
        walk(find<QMenu>(window(), QStringLiteral("toolbar.export.menu")), QStringLiteral("Export/"), items);
        return items;
    }

    // Declared before m_window, so it is destroyed after the window that uses it.
    FakeDialogs dialogs;

private:
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ActionTexts, TheWindowAndToolbarMenusShowTheirTextsWhole)
{
    loadSample();
    show(window());
    const std::vector<ShownItem> items = windowMenus();
    expectWhole(items);
    // The list is compared whole and in order, so an item added, removed or moved has to be
    // changed here too.
    EXPECT_EQ(paths(items, QStringLiteral("File/")),
        texts({"File/Open Capture\u2026", "File/Open Sample Incident", "File/Close All Captures",
            "File/Export Events", "File/Export Events/eslogger JSON Lines\u2026",
            "File/Export Events/CSV\u2026", "File/Export Events/Normalised JSON\u2026",
            "File/Export Findings Report\u2026", "File/Quit"}));
    EXPECT_EQ(paths(items, QStringLiteral("Go/")),
        texts({"Go/Overview", "Go/Events", "Go/Processes", "Go/Findings", "Go/File Activity",
            "Go/Access & Privilege", "Go/Live Monitor", "Go/Background Monitor", "Go/Capture Files",
            "Go/ES Setup", "Go/Reference"}));
    EXPECT_EQ(paths(items, QStringLiteral("Capture/")),
        texts({"Capture/Start Live Capture", "Capture/Analyse Live Buffer"}));
    EXPECT_EQ(paths(items, QStringLiteral("Open/")),
        texts({"Open/Open Capture File\u2026", "Open/Open Sample Incident",
            "Open/How to Capture with eslogger\u2026", "Open/Close All Captures"}));
    EXPECT_EQ(paths(items, QStringLiteral("Export/")),
        texts({"Export/Events as eslogger JSON Lines\u2026", "Export/Events as CSV\u2026",
            "Export/Events as Normalised JSON\u2026", "Export/Findings Report (Markdown)\u2026"}));
}

TEST_F(ActionTexts, TheFilterBarAndPickerMenusShowTheirTextsWhole)
{
    loadSample();
    show(window());
    store().setScreen(Screen::events);
    QApplication::processEvents();
    EventFilter filter;
    filter.categories = {ESCategory::auth}; // so the menu offers to clear them
    store().setFilter(filter);
    waitIdle();
    auto* bar = find<FilterBar>(window(), QStringLiteral("filterBar"));
    ASSERT_NE(bar, nullptr);
    // The menus are read without being opened, so they are rebuilt by hand after the filter and
    // the events have changed.
    bar->rebuildCategoriesMenu();
    bar->rebuildPresetsMenu();
    std::vector<ShownItem> items;
    walk(
        find<QMenu>(*bar, QStringLiteral("filterBar.categories.menu")), QStringLiteral("Categories/"), items);
    walk(find<QMenu>(*bar, QStringLiteral("filterBar.presets.menu")), QStringLiteral("Presets/"), items);
    // Lives until the end of the test, because the items collected from its menu point at its
    // actions.
    EventPicker picker(services().live(), nullptr, [] { return QStringList(); });
    walk(find<QMenu>(picker, QStringLiteral("eventPicker.presetsMenu")), QStringLiteral("Picker/"), items);
    expectWhole(items);

    // The types under Event Types depend on the capture, so they are taken out here and checked
    // one by one below. The slash at the end of the prefix keeps the "Event Types" entry itself.
    QStringList categories = paths(items, QStringLiteral("Categories/"));
    categories.erase(
        std::remove_if(categories.begin(), categories.end(),
            [](const QString& path) { return path.startsWith(QStringLiteral("Categories/Event Types/")); }),
        categories.end());
    EXPECT_EQ(categories,
        texts({"Categories/Process", "Categories/File system", "Categories/Authentication & sessions",
            "Categories/Accounts & directory", "Categories/Security & policy", "Categories/System & kernel",
            "Categories/Memory", "Categories/IPC & XPC", "Categories/Event Types",
            "Categories/Clear Categories & Types"}));
    // Each type the capture holds, by its title and count.
    int types = 0;
    for (const ShownItem& item : items) {
        const QString name = item.action->objectName();
        if (!name.startsWith(QStringLiteral("type.")))
            continue;
        ++types;
        // Skips the five characters of "type.", so "type.exec" gives "exec".
        const std::string type = name.mid(5).toStdString();
        const ESEventType* row = ESCatalog::shared().find(type);
        ASSERT_NE(row, nullptr) << type;
        // The count comes from the store's statistics; at() throws for a type they do not hold,
        // which fails the test.
        EXPECT_EQ(item.path,
            QStringLiteral("Categories/Event Types/") + QString::fromStdString(row->title())
                + QStringLiteral(" (") + QString::number(store().stats().typeCounts.at(type))
                + QStringLiteral(")"));
    }
    // The loop checks only the types that are listed. The equal number shows that none was left
    // out.
    EXPECT_EQ(types, static_cast<int>(store().stats().typeCounts.size()));
    EXPECT_EQ(paths(items, QStringLiteral("Presets/")),
        texts({"Presets/Process executions", "Presets/Unsigned & ad-hoc code", "Presets/File changes",
            "Presets/Logins & privilege", "Presets/Persistence & privacy", "Presets/Cross-process access",
            "Presets/Failures only"}));
    EXPECT_EQ(paths(items, QStringLiteral("Picker/")),
        texts({"Picker/Security essentials", "Picker/Process lifecycle", "Picker/File changes",
            "Picker/Logins & privilege", "Picker/Verbose"}));
}

TEST_F(ActionTexts, EachScreensContextMenuShowsItsTextsWhole)
{
    loadSample();
    show(window());
    std::vector<ShownItem> items;
    // Owns the menus, which are made without a parent, and keeps them alive as long as the items
    // that point at their actions.
    std::vector<std::unique_ptr<QMenu>> menus;
    auto take = [&](QMenu* menu, const char* prefix) {
        // Leaves only the lambda, so one missing menu is reported and the others are still
        // checked.
        ASSERT_NE(menu, nullptr) << prefix;
        menus.emplace_back(menu);
        walk(menu, QString::fromUtf8(prefix), items);
    };

    // The event menu every event table shares (events, files, access, live).
    for (const ESEvent* event : store().events()->events) {
        auto* menu = new QMenu;
        EventContextMenu::populate(*menu, EventContextMenu::items(*event, store(), store().users()), store(),
            services().processSelection());
        take(menu, "Event/");
    }

    auto* findings = routed<FindingsView>(Screen::findings);
    ASSERT_NE(findings, nullptr);
    // The rows may arrive later than the screen, and the menu below needs row 0.
    ASSERT_TRUE(waitUntil([&] { return findings->model().rowCount() > 0; }));
    take(findings->rowMenu(0, nullptr), "Findings/");

    auto* processes = routed<ProcessesView>(Screen::processes);
    ASSERT_NE(processes, nullptr);
    for (const ProcessNode& node : store().processes())
        take(processes->processMenu(node, nullptr), "Processes/");

    auto* sources = routed<SourcesView>(Screen::sources);
    ASSERT_NE(sources, nullptr);
    take(sources->captureMenu(store().sources().front().id, nullptr), "Sources/");

    services().alerts().setMuted(true);
    // Handling the findings gives the monitor the rows that are asserted below.
    services().alerts().handle(store().findings(), store().events()->span());
    auto* monitor = routed<MonitorView>(Screen::monitor);
    ASSERT_NE(monitor, nullptr);
    ASSERT_GT(monitor->model().rowCount(), 0);
    take(monitor->rowMenu(0, nullptr), "Monitor/");

    store().setScreen(Screen::events);
    // The inspector has an event to copy from only after one is selected, and may take a moment to
    // load it, hence the wait below.
    store().setSelectedEventID(store().events()->events.front()->id);
    QApplication::processEvents();
    auto* inspector = window().findChild<EventInspector*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(waitUntil([&] { return inspector->event() != nullptr; }));
    take(inspector->makeCopyMenu(nullptr), "Inspector/");

    expectWhole(items);
    EXPECT_TRUE(
        paths(items, QStringLiteral("Event/")).contains(QStringLiteral("Event/Show in Process Tree")));
    // One menu was taken under this prefix, so the last path is that menu's last item.
    EXPECT_EQ(paths(items, QStringLiteral("Sources/")).last(), QStringLiteral("Sources/Remove"));
    EXPECT_EQ(paths(items, QStringLiteral("Monitor/")).last(), QStringLiteral("Monitor/Delete"));
}

TEST_F(ActionTexts, AProcessNamedWithAnAmpersandShowsWholeInTheEventMenu)
{
    // The name is changed in the capture's bytes before it is opened, so it goes through parsing
    // like any recorded one. Neither the ampersand nor the space needs escaping in JSON.
    QByteArray capture = QByteArray::fromStdString(SampleIncident::generate());
    capture.replace("/usr/bin/curl", "/usr/local/bin/R&D tool");
    store().open({writeFile(QStringLiteral("rd.json"), capture)});
    waitIdle();
    const auto& events = store().events()->events;
    const auto found = std::find_if(events.begin(), events.end(),
        [](const ESEvent* e) { return e->process->name() == "R&D tool" && e->type != "exec"; });
    ASSERT_NE(found, events.end());
    const ESEvent& event = **found;

    QMenu menu;
    EventContextMenu::populate(menu, EventContextMenu::items(event, store(), store().users()), store(),
        services().processSelection());
    std::vector<ShownItem> items;
    // With an empty prefix the paths are the item texts themselves.
    walk(&menu, QString(), items);
    expectWhole(items);
    EXPECT_TRUE(paths(items, QString())
                    .contains(QStringLiteral("Show Events for R&D tool (%1)").arg(event.process->pid)));
}

// ---- Destructive items ----

TEST_F(ActionTexts, DestructiveItemsAreMarkedAndDrawnRed)
{
    loadSample();
    show(window());
    std::vector<ShownItem> items = windowMenus();
    auto* sources = routed<SourcesView>(Screen::sources);
    ASSERT_NE(sources, nullptr);
    // Made without a parent, so it is owned here; it must outlive the check of the marks, which
    // reads its actions.
    std::unique_ptr<QMenu> captureMenu(sources->captureMenu(store().sources().front().id, nullptr));
    walk(captureMenu.get(), QStringLiteral("Sources/"), items);
    services().alerts().setMuted(true);
    services().alerts().handle(store().findings(), store().events()->span());
    auto* monitor = routed<MonitorView>(Screen::monitor);
    ASSERT_NE(monitor, nullptr);
    std::unique_ptr<QMenu> rowMenu(monitor->rowMenu(0, nullptr));
    walk(rowMenu.get(), QStringLiteral("Monitor/"), items);
    walk(find<QMenu>(*monitor, QStringLiteral("monitor.overflowMenu")), QStringLiteral("Overflow/"), items);

    QStringList marked;
    for (const ShownItem& item : items) {
        if (DestructiveStyle::isMarked(item.action))
            marked.append(item.path);
    }
    // The whole list is compared, so an item marked by mistake fails just as a missing mark does.
    // The order is that of the walks above.
    EXPECT_EQ(marked,
        texts({"File/Close All Captures", "Open/Close All Captures", "Sources/Remove", "Monitor/Delete",
            "Overflow/Delete Selected", "Overflow/Clear History"}));

    // Drawn: the destructive row carries the palette's red, its neighbour none.
    QMenu* open = find<QMenu>(window(), QStringLiteral("toolbar.open.menu"));
    // The menu is never opened here, so it is given its proper size before it is drawn into an
    // image.
    open->adjustSize();
    const QImage image = open->grab().toImage();
    const QColor red = DestructiveStyle::textColor(open->palette());
    auto redPixels = [&](const QAction* action) {
        // Cut to the image, so that no pixel outside it is read. The const_cast is there because
        // actionGeometry takes a non-const pointer.
        const QRect row = open->actionGeometry(const_cast<QAction*>(action)).intersected(image.rect());
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Adds 1 when the three channel differences sum to less than 60. For a red of 200,
                // 30, 30 the pixel 210, 40, 50 gives 10 + 10 + 20 = 40 and counts; 220, 60, 50
                // gives 70 and does not.
                count += std::abs(pixel.red() - red.red()) + std::abs(pixel.green() - red.green())
                        + std::abs(pixel.blue() - red.blue())
                    < 60;
            }
        return count;
    };
    // A few matching pixels could be chance, so the marked row needs more than ten, while the
    // ordinary row may have none.
    EXPECT_GT(redPixels(find<QAction>(window(), QStringLiteral("open.closeAll"))), 10);
    EXPECT_EQ(redPixels(find<QAction>(window(), QStringLiteral("open.sample"))), 0);
}

} // namespace
