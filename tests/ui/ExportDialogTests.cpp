// The save choosers of the exports: each proposes its file name, offers its
// file type and, for eslogger JSON lines, says what the file is good for.
// The dialogs are set up and inspected, never shown.

#include "../support/ChangedCapture.h"
#include "ES/UserResolver.h"
#include "Services/Actions.h"
#include "Shell/ExportProgress.h"
#include "ShellHarness.h"
#include "Store/EventStore.h"
#include "Store/ExportJobs.h"
#include "UiTestSupport.h"

#include "../support/PoolGate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SaveCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to. The request is
    // built when a test calls it, not when the table is set up.
    Dialogs::SaveRequest (*request)();
    const char* suggestedName;
    QStringList nameFilters;
    const char* defaultSuffix;
    const char* message; // "" for none
};

// JSON lines is the one case with two file types and a message. The order of the types counts,
// since the first is expected to be the one selected when the dialog opens.
const SaveCase kSaveCases[] = {
    {"Csv", [] { return Actions::eventsSaveRequest(Exporter::Format::csv); }, "es-events.csv",
        {QStringLiteral("Comma-separated text (*.csv)")}, "csv", ""},
    {"Json", [] { return Actions::eventsSaveRequest(Exporter::Format::json); }, "es-events.json",
        {QStringLiteral("JSON (*.json)")}, "json", ""},
    {"JsonLines", [] { return Actions::eventsSaveRequest(Exporter::Format::jsonLines); }, "es-events.ndjson",
        {QStringLiteral("JSON Lines (*.ndjson)"), QStringLiteral("JSON (*.json)")}, "ndjson",
        "Writes the original eslogger JSON lines, so the file can be re-opened here or processed with jq."},
    {"FindingsReport", [] { return Actions::findingsSaveRequest(); }, "es-findings.md",
        {QStringLiteral("Markdown (*.md)")}, "md", ""},
};

class ExportDialogs : public UiTest, public ::testing::WithParamInterface<SaveCase> { };

TEST_P(ExportDialogs, RequestNamesTheFileItsTypeAndItsMessage)
{
    const SaveCase& c = GetParam();
    const Dialogs::SaveRequest request = c.request();
    EXPECT_EQ(request.suggestedName, QString::fromUtf8(c.suggestedName));
    EXPECT_EQ(request.nameFilters, c.nameFilters);
    EXPECT_EQ(request.message, QString::fromUtf8(c.message));
}

TEST_P(ExportDialogs, DialogOffersTheTypeAndShowsTheMessage)
{
    const SaveCase& c = GetParam();
    QFileDialog dialog;
    // Applies the request to a dialog that stays unshown; the checks below read the settings back
    // from the dialog, not from the request.
    Dialogs::configureSave(dialog, c.request());
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.nameFilters(), c.nameFilters);
    // The selected type and the default suffix must belong together, or a name typed without an
    // extension would get one that doesn't fit the type on show.
    EXPECT_EQ(dialog.selectedNameFilter(), c.nameFilters.front());
    EXPECT_EQ(dialog.defaultSuffix(), QString::fromUtf8(c.defaultSuffix));
    // Found by object name; a request without a message must add no label at all, not an empty
    // one.
    const auto* message = dialog.findChild<QLabel*>(QStringLiteral("chooser.message"));
    if (*c.message == '\0') {
        EXPECT_EQ(message, nullptr);
    } else {
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QString::fromUtf8(c.message));
        // Plain text, so that characters such as < or & in a message show as written instead of
        // being read as markup.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportDialogs, ::testing::ValuesIn(kSaveCases),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

class ExportCommands : public UiTest { };

// The commands ask their dialogs with those requests (cancelled here).
TEST_F(ExportCommands, AskWithTheirFormatsRequest)
{
    FakeDialogs dialogs;
    EventStore store;
    ExportJobs exports;
    for (const auto format : {Exporter::Format::csv, Exporter::Format::json, Exporter::Format::jsonLines}) {
        // A null list will do, because the cancelled dialog ends the command before there is
        // anything to write.
        Actions::exportEventList(nullptr, store.users(), exports, format, nullptr, dialogs);
        // Stops here if nothing was asked, since back() on an empty list is undefined.
        ASSERT_FALSE(dialogs.saveRequests.empty());
        EXPECT_EQ(dialogs.saveRequests.back(), Actions::eventsSaveRequest(format));
    }
    Actions::exportFindings(store, exports, nullptr, dialogs);
    EXPECT_EQ(dialogs.saveRequests.back(), Actions::findingsSaveRequest());
    // Three formats and the findings report make four: each command asked exactly once.
    EXPECT_EQ(dialogs.saveRequests.size(), 4u);
}

// Polls for up to 20 seconds. qWait() runs the event loop between tries, so timers and queued
// signals get through. The condition is evaluated once more at the end, so one that turns true at
// the deadline still counts; it must therefore bear being called repeatedly.
bool eventually(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    return condition();
}

EventListPtr exitEvents(std::size_t count)
{
    // Created at full size before any address is taken: the list below holds plain pointers into
    // this vector, and growing it later would leave them dangling.
    auto events = std::make_shared<std::vector<ESEvent>>(count);
    for (ESEvent& event : *events) {
        event.type = "exit";
        // 21 bytes; with its line end an exported line takes 22, the figure the size check of the
        // quit test builds on.
        event.raw = SharedBytes(std::string(R"({"event":{"exit":{}}})"));
    }
    auto list = std::make_shared<EventList>();
    for (const ESEvent& event : *events)
        list->events.push_back(&event);
    // The snapshot shares ownership of the vector, which keeps the events alive for as long as the
    // list is, even after this function has returned.
    list->snapshots.emplace_back(SourceID{1}, events);
    return list;
}

// The strip at the foot of the window: nothing for an export that ends
// within a second, then the file's name and how much is written.
TEST_F(ExportCommands, AnExportOverASecondShowsItsProgress)
{
    QTemporaryDir dir;
    ExportJobs jobs;
    QWidget window;
    // Owned by the window as its child, so it needs no delete.
    auto* strip = new ExportProgress(jobs, &window);
    window.show();
    // Must come before start(): with the pool held, the export can't write anything, so the text
    // stays at 0 % however fast the machine is.
    PoolGate gate;
    jobs.start(exitEvents(100), UserResolver::shared(), Exporter::Format::csv,
        dir.filePath(QStringLiteral("es-events.csv")), nullptr, nullptr);
    QApplication::processEvents();
    // The text is already set while the strip is still hidden; what is delayed is the showing.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->text(), QStringLiteral("Writing \u201Ces-events.csv\u201D\u2026 0 %"));
    EXPECT_TRUE(eventually([&] { return strip->isVisible(); }));
    EXPECT_EQ(strip->findChild<QLabel*>(QStringLiteral("exportProgress.text"))->text(), strip->text());
    if (const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR"); !folder.isEmpty()) {
        window.resize(900, strip->sizeHint().height());
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/export-progress.png")));
    }
    // Cancelled while the export is still held, and the gate opened after that, so the job finds
    // itself cancelled when it gets to run.
    strip->findChild<QPushButton*>(QStringLiteral("exportProgress.cancel"))->click();
    gate.release();
    EXPECT_TRUE(eventually([&] { return !jobs.busy(); }));
    EXPECT_FALSE(strip->isVisible());
    // Hidden files are listed too, so an unfinished file left under a dotted name would be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An export still under way when the application quits is finished, or
// cancelled with its unfinished file removed, as the answer says; the
// question names the file.
struct QuitCase {
    const char* name;
    // Both the answer given to the question and the expected outcome: the file is there, or it
    // isn't.
    bool finish;
};

class QuitWithAnExport : public UiTest, public ::testing::WithParamInterface<QuitCase> { };

const QuitCase kQuitCases[] = {{"Finish", true}, {"Cancel", false}};

TEST_P(QuitWithAnExport, FinishesOrCancelsIt)
{
    QTemporaryDir dir;
    ExportJobs jobs;
    const QString path = dir.filePath(QStringLiteral("es-events.ndjson"));
    QString asked;
    {
        // Keeps the export unfinished until the question has been asked; otherwise a quick export
        // could end first and there would be nothing to ask about.
        PoolGate gate;
        jobs.start(
            exitEvents(1000), UserResolver::shared(), Exporter::Format::jsonLines, path, nullptr, nullptr);
        // The call returns when no export is busy any more. The gate is released by a zero timer,
        // which fires once the event loop runs again, hence after the callback has returned.
        // Released inside the callback, the export might finish before a "cancel" took effect.
        ExportProgress::settleBeforeQuit(jobs, [&](const QString& fileName) {
            asked = fileName;
            // The held export goes on once the answer has been acted upon.
            QTimer::singleShot(0, [&gate] { gate.release(); });
            return GetParam().finish;
        });
        EXPECT_FALSE(jobs.busy());
    }
    EXPECT_EQ(asked, QStringLiteral("es-events.ndjson"));
    EXPECT_EQ(QFile::exists(path), GetParam().finish);
    if (GetParam().finish) {
        // 1000 lines of 21 bytes plus a line end each: 22,000 bytes, so no line is missing or cut
        // short.
        EXPECT_EQ(QFileInfo(path).size(), 1000 * 22);
    }
    // One file after finishing, none after cancelling: neither way leaves a temporary file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), GetParam().finish ? 1 : 0);
    // This setting belongs to the whole application, so it is put back to Qt's default for the
    // tests that follow.
    QApplication::setQuitOnLastWindowClosed(true);
}

INSTANTIATE_TEST_SUITE_P(Exports, QuitWithAnExport, ::testing::ValuesIn(kQuitCases),
    [](const auto& info) { return std::string(info.param.name); });

// A quit with nothing under way asks nothing.
TEST_F(ExportCommands, AQuitWithoutExportsAsksNothing)
{
    ExportJobs jobs;
    bool asked = false;
    // The lambda both records the call and answers yes, as the assignment's value is what it
    // returns.
    ExportProgress::settleBeforeQuit(jobs, [&](const QString&) { return asked = true; });
    EXPECT_FALSE(asked);
}

// The eslogger lines of a capture mapped from its file are the bytes that
// were read, or the export is refused ("Couldn't export <file>: <reason>")
// and writes nothing.
class MappedExport : public ShellHarness, public ::testing::WithParamInterface<ChangedCapture::Change> { };

TEST_P(MappedExport, WritesTheBytesReadOrFailsSayingTheyAreGone)
{
    const ChangedCapture::Change& change = GetParam();
    const std::string text = ChangedCapture::text();
    const QString path = writeFile(QStringLiteral("capture.json"), QByteArray::fromStdString(text));
    store().open({path});
    waitIdle();
    ASSERT_EQ(store().events()->events.size(), 3u);
    // Changed after the store has read the file and gone idle. Any earlier, the store would load
    // the changed capture and there would be no difference to detect.
    change.apply(QFile::encodeName(path).toStdString());

    FakeDialogs dialogs;
    dialogs.saveTo = tempPath(QStringLiteral("export.ndjson"));
    ExportJobs& exports = services().exports();
    Actions::exportEvents(store(), exports, Exporter::Format::jsonLines, nullptr, dialogs);
    QFile written(dialogs.saveTo);
    ASSERT_TRUE(waitUntil([&] { return !exports.busy(); }));
    // When the bytes are gone the export must fail as a whole: one error with the file name and
    // the reason, and no file, not even a partial one.
    if (change.gone) {
        EXPECT_EQ(dialogs.errors,
            QStringList{QStringLiteral("Couldn't export export.ndjson: ")
                + QString::fromUtf8(ChangedCapture::kGone)});
        EXPECT_FALSE(written.exists());
    } else {
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print both captures in full.
        EXPECT_TRUE(written.readAll().toStdString() == text);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MappedExport, ::testing::ValuesIn(ChangedCapture::kChanges),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
