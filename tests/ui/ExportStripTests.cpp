// The export strip at the window's foot: one line high at every window size
// while an export is written, and a word once it is written.

#include "../support/PoolGate.h"
#include "LayoutChecks.h"
#include "Screens/ScreenView.h"
#include "Services/Actions.h"
#include "Shell/ExportProgress.h"
#include "Shell/Sidebar.h"
#include "Store/ExportJobs.h"
#include "UiTestSupport.h"
#include "WindowHarness.h"

#include <gmock/gmock.h>

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

namespace {

class ExportStripTest : public WindowHarness {
protected:
    ExportProgress& strip() { return *window().exportStrip(); }
    QString stripText() { return find<QLabel>(strip(), QStringLiteral("exportProgress.text"))->text(); }

    // The store's events written to `name` in the test's folder.
    void exportEvents(const QString& name)
    {
        // Set before the command runs, because the fake dialog answers with this path straight
        // away. With no path set, the command would count as cancelled.
        dialogs.saveTo = tempPath(name);
        Actions::exportEvents(store(), services().exports(), Exporter::Format::csv, &window(), dialogs);
    }
};

} // namespace

TEST_F(ExportStripTest, KeepsToOneLineAtEverySizeWhileAnExportIsWritten)
{
    show(window(), {1280, 800});
    loadSample();
    settle();
    {
        PoolGate gate; // the export waits, so the strip shows
        exportEvents(QStringLiteral("big-all.csv"));
        // The strip shows after a delay, so it has to be waited for; the held pool makes sure the
        // export is still under way by then.
        ASSERT_TRUE(waitUntil([this] { return strip().isVisible(); }));
        struct Size {
            QSize window;
            const char* name;
        };
        const Size sizes[] = {{{1100, 720}, "least"}, {{1280, 800}, "1280x800"}, {{1440, 900}, "1440x900"},
            {{2560, 1440}, "2560x1440"}};
        const QWidget* content = window().centralWidget();
        for (const Size& size : sizes) {
            // Resizes the same window with the export still held, so it is one strip that has to
            // fit all four sizes.
            show(window(), size.window);
            settle();
            EXPECT_EQ(strip().height(), strip().sizeHint().height()) << size.name;
            // Splitter and strip must fill the content exactly: with 760 pixels and a strip of 28,
            // the splitter has 732. A strip that stretched, or a gap between the two, would break
            // the sum or the check above.
            EXPECT_EQ(window().splitter()->height() + strip().height(), content->height()) << size.name;
            EXPECT_THAT(LayoutChecks::all(&window()), ::testing::IsEmpty()) << size.name;
        }
        // Clicked while the gate still holds the export. The end of this block then lets the pool
        // go on, and the job ends as cancelled instead of writing its file.
        find<QPushButton>(strip(), QStringLiteral("exportProgress.cancel"))->click();
    }
    ASSERT_TRUE(waitUntil([this] { return !services().exports().busy(); }));
    settle();
    // A cancelled export says nothing.
    EXPECT_FALSE(strip().isVisible());
}

// Every screen at 1280×800 and 1440×900, light and dark, while an export is
// written, to $QUESSABRIN_GRAB_DIR for a person to look at. Each screen is
// shown and its rows computed before the export holds the job pool.
TEST_F(ExportStripTest, GrabsEveryScreenDuringAnExportForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    show(window(), {1280, 800});
    loadSample();
    forEachReviewPalette([&](const QString& palette) {
        for (const Screen screen : kAllScreens) {
            // The screen is set just when it differs from the current one.
            if (store().screen() != screen)
                store().setScreen(screen);
            settle();
            QTest::qWait(200); // the screen's own jobs
            settle();
            {
                // Taken after the screen's own jobs have run, since the gate would hold those too
                // and the picture would show a screen without its rows.
                PoolGate gate;
                exportEvents(QStringLiteral("big-all.csv"));
                // A failed assertion here leaves this lambda, not the whole test.
                ASSERT_TRUE(waitUntil([this] { return strip().isVisible(); }));
                for (const QSize size : {QSize(1280, 800), QSize(1440, 900)}) {
                    show(window(), size);
                    settle();
                    EXPECT_TRUE(window().grab().save(folder
                        + QStringLiteral("/export-%1-%2x%3-%4.png")
                              .arg(QString::fromUtf8(rawValue(screen)))
                              .arg(size.width())
                              .arg(size.height())
                              .arg(palette)));
                }
                // Cancelled before the gate goes at the end of the block, or the export would be
                // written and the strip would report it on the next screen.
                services().exports().cancelAll();
            }
            // The next round needs an idle pool for its screen's jobs and no export left over from
            // this one.
            ASSERT_TRUE(waitUntil([this] { return !services().exports().busy(); }));
            // Back to the starting size, as the last picture was taken at 1440x900.
            show(window(), {1280, 800});
        }
    });
}

TEST_F(ExportStripTest, AWrittenExportSaysSoUntilTheNextKey)
{
    show(window(), {1280, 800});
    loadSample();
    settle();
    // The rows that pass the filter, which is the number the strip is expected to report.
    const qsizetype events = static_cast<qsizetype>(store().filtered()->span().size());
    exportEvents(QStringLiteral("all.csv"));
    ASSERT_TRUE(waitUntil([this] { return !services().exports().busy(); }));
    settle();
    // The delay applies to progress alone: a written export is reported however short it was.
    EXPECT_TRUE(strip().isVisible());
    EXPECT_EQ(stripText(), QStringLiteral("Wrote %1 events to all.csv").arg(QLocale().toString(events)));
    EXPECT_FALSE(find<QPushButton>(strip(), QStringLiteral("exportProgress.cancel"))->isVisible());
    EXPECT_EQ(strip().height(), strip().sizeHint().height());

    // Sent to the screen and not to the strip, so the notice must go on a key pressed elsewhere in
    // the window.
    QTest::keyClick(window().currentScreen(), Qt::Key_Down);
    settle();
    EXPECT_FALSE(strip().isVisible());
}

TEST_F(ExportStripTest, ALongFileNameNeverWidensTheWindow)
{
    // At its minimum size the window has no spare width in which a long text could hide.
    show(window(), window().minimumSize());
    loadSample();
    settle();
    // 240 letters and ".csv" make 244 characters, within the 255 that common file systems allow
    // for a name, so the export itself succeeds.
    const QString name = QString(240, QLatin1Char('n')) + QStringLiteral(".csv");
    exportEvents(name);
    ASSERT_TRUE(waitUntil([this] { return !services().exports().busy(); }));
    settle();
    ASSERT_TRUE(strip().isVisible());
    // If the label asked for the width of its whole text, this hint would exceed the window's
    // minimum and the layout would push the window wider.
    EXPECT_LE(window().centralWidget()->minimumSizeHint().width(), window().minimumWidth());
    // The text may not fit on the line, so the tool tip repeats it in full.
    EXPECT_EQ(find<QLabel>(strip(), QStringLiteral("exportProgress.text"))->toolTip(), stripText());
}

TEST_F(ExportStripTest, TheFindingsReportSaysItsName)
{
    show(window(), {1280, 800});
    loadSample();
    settle();
    dialogs.saveTo = tempPath(QStringLiteral("incident-report.md"));
    Actions::exportFindings(store(), services().exports(), &window(), dialogs);
    // No wait for the export jobs here: the report has to be written and announced by the end of
    // one settle.
    settle();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(strip().isVisible());
    EXPECT_EQ(stripText(),
        QStringLiteral("Wrote %1 findings to incident-report.md").arg(store().findings().size()));
    // A mouse press anywhere else in the window dismisses the notice just as a key does; the
    // sidebar stands for that here.
    QTest::mouseClick(window().sidebar(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(strip().isVisible());
}

TEST_F(ExportStripTest, AFailedExportSaysNothingButItsError)
{
    show(window(), {1280, 800});
    loadSample();
    settle();
    // The folder doesn't exist, so the file can't be created and the export fails.
    dialogs.saveTo = tempPath(QStringLiteral("missing-folder/all.csv"));
    Actions::exportEvents(store(), services().exports(), Exporter::Format::csv, &window(), dialogs);
    ASSERT_TRUE(waitUntil([this] { return !services().exports().busy(); }));
    settle();
    // Exactly one error, and no strip beside it: a failure must not also be announced as written.
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_FALSE(strip().isVisible());
}

TEST(ExportStripText, CountsInTheLocaleAndNamesTheFile)
{
    // Fixes the digit grouping, so the expected texts don't depend on the machine's locale. The
    // default locale applies to the whole process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The folder is dropped and the count grouped: 393600 becomes 393,600. The last argument
    // chooses between events and findings.
    EXPECT_EQ(ExportProgress::writtenText(QStringLiteral("/tmp/x/big-all.csv"), 393600, false),
        QStringLiteral("Wrote 393,600 events to big-all.csv"));
    // A count of 1 takes the singular, here for events and below for findings.
    EXPECT_EQ(ExportProgress::writtenText(QStringLiteral("one.ndjson"), 1, false),
        QStringLiteral("Wrote 1 event to one.ndjson"));
    EXPECT_EQ(ExportProgress::writtenText(QStringLiteral("r.md"), 1, true),
        QStringLiteral("Wrote 1 finding to r.md"));
    EXPECT_EQ(ExportProgress::writtenText(QStringLiteral("r.md"), 12, true),
        QStringLiteral("Wrote 12 findings to r.md"));
    // A name chosen in the save dialog may hold any character: it shows escaped.
    EXPECT_EQ(ExportProgress::writtenText(QStringLiteral("/tmp/vsc.\u202Emd"), 2, false),
        QStringLiteral("Wrote 2 events to vsc.\\u202Emd"));
}
