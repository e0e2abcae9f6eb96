/*
 * Checks the screen shown while no events are loaded: its texts, its three action tiles, its link
 * to the setup guide and its colours. The fixture builds the view for the findings screen on the
 * shell harness's store and a fake set of dialogs. Tests click a widget found by name, then read
 * the effect from the store, the live monitor or the dialogs' record of requests.
 */
#include "Components/ActionTile.h"
#include "LayoutChecks.h"
#include "Screens/EmptyStateView.h"
#include "ShellHarness.h"
#include "Style/Palette.h"

#include <QLabel>
#include <QPushButton>

namespace {

class EmptyStateViewTest : public ShellHarness {
protected:
    // The base SetUp has to run first, because the view is built from store(). The view is made
    // here and not as a member initialiser for the same reason.
    void SetUp() override
    {
        ShellHarness::SetUp();
        m_view = std::make_unique<EmptyStateView>(Screen::findings, store(), m_dialogs);
        show(*m_view, {1215, 800});
    }
    // Takes the steps of SetUp in reverse: the view is destroyed before the harness tears down
    // what it was built on.
    void TearDown() override
    {
        m_view.reset();
        ShellHarness::TearDown();
    }

    EmptyStateView& view() { return *m_view; }
    // Declared before m_view, so it also outlives the view if members are destroyed without
    // TearDown having run.
    FakeDialogs m_dialogs;

private:
    std::unique_ptr<EmptyStateView> m_view;
};

} // namespace

TEST_F(EmptyStateViewTest, InvitesToLoadACapture)
{
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("Findings"));
    EXPECT_EQ(find<QLabel>(view(), QStringLiteral("emptyState.title"))->text(),
        QStringLiteral("No Endpoint Security events loaded"));
    EXPECT_EQ(find<QLabel>(view(), QStringLiteral("emptyState.invitation"))->text(),
        QStringLiteral("Open an eslogger capture, stream events live from this Mac, or explore a sample\n"
                       "incident to see what Quessabrin can find."));
    EXPECT_EQ(find<QLabel>(view(), QStringLiteral("emptyState.tip"))->text(),
        QStringLiteral("Tip: drop capture files anywhere in this window."));
    EXPECT_EQ(find<QPushButton>(view(), QStringLiteral("emptyState.setupLink"))->text(),
        QStringLiteral("How do I capture Endpoint Security events?"));
    // Collects title and subtitle of each tile into one list, so a single comparison covers all
    // three and a failure prints them together.
    QStringList tiles;
    for (const char* name : {"emptyState.open", "emptyState.live", "emptyState.sample"}) {
        const ActionTile* tile = find<ActionTile>(view(), QString::fromLatin1(name));
        tiles.append(tile->title() + QStringLiteral(" / ") + tile->subtitle());
    }
    EXPECT_EQ(tiles,
        QStringList({QStringLiteral("Open Capture / eslogger JSON Lines file"),
            QStringLiteral("Live Capture / Run eslogger (admin + FDA)"),
            QStringLiteral("Sample Incident / Synthetic intrusion capture")}));
    for (QLabel* label : view().findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            // QLabel's default format guesses whether text is markup. Plain text is required so
            // that characters such as "<" appear as written.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    // The second call to LayoutChecks runs only when the check fails, to print the problems found.
    EXPECT_TRUE(LayoutChecks::all(&view()).isEmpty())
        << LayoutChecks::all(&view()).join(QLatin1Char('\n')).toStdString();
}

TEST_F(EmptyStateViewTest, OpenCaptureRunsTheChooser)
{
    find<ActionTile>(view(), QStringLiteral("emptyState.open"))->click();
    // Stops the test if no request was recorded, since the next line reads the first entry.
    ASSERT_EQ(m_dialogs.openRequests.size(), 1U);
    EXPECT_EQ(m_dialogs.openRequests[0].title, QStringLiteral("Open eslogger Captures"));
    EXPECT_FALSE(store().isBusy()); // cancelled
}

TEST_F(EmptyStateViewTest, LiveCaptureOnlyNavigates)
{
    find<ActionTile>(view(), QStringLiteral("emptyState.live"))->click();
    EXPECT_EQ(store().screen(), Screen::live);
    // Going to the live screen must not start a capture by itself, so the monitor has to be idle
    // still.
    EXPECT_EQ(services().live().state().kind, LiveMonitor::State::Kind::idle);
}

TEST_F(EmptyStateViewTest, SampleIncidentLoadsTheSample)
{
    find<ActionTile>(view(), QStringLiteral("emptyState.sample"))->click();
    // Loading has to be flagged as soon as the click returns. Otherwise the wait below could see
    // an idle store and end before the load had begun.
    EXPECT_TRUE(store().isLoading());
    waitIdle();
    ASSERT_EQ(store().sources().size(), 1U);
    EXPECT_EQ(store().sources()[0].name, "Sample incident.json");
}

TEST_F(EmptyStateViewTest, TheLinkGoesToTheSetupGuide)
{
    find<QPushButton>(view(), QStringLiteral("emptyState.setupLink"))->click();
    EXPECT_EQ(store().screen(), Screen::setup);
}

TEST_F(EmptyStateViewTest, FollowsAPaletteChange)
{
    const QPalette light = QApplication::palette();
    // Starts from a copy of the current palette and changes four roles; the untouched original is
    // kept for the restore at the end.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    dark.setColor(QPalette::Link, QColor(0x4a, 0xa3, 0xff));
    QApplication::setPalette(dark);
    // Lets the palette change reach the view's widgets before their colours are read.
    QApplication::processEvents();
    const QLabel* invitation = find<QLabel>(view(), QStringLiteral("emptyState.invitation"));
    const QLabel* tip = find<QLabel>(view(), QStringLiteral("emptyState.tip"));
    EXPECT_EQ(invitation->palette().color(QPalette::WindowText), Palette::secondaryText(dark));
    EXPECT_EQ(tip->palette().color(QPalette::WindowText), Palette::tertiaryText(dark));
    EXPECT_EQ(find<QPushButton>(view(), QStringLiteral("emptyState.setupLink"))
                  ->palette()
                  .color(QPalette::ButtonText),
        dark.color(QPalette::Link));
    const QImage symbol = find<QLabel>(view(), QStringLiteral("emptyState.symbol"))->pixmap().toImage();
    // Searches for one fully opaque pixel in the exact highlight colour and stops at the first
    // hit. Smoothed edges are partly transparent, so they are left out of the comparison.
    bool accent = false;
    for (int y = 0; y < symbol.height() && !accent; ++y)
        for (int x = 0; x < symbol.width() && !accent; ++x)
            accent = qAlpha(symbol.pixel(x, y)) == 255
                && QColor(symbol.pixel(x, y)).rgb() == QColor(0x0a, 0x84, 0xff).rgb();
    EXPECT_TRUE(accent);
    // The application palette is shared by every test in the process, so it has to be put back.
    // The checks above are EXPECTs, which let the test get here even after a failure.
    QApplication::setPalette(light);
    QApplication::processEvents();
    // Uses the label pointer found earlier, so the same widget has to take on the light colours
    // again, which shows that the change works in both directions.
    EXPECT_EQ(invitation->palette().color(QPalette::WindowText), Palette::secondaryText(light));
}
