#pragma once

#include "Export/Exporter.h"
#include "Live/LiveMonitor.h"
#include "Model/EventList.h"
#include "Services/Dialogs.h"

class EventStore;
class ExportJobs;
class UserResolver;
class QWidget;

// The commands shared by the menus, the toolbar and the empty state. Each
// returns at once: choosers are window-modal on `parent` and the work runs
// when they answer; loads show through the store's loading state.
namespace Actions {

// The capture file chooser: the chosen files, in the chooser's order, open
// as file captures; a cancel changes nothing.
void openPanel(EventStore& store, QWidget* parent = nullptr, Dialogs& dialogs = Dialogs::platform());

// The events the filter shows now, written by `exports` to the path chosen
// (proposed: the format's suggested name). A failure is shown in a message
// box on `parent`; a result arriving after `parent` is gone is dropped.
void exportEvents(EventStore& store, ExportJobs& exports, Exporter::Format format, QWidget* parent,
    Dialogs& dialogs = Dialogs::platform());

// The same for a given list (held until the write ends), names from `users`
// (which outlives the write: the store's resolver).
void exportEventList(EventListPtr events, const UserResolver& users, ExportJobs& exports,
    Exporter::Format format, QWidget* parent, Dialogs& dialogs = Dialogs::platform());

// The findings report of the store's findings ("es-findings.md" proposed);
// `exports` announces it once written.
void exportFindings(
    EventStore& store, ExportJobs& exports, QWidget* parent, Dialogs& dialogs = Dialogs::platform());

// The save chooser of an event export: the format's suggested name, its file
// type, and for eslogger JSON lines a word on what the file is good for.
Dialogs::SaveRequest eventsSaveRequest(Exporter::Format format);
// The save chooser of the findings report: "es-findings.md", Markdown.
Dialogs::SaveRequest findingsSaveRequest();

// The live buffer (never a paused view's frozen copy) imported as a new
// "Live capture" source; the overview follows once the import is done.
// Nothing happens while the buffer is empty.
void analyseLiveBuffer(EventStore& store, const LiveEventsPtr& events);

} // namespace Actions
