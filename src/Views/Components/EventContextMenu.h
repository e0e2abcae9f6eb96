#pragma once

#include "Analysis/ProcessNode.h"
#include "Components/InspectorText.h"
#include "Model/ESEvent.h"
#include "Model/EventFilter.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EventStore;
class EventTableModel;
class EventTableView;
class ProcessSelection;
class QMenu;
class QPoint;
class QUrl;
class QWidget;
class UserResolver;

// The menu of one event, shared by every event table: drill-downs that
// replace the store's filter, copies to the clipboard, and showing the file
// in the file manager. Built from the event and the store as they are when
// the menu opens.
namespace EventContextMenu {

struct Item {
    enum class Kind {
        showProcessEvents,
        showInProcessTree,
        showPid,
        showType,
        showUser,
        showPath,
        showAround,
        separator,
        copyJSON,
        copyLine,
        copySummary,
        copyCommandLine,
        copyPath,
        reveal,
    };
    Kind kind = Kind::separator;
    QString label;
    // The new filter of showPid … showAround (every other field at its default).
    EventFilter filter;
    // The subject's process node of showProcessEvents and showInProcessTree.
    ProcessNodeID node{};
    // The event selected after showAround.
    std::optional<EventID> select;
    // Makes the text of a copy or the path of reveal, when the item is chosen.
    std::function<QString()> text;
    // In place of `text`, a copy that may be refused (an event's raw JSON):
    // its text, or why there is none.
    std::function<InspectorText::Copied()> copied;
    // Making the text may take long (a large event): it is made on the job pool.
    bool slow = false;
};

using PathExists = std::function<bool(const std::string& path)>;
bool pathExists(const std::string& path);

// The items, in menu order, for `event` and the store now. The copies keep
// the event alive until they are gone.
std::vector<Item> items(const std::shared_ptr<const ESEvent>& event, const EventStore& store,
    const UserResolver& users, const PathExists& exists = pathExists);
// The same for an event held elsewhere (a hand-made one): the copies keep a copy of it.
std::vector<Item> items(const ESEvent& event, const EventStore& store, const UserResolver& users,
    const PathExists& exists = pathExists);

// What an item may do outside the store; tests replace them.
struct Effects {
    std::function<void(const QString& text)> copy; // null: the clipboard
    std::function<void(const QString& path)> reveal; // null: revealInFileManager
    std::function<void(const QString& reason)> refused; // null: the store's lastError
};

// Puts a copy's text on the clipboard. A refused copy (an event's raw JSON
// once its file changed on disk) leaves the clipboard as it was and says
// why where the user looks: in the store's lastError, which the window shows
// in its alert (nothing when `store` is gone). GUI thread.
void deliver(const InspectorText::Copied& copied, EventStore* store, const Effects& effects = {});
// Makes a copy's text and delivers it to the clipboard: at once, or for a
// `slow` one (a large event) on the job pool, its failure told in the
// store's lastError. GUI thread.
void copyLater(std::function<InspectorText::Copied()> make, bool slow, EventStore* store);

// Runs one item. Nothing runs after the store call, which may replace the
// screen that showed the menu.
void perform(const Item& item, EventStore& store, ProcessSelection& selection, const Effects& effects = {});

// Where a reveal goes; tests replace them. Unset: the session bus, the
// desktop's handler of folders, and a message box on the active window.
struct RevealRoutes {
    std::optional<QDBusConnection> bus;
    std::function<bool(const QUrl& folder)> openFolder;
    std::function<void(const QString& message)> failed;
};

// Shows the folder holding `path` with the file selected: the desktop's
// org.freedesktop.FileManager1.ShowItems, asked without waiting; where no
// file manager answers (none on the bus, an error, no answer), the parent
// folder through the desktop's handler; where that fails too, `failed` says
// so. Never opens or runs the file itself; no shell. GUI thread.
void revealInFileManager(const QString& path, const RevealRoutes& routes = {});

// Fills `menu` with the items; a chosen item runs after the menu has closed,
// in the store's context (the screen may be gone by then).
void populate(QMenu& menu, const std::vector<Item>& items, EventStore& store, ProcessSelection& selection,
    const Effects& effects = {});

// Builds and opens the menu at `globalPos` for the event with `id`; does
// nothing when the store no longer has it.
void exec(
    EventID id, EventStore& store, ProcessSelection& selection, const QPoint& globalPos, QWidget* parent);

// Opens the menu of a row's event from `table`, whose rows are `model`'s: at
// the pointer on a context-menu request, under the cell on the menu key.
// Rows without an event open nothing. The connections live as long as
// `owner`, which parents the menu.
void attach(EventTableView& table, const EventTableModel& model, EventStore& store,
    ProcessSelection& selection, QWidget* owner);

} // namespace EventContextMenu
