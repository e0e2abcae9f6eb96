/*
 * Exercises the toolbar's Open and Export buttons in a shown window: what their menus list, when
 * Export appears, and how an export ends in a file or in a reported error. The harness's `dialogs`
 * answers for the user, so a test sets `saveTo` before it triggers an export and then reads the
 * suggested names and errors recorded there. Event exports finish after trigger() returns and are
 * waited for, while the findings report is checked straight away.
 */
#include "Shell/MainToolbar.h"
#include "WindowHarness.h"

#include <QFile>
#include <QMenu>
#include <QToolButton>

namespace {

class MainToolbarTest : public WindowHarness {
protected:
    // The window is shown for every test because isVisible() is false for any widget inside a
    // hidden window, which would make the checks on the Export button meaningless.
    void SetUp() override
    {
        WindowHarness::SetUp();
        show(window());
    }

    QAction* action(const QString& name) { return find<QAction>(window(), name); }
    QToolButton* openButton() { return window().mainToolbar()->openButton(); }
    QToolButton* exportButton() { return window().mainToolbar()->exportButton(); }

    // Hidden items are left out, so the list is what a user sees when the menu opens.
    static QStringList titles(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* item : menu->actions())
            if (item->isVisible())
                texts.append(item->isSeparator() ? QStringLiteral("—") : item->text());
        return texts;
    }
};

} // namespace

TEST_F(MainToolbarTest, OpenIsAlwaysThereAndExportOnlyWithEvents)
{
    EXPECT_EQ(openButton()->text(), QStringLiteral("Open"));
    EXPECT_EQ(openButton()->toolTip(), QStringLiteral("Open eslogger capture files"));
    EXPECT_FALSE(openButton()->icon().isNull());
    // With nothing open, neither Close All Captures nor the separator above it may be listed.
    EXPECT_EQ(titles(openButton()->menu()),
        QStringList({QStringLiteral("Open Capture File\u2026"), QStringLiteral("Open Sample Incident"),
            QStringLiteral("—"), QStringLiteral("How to Capture with eslogger\u2026")}));
    EXPECT_FALSE(exportButton()->isVisible());

    loadSample();
    // The toolbar shows and hides its widgets when it lays itself out again.
    EXPECT_TRUE(waitUntil([this] { return exportButton()->isVisible(); }, 5000));
    EXPECT_EQ(exportButton()->toolTip(), QStringLiteral("Export the current event selection or findings"));
    // mid(3) skips the two open items and the first separator, checked above, and leaves the part
    // that grows once a capture is open.
    EXPECT_EQ(titles(openButton()->menu()).mid(3),
        QStringList({QStringLiteral("How to Capture with eslogger\u2026"), QStringLiteral("—"),
            QStringLiteral("Close All Captures")}));
    EXPECT_EQ(titles(exportButton()->menu()),
        QStringList({QStringLiteral("Events as eslogger JSON Lines\u2026"),
            QStringLiteral("Events as CSV\u2026"), QStringLiteral("Events as Normalised JSON\u2026"),
            QStringLiteral("—"), QStringLiteral("Findings Report (Markdown)\u2026")}));

    action(QStringLiteral("open.closeAll"))->trigger();
    waitIdle();
    EXPECT_TRUE(waitUntil([this] { return !exportButton()->isVisible(); }, 5000));
}

TEST_F(MainToolbarTest, TheOpenButtonRunsTheChooserAndItsItemsTheirCommands)
{
    // The click is on the button itself, not on a menu item. No files are chosen for it, so the
    // single source at the end is the sample's.
    openButton()->click();
    EXPECT_EQ(dialogs.openRequests.size(), 1U);
    action(QStringLiteral("open.howTo"))->trigger();
    EXPECT_EQ(store().screen(), Screen::setup);
    action(QStringLiteral("open.sample"))->trigger();
    waitIdle();
    EXPECT_EQ(store().sources().size(), 1U);
}

TEST_F(MainToolbarTest, EventExportsWriteTheFilteredEventsOnAWorker)
{
    loadSample();
    dialogs.saveTo = tempPath(QStringLiteral("out.csv"));
    action(QStringLiteral("export.csv"))->trigger();
    EXPECT_EQ(dialogs.suggestedNames, QStringList({QStringLiteral("es-events.csv")}));
    // The export runs on a worker, so the file turns up some time after trigger() returns.
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(dialogs.saveTo); }));
    QFile written(dialogs.saveTo);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A header and one line per event.
    EXPECT_EQ(written.readAll().count('\n'), static_cast<qsizetype>(store().filtered()->size()) + 1);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainToolbarTest, AFailedExportIsShownInAMessageBox)
{
    loadSample();
    // The folder is never created, so the file cannot be opened for writing.
    dialogs.saveTo = tempPath(QStringLiteral("missing-folder/out.ndjson"));
    action(QStringLiteral("export.jsonLines"))->trigger();
    EXPECT_EQ(dialogs.suggestedNames, QStringList({QStringLiteral("es-events.ndjson")}));
    // The failure is reported later, too, so the test waits for the error instead of a file.
    ASSERT_TRUE(waitUntil([this] { return !dialogs.errors.isEmpty(); }));
    EXPECT_FALSE(QFile::exists(dialogs.saveTo));

    dialogs.saveTo = tempPath(QStringLiteral("missing-folder/report.md"));
    action(QStringLiteral("file.exportFindings"))->trigger();
    EXPECT_EQ(dialogs.suggestedNames.last(), QStringLiteral("es-findings.md"));
    // The errors add up: one from the JSON Lines export and one from the report, which has already
    // failed by the time its trigger() returns.
    EXPECT_EQ(dialogs.errors.size(), 2);
}

TEST_F(MainToolbarTest, TheFindingsReportIsWritten)
{
    loadSample();
    dialogs.saveTo = tempPath(QStringLiteral("report.md"));
    action(QStringLiteral("export.findings"))->trigger();
    EXPECT_EQ(dialogs.suggestedNames, QStringList({QStringLiteral("es-findings.md")}));
    // No wait is needed, as the report is written before trigger() returns.
    QFile written(dialogs.saveTo);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().isEmpty());
}
