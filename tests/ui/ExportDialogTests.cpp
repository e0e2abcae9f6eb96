// The save choosers of the exports: each proposes its file name, offers its
// file type and, for eslogger JSON lines, says what the file is good for.
// The dialogs are set up and inspected, never shown.

#include "../support/ChangedCapture.h"
#include "Services/Actions.h"
#include "ShellHarness.h"
#include "Store/EventStore.h"
#include "UiTestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct SaveCase {
    const char* name;
    Dialogs::SaveRequest (*request)();
    const char* suggestedName;
    QStringList nameFilters;
    const char* defaultSuffix;
    const char* message; // "" for none
};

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
    Dialogs::configureSave(dialog, c.request());
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.nameFilters(), c.nameFilters);
    EXPECT_EQ(dialog.selectedNameFilter(), c.nameFilters.front());
    EXPECT_EQ(dialog.defaultSuffix(), QString::fromUtf8(c.defaultSuffix));
    const auto* message = dialog.findChild<QLabel*>(QStringLiteral("chooser.message"));
    if (*c.message == '\0') {
        EXPECT_EQ(message, nullptr);
    } else {
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QString::fromUtf8(c.message));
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
    for (const auto format : {Exporter::Format::csv, Exporter::Format::json, Exporter::Format::jsonLines}) {
        Actions::exportEventList(nullptr, store.users(), format, nullptr, dialogs);
        ASSERT_FALSE(dialogs.saveRequests.empty());
        EXPECT_EQ(dialogs.saveRequests.back(), Actions::eventsSaveRequest(format));
    }
    Actions::exportFindings(store, nullptr, dialogs);
    EXPECT_EQ(dialogs.saveRequests.back(), Actions::findingsSaveRequest());
    EXPECT_EQ(dialogs.saveRequests.size(), 4u);
}

// The eslogger lines of a capture mapped from its file are the bytes that
// were read, or the export fails with the reason and writes nothing.
class MappedExport : public ShellHarness, public ::testing::WithParamInterface<ChangedCapture::Change> { };

TEST_P(MappedExport, WritesTheBytesReadOrFailsSayingTheyAreGone)
{
    const ChangedCapture::Change& change = GetParam();
    const std::string text = ChangedCapture::text();
    const QString path = writeFile(QStringLiteral("capture.json"), QByteArray::fromStdString(text));
    store().open({path});
    waitIdle();
    ASSERT_EQ(store().events()->events.size(), 3u);
    change.apply(QFile::encodeName(path).toStdString());

    FakeDialogs dialogs;
    dialogs.saveTo = tempPath(QStringLiteral("export.ndjson"));
    Actions::exportEvents(store(), Exporter::Format::jsonLines, nullptr, dialogs);
    QFile written(dialogs.saveTo);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.errors.isEmpty() || written.exists(); }));
    if (change.gone) {
        EXPECT_EQ(dialogs.errors, QStringList{QString::fromUtf8(ChangedCapture::kGone)});
        EXPECT_FALSE(written.exists());
    } else {
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().toStdString() == text);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MappedExport, ::testing::ValuesIn(ChangedCapture::kChanges),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
