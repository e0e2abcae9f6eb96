/*
 * Runs the user's file commands against the event store: opening captures, exporting events or
 * findings, and importing the live buffer. A chooser's answer arrives in a callback after the
 * command has returned, so the callbacks hold QPointers to the store, the export jobs or the
 * parent widget and test them before working. Event exports are handed to ExportJobs, which
 * reports back through a second callback, while the findings report is written inside the
 * chooser's callback.
 */
#include "Services/Actions.h"

#include "Store/EventStore.h"
#include "Store/ExportJobs.h"
#include "Store/StoreExport.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

void Actions::openPanel(EventStore& store, QWidget* parent, Dialogs& dialogs)
{
    const Dialogs::OpenRequest request{
        QStringLiteral("Open eslogger Captures"),
        QStringLiteral(
            "Choose one or more files written by `sudo eslogger \u2026 > capture.json` (JSON Lines)."),
    };
    QPointer<EventStore> target(&store);
    dialogs.chooseFiles(parent, request, [target](const QStringList& files) {
        if (target && !files.isEmpty())
            target->open(files, CaptureSource::Kind::file);
    });
}

void Actions::exportEvents(
    EventStore& store, ExportJobs& exports, Exporter::Format format, QWidget* parent, Dialogs& dialogs)
{
    // The list shown when the command was chosen; it keeps its captures alive.
    exportEventList(store.filtered(), store.users(), exports, format, parent, dialogs);
}

void Actions::exportEventList(EventListPtr events, const UserResolver& users, ExportJobs& exports,
    Exporter::Format format, QWidget* parent, Dialogs& dialogs)
{
    QPointer<ExportJobs> jobs(&exports);
    QPointer<QWidget> owner(parent);
    Dialogs* answer = &dialogs;
    const UserResolver* names = &users;
    dialogs.chooseSavePath(parent, eventsSaveRequest(format),
        [events, format, jobs, owner, parent, answer, names](const QString& path) {
            // The raw pointer tells whether a parent was given at all, and the QPointer whether it
            // still exists. Testing only the QPointer would also refuse exports started without a
            // parent.
            if (!jobs || path.isEmpty() || !events || (parent && !owner))
                return;
            // The file is written even when the window closes meanwhile; only
            // the answer is dropped.
            jobs->start(
                events, *names, format, path, parent, [parent, answer](const std::optional<QString>& error) {
                    if (error)
                        answer->showError(parent, *error);
                });
        });
}

void Actions::exportFindings(EventStore& store, ExportJobs& exports, QWidget* parent, Dialogs& dialogs)
{
    QPointer<EventStore> target(&store);
    QPointer<ExportJobs> jobs(&exports);
    // Copied before the chooser opens, so the report and the announced count match the findings at
    // the time of the command, even if the store's list changes meanwhile.
    const std::vector<Finding> findings = store.findings();
    Dialogs* answer = &dialogs;
    QPointer<QWidget> owner(parent);
    dialogs.chooseSavePath(
        parent, findingsSaveRequest(), [target, jobs, findings, answer, owner, parent](const QString& path) {
            // The jobs object is left out of this test because the report can be written without
            // it; only the announcement is then skipped.
            if (!target || path.isEmpty() || (parent && !owner))
                return;
            if (const auto error = StoreExport::exportFindings(findings, *target, path))
                answer->showError(parent, *error);
            else if (jobs)
                jobs->announceWritten(
                    path, static_cast<std::int64_t>(findings.size()), ExportJobs::Contents::findings);
        });
}

Dialogs::SaveRequest Actions::eventsSaveRequest(Exporter::Format format)
{
    Dialogs::SaveRequest request;
    request.suggestedName = QString::fromUtf8(Exporter::suggestedFileName(format));
    switch (format) {
    case Exporter::Format::csv:
        request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)")};
        break;
    case Exporter::Format::json:
        request.nameFilters = {QStringLiteral("JSON (*.json)")};
        break;
    case Exporter::Format::jsonLines:
        // The order matters: configureSave takes the default suffix from the first filter, so
        // "events" typed without an extension becomes "events.ndjson".
        request.nameFilters = {QStringLiteral("JSON Lines (*.ndjson)"), QStringLiteral("JSON (*.json)")};
        request.message
            = QStringLiteral("Writes the original eslogger JSON lines, so the file can be re-opened "
                             "here or processed with jq.");
        break;
    }
    return request;
}

Dialogs::SaveRequest Actions::findingsSaveRequest()
{
    return {QStringLiteral("es-findings.md"), {QStringLiteral("Markdown (*.md)")}, {}};
}

void Actions::analyseLiveBuffer(EventStore& store, const LiveEventsPtr& events)
{
    // Without this return the connection below would wait with no import of its own, and the next
    // unrelated load to finish would switch the screen.
    if (!events || events->empty())
        return;
    // The overview follows once the import (queued behind any load) is done.
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = QObject::connect(&store, &EventStore::idle, &store, [done, &store] {
        // Makes the connection one-shot; otherwise each later idle signal would bring the
        // dashboard back. The handle is shared because connect returns it only after the lambda
        // has captured it.
        QObject::disconnect(*done);
        if (store.screen() != Screen::dashboard)
            store.setScreen(Screen::dashboard);
    });
    // Started after connecting, so an idle signal sent during this call is still caught.
    store.importLive(events->span());
}
