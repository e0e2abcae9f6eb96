/*
 * Turns one event into a list of menu items, shows them as a context menu and carries out the
 * chosen one. attach() connects a table's mouse and key requests to exec(), which gets the list
 * from items(), fills a menu through populate() and pops it up; a triggered action reaches
 * perform() through the event loop. Navigation items carry a filter or a process node and act on
 * the store and the selection. Copy items carry closures that make their text only when chosen,
 * and their results end in deliver(); the reveal item goes to revealInFileManager(). `Effects` and
 * `RevealRoutes` let a caller replace the outward actions.
 */
#include "Components/EventContextMenu.h"

#include "Components/EventTable.h"
#include "Components/InspectorText.h"
#include "Components/ScreenParts.h"
#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "Items/ItemText.h"
#include "Model/RawJSON.h"
#include "Model/UTF8.h"
#include "Store/EventStore.h"
#include "Store/ProcessSelection.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Support/LatestJob.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <sys/stat.h>

namespace EventContextMenu {

namespace {

// Capture text in an item's title: one line, hidden characters escaped.
QString shown(std::string_view text)
{
    return ItemText::line(text);
}

// The words of a reveal that found neither a file manager nor a handler of
// folders. The path is the capture's: escaped like any capture text.
QString revealFailure(const QString& path)
{
    return QStringLiteral("Couldn't show \u201C%1\u201D in a file manager: none answered, and the desktop "
                          "couldn't open its folder.")
        .arg(ItemText::line(path));
}

// A navigation item: perform() passes `filter` to the store. A caller that also wants an event
// selected sets `select` afterwards.
Item drillDown(Item::Kind kind, QString label, EventFilter filter)
{
    Item item;
    item.kind = kind;
    item.label = std::move(label);
    item.filter = std::move(filter);
    return item;
}

// An item that needs just a text closure, so the reveal item is built here too. `text` may be null
// when the caller fills `copied` instead; `slow` sends the work to the job pool when chosen.
Item copy(Item::Kind kind, QString label, std::function<QString()> text, bool slow = false)
{
    Item item;
    item.kind = kind;
    item.label = std::move(label);
    item.text = std::move(text);
    item.slow = slow;
    return item;
}

// The copies and the file item, after the divider. Their texts are made when
// chosen, not when the menu opens: pretty-printing a 200 MB event took
// seconds. Each keeps the event it was made for alive.
void appendCopies(std::vector<Item>& result, const std::shared_ptr<const ESEvent>& event,
    const UserResolver& users, const PathExists& exists)
{
    const bool slow = InspectorText::copyIsSlow(*event);
    const UserResolver* resolver = &users; // lives as long as the application
    auto made = [&](Item::Kind kind, InspectorText::Copy what) {
        Item item = copy(kind, InspectorText::copyTitle(what), nullptr, slow);
        // `copied` rather than `text`, as its result can carry a refusal in place of a text, which
        // deliver() then reports.
        item.copied = [event, what, resolver] { return InspectorText::copyText(*event, what, *resolver); };
        result.push_back(std::move(item));
    };
    made(Item::Kind::copyJSON, InspectorText::Copy::json);
    made(Item::Kind::copyLine, InspectorText::Copy::line);
    made(Item::Kind::copySummary, InspectorText::Copy::summary);
    if (!event->args.empty())
        made(Item::Kind::copyCommandLine, InspectorText::Copy::commandLine);
    if (!event->paths.empty()) {
        auto firstPath = [event] { return ItemText::fromUtf8(UTF8::lossy(event->paths.front())); };
        result.push_back(copy(Item::Kind::copyPath, QStringLiteral("Copy Path"), firstPath, slow));
        // Tested once, while the menu is being built: a path that is already gone gets no reveal
        // item, but can still be copied.
        if (exists(event->paths.front().str()))
            result.push_back(copy(Item::Kind::reveal, QStringLiteral("Reveal in Finder"), firstPath));
    }
}

} // namespace

bool pathExists(const std::string& path)
{
    // lstat: a dangling link is still something the file manager can show.
    struct stat info { };
    // Any failure of lstat counts as absent, including a parent folder that may not be searched.
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

std::vector<Item> items(
    const ESEvent& event, const EventStore& store, const UserResolver& users, const PathExists& exists)
{
    // Copies the event, so the items' closures own one that doesn't depend on the caller's
    // reference.
    return items(std::make_shared<const ESEvent>(event), store, users, exists);
}

std::vector<Item> items(const std::shared_ptr<const ESEvent>& shared, const EventStore& store,
    const UserResolver& users, const PathExists& exists)
{
    const ESEvent& event = *shared;
    std::vector<Item> result;
    const ESProcessInfo& acting = event.process;
    // An exec that has a target is about that target, so the two process items follow it; the PID
    // and user items below keep to the acting process.
    const ESProcessInfo& subject = event.type == "exec" && event.target ? *event.target : acting;

    const ProcessIDMap& map = store.processIDByKey();
    // Looked up by pid and pidversion together, so a reused pid doesn't lead to another process.
    // If the acting process is 100 with version 5 and an exec's target is 100 with version 6, the
    // key is {100, 6}.
    if (const auto found = map.find(ProcessKey{subject.pid, subject.pidversion}); found != map.end()) {
        if (store.process(found->second)) {
            Item events;
            events.kind = Item::Kind::showProcessEvents;
            events.label = QStringLiteral("Show Events for ") + shown(subject.name()) + QStringLiteral(" (")
                + QString::fromStdString(subject.pidText()) + QStringLiteral(")");
            events.node = found->second;
            result.push_back(events);
            Item tree;
            tree.kind = Item::Kind::showInProcessTree;
            tree.label = QStringLiteral("Show in Process Tree");
            tree.node = found->second;
            result.push_back(tree);
        }
    }

    // By the number alone: this filter carries no pidversion, unlike the lookup above.
    EventFilter pid;
    pid.pid = acting.pid;
    pid.label = "pid " + acting.pidText();
    result.push_back(drillDown(Item::Kind::showPid,
        QStringLiteral("Show All Events for PID ") + QString::fromStdString(acting.pidText()), pid));

    EventFilter type;
    type.types = {event.type.str()};
    type.label = std::string(event.typeTitle());
    result.push_back(drillDown(Item::Kind::showType,
        QStringLiteral("Show Only \u201c") + shown(event.typeTitle()) + QStringLiteral("\u201d"), type));

    // No user item when the audit user id is unset. An id the resolver has no name for stands as
    // its number, so 501 becomes "user 501".
    if (acting.auid != kUnsetID) {
        const std::string name = users.name(acting.auid).value_or(std::to_string(acting.auid));
        EventFilter user;
        user.user = acting.auid;
        user.label = "user " + name;
        result.push_back(
            drillDown(Item::Kind::showUser, QStringLiteral("Show Events for User ") + shown(name), user));
    }

    if (!event.paths.empty()) {
        EventFilter path;
        // The first path goes in as the filter's text, the same path that the copy and reveal
        // items use.
        path.text = event.paths.front();
        result.push_back(
            drillDown(Item::Kind::showPath, QStringLiteral("Show Events Touching This Path"), path));
    }

    EventFilter around;
    // 300 seconds on either side: an event at 12:00:00 gives the range 11:55:00 to 12:05:00.
    around.start = event.time - std::chrono::seconds(300);
    around.end = event.time + std::chrono::seconds(300);
    around.label
        = (QStringLiteral("\u00b15 min of ") + DisplayFormat::standardTime(event.time)).toStdString();
    Item window
        = drillDown(Item::Kind::showAround, QStringLiteral("Show \u00b15 Minutes Around This"), around);
    // perform() selects this event once the filter is applied, so the reader keeps their place
    // among its neighbours.
    window.select = event.id;
    result.push_back(window);

    // A default Item is the divider between the navigation items and the copies.
    result.push_back(Item{});

    appendCopies(result, shared, users, exists);
    return result;
}

// Carries out one chosen item. The item holds its own filter, node id or closures, so neither the
// menu nor the table is needed any more.
void perform(const Item& item, EventStore& store, ProcessSelection& selection, const Effects& effects)
{
    switch (item.kind) {
    case Item::Kind::showProcessEvents:
        // Looked up again by id, as the node may have gone since the menu was built; then nothing
        // happens.
        if (const ProcessNode* node = store.process(item.node))
            store.showProcessEvents(*node);
        return;
    case Item::Kind::showInProcessTree:
        // The screen first, then the hand-off the process screen takes.
        store.setScreen(Screen::processes);
        selection.setId(raw(item.node));
        return;
    case Item::Kind::showPid:
    case Item::Kind::showType:
    case Item::Kind::showUser:
    case Item::Kind::showPath:
        store.showEvents(item.filter);
        return;
    case Item::Kind::showAround:
        // The filter and the screen first, so the screen opens with the event selected.
        store.showEvents(item.filter);
        if (item.select)
            store.setSelectedEventID(*item.select);
        return;
    case Item::Kind::separator:
        return;
    case Item::Kind::copyJSON:
    case Item::Kind::copyLine:
    case Item::Kind::copySummary:
    case Item::Kind::copyCommandLine:
    case Item::Kind::copyPath: {
        std::function<InspectorText::Copied()> make = item.copied;
        // Items with only a `text`, such as the path copy, are wrapped so that both sorts take the
        // same way from here.
        if (!make && item.text)
            make = [text = item.text] { return InspectorText::Copied::of(text()); };
        if (!make)
            return;
        // With a copy or refusal effect given, the text is made right here, even for a slow item,
        // so the effect has run when perform() returns.
        if (effects.copy || effects.refused)
            deliver(make(), &store, effects);
        else
            copyLater(std::move(make), item.slow, &store);
        return;
    }
    case Item::Kind::reveal:
        if (!item.text)
            return;
        if (effects.reveal)
            effects.reveal(item.text());
        else
            revealInFileManager(item.text());
        return;
    }
}

// Hands over a finished copy: a text goes to the copy effect or the clipboard, a refusal to its
// effect or the store's last error. `store` may be null, as the job behind copyLater() can end
// after the store has gone; a refusal without an effect is then dropped.
void deliver(const InspectorText::Copied& copied, EventStore* store, const Effects& effects)
{
    if (copied.text) {
        if (effects.copy)
            effects.copy(*copied.text);
        else
            ScreenParts::copyPlainText(*copied.text);
        return;
    }
    // The reason, never on the clipboard: pasted as evidence it would read
    // as the event.
    if (effects.refused)
        effects.refused(copied.refusal);
    else if (store)
        store->setLastError(copied.refusal);
}

// A slow `make` runs away from the GUI thread after this returns, so it must own what it reads or
// point to something that lives longer. The closures from appendCopies() share the event for that
// reason.
void copyLater(std::function<InspectorText::Copied()> make, bool slow, EventStore* store)
{
    if (!slow) {
        deliver(make(), store);
        return;
    }
    // On the job pool; the clipboard outlives every screen, so the copy
    // lands even when what showed the menu is gone.
    const QPointer<EventStore> target(store);
    // If the store is destroyed meanwhile, the guarded pointer turns null: the text is still
    // copied, while an error has nowhere to go.
    runJob(
        QGuiApplication::clipboard(), std::move(make),
        [target](InspectorText::Copied copied) { deliver(copied, target.data()); },
        [target](const JobFailure& failure) {
            if (target)
                target->setLastError(failure.sentence(QStringLiteral("copy the text")));
        });
}

// Tries three steps in turn: asks a file manager over D-Bus to select the path, opens its folder,
// then reports failure. Members of `routes` left unset get the desktop's own bus, opener and error
// box.
void revealInFileManager(const QString& path, const RevealRoutes& routes)
{
    // The folder that holds the path, also when the path is itself a folder: /usr/bin/ls gives
    // /usr/bin, and /usr/bin gives /usr.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    std::function<bool(const QUrl&)> openFolder = routes.openFolder;
    if (!openFolder)
        openFolder = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    std::function<void(const QString&)> failed = routes.failed;
    if (!failed)
        failed
            = [](const QString& message) { ScreenParts::showError(QApplication::activeWindow(), message); };
    // Captures by value, because it may run from the watcher long after this function has
    // returned.
    const auto fallBack = [path, folder, openFolder, failed] {
        if (!openFolder(folder))
            failed(revealFailure(path));
    };

    QDBusConnection bus = routes.bus ? *routes.bus : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id; both arguments must be there for the call
    // to match its signature.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: the GUI thread never waits on the file manager. A bus
    // without one answers at once with an error; a hung one within the
    // timeout. The watcher lives with the application, as the menu and
    // its screen may be gone before the answer.
    constexpr int kAnswerMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), qApp);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, qApp, [fallBack](QDBusPendingCallWatcher* done) {
            // Deferred, since the watcher is still emitting its signal here. Without it each
            // reveal would leave a watcher under the application until exit.
            done->deleteLater();
            // Covers both a missing service and the timeout; a normal reply needs nothing more.
            if (done->isError())
                fallBack();
        });
}

// Adds an action per item, in order. Each action keeps its own copy of the item and the effects,
// so `items` may be a temporary, as it is in exec().
void populate(QMenu& menu, const std::vector<Item>& items, EventStore& store, ProcessSelection& selection,
    const Effects& effects)
{
    QPointer<EventStore> target(&store);
    QPointer<ProcessSelection> handOff(&selection);
    for (const Item& item : items) {
        if (item.kind == Item::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(ActionText::of(item.label));
        // With the store as context the connection ends when the store does.
        QObject::connect(action, &QAction::triggered, &store, [item, target, handOff, effects] {
            // After the menu has closed and its table may be gone.
            QTimer::singleShot(0, target.data(), [item, target, handOff, effects] {
                // Checked again on this later turn of the event loop, as either object may have
                // been destroyed in between.
                if (target && handOff)
                    perform(item, *target, *handOff, effects);
            });
        });
    }
}

// Opens the menu for the event with this id, or none when the store no longer has it. Returns
// while the menu is still open.
void exec(
    EventID id, EventStore& store, ProcessSelection& selection, const QPoint& globalPos, QWidget* parent)
{
    const std::shared_ptr<const ESEvent> event = store.sharedEvent(id);
    if (!event)
        return;
    // On the heap and deleted on close, because popup() doesn't wait: a menu on the stack would
    // vanish at once.
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("eventContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    populate(*menu, items(event, store, store.users()), store, selection);
    menu->popup(globalPos);
}

// Holds the model, store and selection as bare pointers, so they must live as long as the
// connections, which end with `owner` or the table. The mouse request arrives only while the
// table's context menu policy is Qt::CustomContextMenu, which isn't set here.
void attach(EventTableView& table, const EventTableModel& model, EventStore& store,
    ProcessSelection& selection, QWidget* owner)
{
    EventTableView* view = &table;
    const auto open = [view, model = &model, store = &store, selection = &selection, owner](
                          const QModelIndex& index, const QPoint& local) {
        // A request off the rows has an invalid index and opens nothing.
        const ESEvent* event = index.isValid() ? model->event(index.row()) : nullptr;
        if (event)
            exec(event->id, *store, *selection, view->viewport()->mapToGlobal(local), owner);
    };
    // For a scroll area this position is already in viewport coordinates, which indexAt() and the
    // viewport's mapToGlobal() expect.
    QObject::connect(view, &QWidget::customContextMenuRequested, owner,
        [view, open](const QPoint& pos) { open(view->indexAt(pos), pos); });
    // The key has no pointer position, so the menu opens at the bottom left corner of the index's
    // cell, also in viewport coordinates.
    QObject::connect(view, &EventTableView::menuKeyPressed, owner,
        [view, open](const QModelIndex& index) { open(index, view->visualRect(index).bottomLeft()); });
}

} // namespace EventContextMenu
