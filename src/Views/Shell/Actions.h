#pragma once

#include "Export/Exporter.h"
#include "Model/EventList.h"
#include "Shell/Dialogs.h"

class EventStore;
class UserResolver;
class QWidget;

// The commands shared by the menus, the toolbar and the empty state. Each
// returns at once: choosers are window-modal on `parent` and the work runs
// when they answer; loads show through the store's loading state.
namespace Actions {

// The capture file chooser: the chosen files, in the chooser's order, open
// as file captures; a cancel changes nothing.
void openPanel(EventStore& store, QWidget* parent = nullptr, Dialogs& dialogs = Dialogs::platform());

// The events the filter shows now, written on a worker to the path chosen
// (proposed: the format's suggested name). A failure is shown in a message
// box on `parent`; a result arriving after `parent` is gone is dropped.
void exportEvents(
    EventStore& store, Exporter::Format format, QWidget* parent, Dialogs& dialogs = Dialogs::platform());

// The same for a given list (held until the write ends), names from `users`
// (which outlives the write: the store's resolver).
void exportEventList(EventListPtr events, const UserResolver& users, Exporter::Format format, QWidget* parent,
    Dialogs& dialogs = Dialogs::platform());

// The findings report of the store's findings ("es-findings.md" proposed).
void exportFindings(EventStore& store, QWidget* parent, Dialogs& dialogs = Dialogs::platform());

} // namespace Actions
