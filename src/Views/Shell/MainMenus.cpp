/*
 * Builds the File, Edit, Go and Capture menus once, then keeps their item states in step with the
 * event store and the live monitor. Changes in either arrive as signals that all lead to update(),
 * which reads the current state again instead of tracking differences. Triggered items pass the
 * work on to Actions, the store, the monitor or the services, so no capture data is kept here.
 */
#include "Shell/MainMenus.h"

#include "Model/Screen.h"
#include "Services/Actions.h"
#include "Services/AppServices.h"
#include "Style/ActionText.h"
#include "Style/DestructiveStyle.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <memory>

// The menu bar is the QObject parent, so this object and its connections go with it. The services,
// dialogs and window are held by reference and must outlive it.
MainMenus::MainMenus(QMenuBar& menuBar, AppServices& services, Dialogs& dialogs, QWidget& window)
    : QObject(&menuBar)
    , m_menuBar(menuBar)
    , m_services(services)
    , m_dialogs(dialogs)
    , m_window(window)
{
    // The menus come before the connections and the first update(), which uses the action pointers
    // set here without checking them.
    buildFile();
    buildEdit();
    buildGo();
    buildCapture();

    EventStore& store = m_services.store();
    connect(&store, &EventStore::eventsChanged, this, &MainMenus::update);
    connect(&store, &EventStore::filteredChanged, this, &MainMenus::update);
    connect(&store, &EventStore::findingsChanged, this, &MainMenus::update);
    connect(&m_services.live(), &LiveMonitor::stateChanged, this, &MainMenus::update);
    connect(&m_services.live(), &LiveMonitor::eventsChanged, this, &MainMenus::update);
    // The signals tell only of later changes; this call sets the items for whatever is already
    // loaded or running.
    update();
}

void MainMenus::buildFile()
{
    EventStore& store = m_services.store();
    m_file = m_menuBar.addMenu(QStringLiteral("&File"));
    m_file->setObjectName(QStringLiteral("menu.file"));

    QAction* open = m_file->addAction(QStringLiteral("Open Capture\u2026"));
    open->setObjectName(QStringLiteral("file.open"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this,
        [this] { Actions::openPanel(m_services.store(), &m_window, m_dialogs); });
    QAction* sample = m_file->addAction(QStringLiteral("Open Sample Incident"));
    sample->setObjectName(QStringLiteral("file.sample"));
    connect(sample, &QAction::triggered, &store, &EventStore::openSample);
    m_file->addSeparator();
    m_closeAll = m_file->addAction(QStringLiteral("Close All Captures"));
    m_closeAll->setObjectName(QStringLiteral("file.closeAll"));
    DestructiveStyle::mark(m_closeAll);
    connect(m_closeAll, &QAction::triggered, &store, &EventStore::closeAll);
    m_file->addSeparator();

    m_exportEvents = m_file->addMenu(QStringLiteral("Export Events"));
    m_exportEvents->setObjectName(QStringLiteral("file.exportEvents"));
    // A submenu's entry in its parent menu is a QAction separate from the QMenu, so it has a name
    // of its own. update() enables or disables this entry, which closes off the whole submenu.
    m_exportEvents->menuAction()->setObjectName(QStringLiteral("file.exportEvents.item"));
    struct Item {
        const char* name;
        QString text;
        Exporter::Format format;
    };
    for (const Item& item : {
             Item{"file.export.jsonLines", QStringLiteral("eslogger JSON Lines\u2026"),
                 Exporter::Format::jsonLines},
             Item{"file.export.csv", QStringLiteral("CSV\u2026"), Exporter::Format::csv},
             Item{"file.export.json", QStringLiteral("Normalised JSON\u2026"), Exporter::Format::json},
         }) {
        QAction* action = m_exportEvents->addAction(ActionText::of(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        // Copied because the list behind `item` lives only as long as the loop, while the handler
        // runs much later; capturing `item` by reference would leave it dangling.
        const Exporter::Format format = item.format;
        connect(action, &QAction::triggered, this, [this, format] {
            Actions::exportEvents(m_services.store(), m_services.exports(), format, &m_window, m_dialogs);
        });
    }
    m_exportFindings = m_file->addAction(QStringLiteral("Export Findings Report\u2026"));
    m_exportFindings->setObjectName(QStringLiteral("file.exportFindings"));
    connect(m_exportFindings, &QAction::triggered, this,
        [this] { Actions::exportFindings(m_services.store(), m_services.exports(), &m_window, m_dialogs); });
    m_file->addSeparator();

    QAction* quit = m_file->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("file.quit"));
    quit->setShortcut(QKeySequence::Quit);
    // Lets Qt move the item to the application menu on macOS.
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so quitting begins from the event loop after the menu's triggered signal has
    // returned.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainMenus::buildEdit()
{
    m_edit = m_menuBar.addMenu(QStringLiteral("&Edit"));
    m_edit->setObjectName(QStringLiteral("menu.edit"));
    m_find = m_edit->addAction(QStringLiteral("Find"));
    m_find->setObjectName(QStringLiteral("window.find"));
    m_find->setShortcut(QKeySequence::Find);
    // Shift+F10 is the action's own key. The Menu key reaches the focused
    // widget as a context-menu request from the platform, so the item only
    // names it: as a shortcut it would open the menu a second time.
    m_rowMenu = m_edit->addAction(QStringLiteral("Show Row Menu\tShift+F10 or Menu"));
    m_rowMenu->setObjectName(QStringLiteral("edit.rowMenu"));
    m_rowMenu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
}

void MainMenus::buildGo()
{
    m_go = m_menuBar.addMenu(QStringLiteral("&Go"));
    m_go->setObjectName(QStringLiteral("menu.go"));
    // Counts screens from 1, so the third gets Key_0 + 3, which is Key_3, as Qt's digit keys are
    // consecutive. A tenth screen still gets an item but no shortcut, since no single digit is
    // left.
    int position = 0;
    for (const Screen screen : kAllScreens) {
        QAction* item = m_go->addAction(ActionText::of(title(screen)));
        item->setObjectName(QStringLiteral("go.") + QString::fromUtf8(rawValue(screen)));
        // Ctrl+1 … Ctrl+9 for the first nine, in screen order.
        if (++position <= 9)
            item->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + position)));
        connect(item, &QAction::triggered, this, [this, screen] {
            // Read before showMainWindow(), which can change the current screen; compared
            // afterwards, a switch would look like a screen that was already shown.
            const bool shown = m_services.store().screen() == screen;
            m_services.showMainWindow(screen);
            // A switch gives the new screen the keyboard itself.
            if (shown)
                emit wentToShownScreen();
        });
    }
}

void MainMenus::buildCapture()
{
    m_capture = m_menuBar.addMenu(QStringLiteral("&Capture"));
    m_capture->setObjectName(QStringLiteral("menu.capture"));
    // The text is only a starting value: update() swaps it between start and stop as the monitor's
    // state changes.
    m_toggleCapture = m_capture->addAction(QStringLiteral("Start Live Capture"));
    m_toggleCapture->setObjectName(QStringLiteral("capture.toggle"));
    m_toggleCapture->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(m_toggleCapture, &QAction::triggered, this, &MainMenus::toggleCapture);
    m_analyse = m_capture->addAction(QStringLiteral("Analyse Live Buffer"));
    m_analyse->setObjectName(QStringLiteral("capture.analyse"));
    connect(m_analyse, &QAction::triggered, this, &MainMenus::analyseLiveBuffer);
}

// Safe to call for any of the connected signals and in any order, since each item is worked out
// from the present state alone.
void MainMenus::update()
{
    const EventStore& store = m_services.store();
    // Closing depends on all loaded events, exporting on the filtered ones: with 500 events loaded
    // and a filter that matches none, Close All Captures stays enabled while Export Events is
    // greyed out.
    m_closeAll->setEnabled(!store.events()->empty());
    m_exportEvents->menuAction()->setEnabled(!store.filtered()->empty());
    m_exportFindings->setEnabled(!store.findings().empty());

    const auto kind = m_services.live().state().kind;
    // Must agree with the test in toggleCapture(), or the item would name one action and perform
    // the other. Starting counts as active in both.
    const bool active
        = kind == LiveMonitor::State::Kind::starting || kind == LiveMonitor::State::Kind::running;
    m_toggleCapture->setText(
        active ? QStringLiteral("Stop Live Capture") : QStringLiteral("Start Live Capture"));
    const LiveEventsPtr events = m_services.live().events();
    // The list pointer may be null as well as empty; either disables the item.
    m_analyse->setEnabled(events && !events->empty());
}

// Decides from the monitor's state at the moment of the click, not from the item's text, which
// shows the state as of the last update().
void MainMenus::toggleCapture()
{
    LiveMonitor& live = m_services.live();
    const auto kind = live.state().kind;
    // A capture still starting (the administrator prompt may be up) stops too.
    if (kind == LiveMonitor::State::Kind::starting || kind == LiveMonitor::State::Kind::running) {
        live.stop();
    } else {
        live.start();
    }
}

// Fetches the event list when triggered, so the analysis gets what the monitor holds then, not the
// list that update() last looked at.
void MainMenus::analyseLiveBuffer()
{
    Actions::analyseLiveBuffer(m_services.store(), m_services.live().events());
}
