#include "Charts/ActivityChart.h"
#include "Charts/ActivityChartMath.h"
#include "Style/Palette.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace ActivityChartMath;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

const TimePoint kT0 = TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 9 / 27)) + hours(14);

TimeBucket bucket(TimePoint start, std::map<ESCategory, std::int64_t> counts)
{
    return {start, std::move(counts)};
}

class ChartMath : public UiTest { };

TEST_F(ChartMath, StacksInCategoryOrderAndSkipsZeros)
{
    const TimeBucket mixed
        = bucket(kT0, {{ESCategory::file, 2}, {ESCategory::process, 3}, {ESCategory::ipc, 0}});
    const std::vector<TimeBucket> timeline = {mixed};
    const auto present = presentCategories(timeline);
    EXPECT_EQ(present, (std::vector<ESCategory>{ESCategory::process, ESCategory::file}));
    EXPECT_EQ(
        stack(mixed, present), (std::vector<Segment>{{ESCategory::process, 0, 3}, {ESCategory::file, 3, 5}}));
    EXPECT_EQ(tooltipLines(mixed, present),
        (QStringList{QStringLiteral("Sep 27, 2026, 2:00 PM"), QStringLiteral("Process: 3"),
            QStringLiteral("File: 2")}));
    EXPECT_EQ(maxTotal(timeline, present), 5);

    const TimeBucket zeros = bucket(kT0, {{ESCategory::file, 0}});
    EXPECT_TRUE(stack(zeros, present).empty());
    EXPECT_EQ(tooltipLines(zeros, present).size(), 1);
}

TEST_F(ChartMath, AbsentCategoriesLeaveTheLegend)
{
    const std::vector<TimeBucket> timeline = {bucket(kT0, {{ESCategory::ipc, 1}}),
        bucket(kT0 + hours(1), {{ESCategory::auth, 4}, {ESCategory::memory, 0}})};
    EXPECT_EQ(presentCategories(timeline), (std::vector<ESCategory>{ESCategory::auth, ESCategory::ipc}));
    EXPECT_TRUE(presentCategories({}).empty());
}

TEST_F(ChartMath, PointToBucketTakesTheLatestStartAtOrBefore)
{
    const std::vector<TimeBucket> timeline = {bucket(kT0, {{ESCategory::file, 1}}),
        bucket(kT0 + hours(1), {{ESCategory::file, 1}}), bucket(kT0 + hours(3), {{ESCategory::file, 1}})};
    EXPECT_EQ(bucketIndexAt(timeline, kT0 - seconds(1)), std::nullopt); // left of the first
    EXPECT_EQ(bucketIndexAt(timeline, kT0), 0u);
    EXPECT_EQ(bucketIndexAt(timeline, kT0 + minutes(56)), 0u); // the gap right of the first bar
    EXPECT_EQ(bucketIndexAt(timeline, kT0 + hours(2)), 1u); // a missing bucket's interval
    EXPECT_EQ(bucketIndexAt(timeline, kT0 + hours(30)), 2u); // right of the last
    EXPECT_EQ(bucketIndexAt({}, kT0), std::nullopt);
    EXPECT_EQ(bucketIndexOf(timeline, kT0 + hours(1)), 1u);
    EXPECT_EQ(bucketIndexOf(timeline, kT0 + hours(2)), std::nullopt);
}

TEST_F(ChartMath, TimeAxisMapsBothWays)
{
    const std::vector<TimeBucket> timeline = {bucket(kT0, {}), bucket(kT0 + hours(3), {})};
    const auto axis = TimeAxis::make(timeline, 3600, 40, 400);
    ASSERT_TRUE(axis);
    EXPECT_DOUBLE_EQ(axis->x(kT0), 40);
    EXPECT_DOUBLE_EQ(axis->x(kT0 + hours(4)), 440); // the last bucket's end
    EXPECT_DOUBLE_EQ(axis->x(kT0, 0.88 * 3600), 40 + 400 * 0.88 / 4);
    EXPECT_EQ(axis->time(140), kT0 + hours(1));
    EXPECT_LT(axis->time(39), kT0);
    EXPECT_FALSE(TimeAxis::make({}, 3600, 0, 400));
    EXPECT_FALSE(TimeAxis::make(timeline, 3600, 0, 0));
    // A hostile bucket size still gives a usable axis.
    EXPECT_TRUE(TimeAxis::make(timeline, std::numeric_limits<double>::quiet_NaN(), 0, 400));
}

TEST_F(ChartMath, TooltipStandsAboveThePlotFittedAcrossIt)
{
    const QRectF plot(40, 20, 400, 150);
    const double top = 20 - kTooltipSpacing - 50;
    EXPECT_EQ(placeTooltip(QSizeF(100, 50), 200, plot), QRectF(150, top, 100, 50));
    EXPECT_EQ(placeTooltip(QSizeF(100, 50), 45, plot), QRectF(40, top, 100, 50));
    EXPECT_EQ(placeTooltip(QSizeF(100, 50), 435, plot), QRectF(340, top, 100, 50));
    EXPECT_EQ(placeTooltip(QSizeF(500, 50), 200, plot), QRectF(40, top, 500, 50));
}

TEST_F(ChartMath, OneInstantSpansTheMinimumMinute)
{
    // One event: one bucket of 1 s. The axis still covers a minute, so the
    // bar is a sliver at the start, not most of the plot.
    const std::vector<TimeBucket> one = {TimeBucket{kT0, {{ESCategory::process, 1}}}};
    const auto axis = TimeAxis::make(one, 1, 0, 600);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->domainSeconds(), CaptureStats::kMinimumSpan);
    EXPECT_NEAR(axis->x(kT0, kBarFraction * 1), 600 * 0.88 / 60, 1e-9);
    // A longer timeline keeps its own span.
    const std::vector<TimeBucket> two = {TimeBucket{kT0, {}}, TimeBucket{kT0 + hours(1), {}}};
    EXPECT_EQ(TimeAxis::make(two, 3600, 0, 600)->domainSeconds(), 7200);
}

TEST_F(ChartMath, CaptionAndTicks)
{
    EXPECT_EQ(
        captionText(3600), QStringLiteral("Bucket size: 1 hour. Click a bar to drill into that interval."));
    EXPECT_EQ(captionText(90),
        QStringLiteral("Bucket size: 1 minute, 30 seconds. Click a bar to drill into that interval."));
    EXPECT_EQ(valueTicks(5, 4), (std::vector<std::int64_t>{0, 2, 4, 6}));
    EXPECT_EQ(valueTicks(0, 4), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(valueTicks(1000, 4), (std::vector<std::int64_t>{0, 500, 1000}));

    const std::vector<TimeBucket> day = {bucket(kT0, {}), bucket(kT0 + hours(23), {})};
    const auto axis = TimeAxis::make(day, 3600, 0, 600);
    const TimeTicks ticks = timeTicks(*axis, 6);
    EXPECT_EQ(ticks.stepSeconds, 21600);
    ASSERT_FALSE(ticks.times.empty());
    EXPECT_EQ(ticks.times.front(), kT0 + hours(4)); // 18:00, a multiple of 6 hours
    EXPECT_EQ(timeTickLabel(ticks.times.front(), ticks.stepSeconds), QStringLiteral("6:00 PM"));
}

class ChartWidget : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        chart.resize(600, ActivityChart::kHeight);
        chart.setPalette(lightTestPalette());
        chart.setOnSelect([this](const TimeBucket& chosen) { selected.push_back(chosen.start); });
        chart.show();
    }
    QPointF pointAt(TimePoint time) const { return {chart.axis()->x(time), chart.plotRect().center().y()}; }

    ActivityChart chart;
    std::vector<TimePoint> selected;
};

TEST_F(ChartWidget, ClicksDrillIntoTheBucketLeftOfThePointer)
{
    chart.setTimeline({bucket(kT0, {{ESCategory::process, 3}, {ESCategory::file, 2}}),
                          bucket(kT0 + hours(1), {{ESCategory::file, 1}})},
        3600);
    QTest::mouseClick(
        &chart, Qt::LeftButton, {}, pointAt(kT0 + minutes(55)).toPoint()); // gap right of the bar
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(chart.width() - 2, 100)); // right of the last
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(2, 100)); // left of the first: nothing
    EXPECT_EQ(selected, (std::vector<TimePoint>{kT0, kT0 + hours(1)}));
}

TEST_F(ChartWidget, HoverFollowsThePointerAndSurvivesANewTimeline)
{
    chart.setTimeline(
        {bucket(kT0, {{ESCategory::process, 3}}), bucket(kT0 + hours(1), {{ESCategory::file, 1}})}, 3600);
    QTest::mouseMove(&chart, pointAt(kT0 + minutes(70)).toPoint());
    EXPECT_EQ(chart.hoveredBucket(), kT0 + hours(1));
    const QString path = QDir::temp().filePath(QStringLiteral("quessabrin-chart-hover.png"));
    EXPECT_TRUE(chart.grab().save(path));
    chart.setTimeline({bucket(kT0 + hours(5), {{ESCategory::ipc, 1}})}, 3600);
    EXPECT_EQ(chart.hoveredBucket(), kT0 + hours(1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.hoveredBucket(), std::nullopt);
}

TEST_F(ChartWidget, TheTooltipStandsAboveEveryBarWithinThePlotsWidth)
{
    // Room above the chart, as the card's header gives it in the dashboard.
    QWidget host;
    host.setPalette(lightTestPalette());
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 160, 0, 0);
    auto* inner = new ActivityChart;
    layout->addWidget(inner);
    host.resize(600, 160 + ActivityChart::kHeight);
    host.show();
    const std::vector<TimeBucket> timeline = {
        bucket(kT0, {{ESCategory::process, 30}, {ESCategory::file, 20}, {ESCategory::auth, 4}}),
        bucket(kT0 + hours(1), {{ESCategory::file, 54}}), // as tall as the plot
        bucket(kT0 + hours(2), {{ESCategory::ipc, 5}}),
    };
    inner->setTimeline(timeline, 3600);
    const QRectF plot = inner->plotRect();
    const auto axis = inner->axis();
    ASSERT_TRUE(axis);
    for (const TimeBucket& hovered : timeline) {
        inner->setHoveredBucket(hovered.start);
        const auto box = inner->tooltipRect();
        ASSERT_TRUE(box);
        EXPECT_TRUE(inner->tooltip()->isVisible());
        EXPECT_FALSE(inner->isAncestorOf(inner->tooltip())); // may stand outside the chart
        // Every bar lies in the plot: the tooltip covers none of them.
        EXPECT_LE(box->bottom(), plot.top());
        for (const TimeBucket& bar : timeline) {
            const QRectF column(QPointF(axis->x(bar.start), plot.top()),
                QPointF(axis->x(bar.start, kBarFraction * 3600), plot.bottom()));
            EXPECT_FALSE(box->intersects(column));
        }
        EXPECT_GE(box->left(), plot.left() - 0.5);
        EXPECT_LE(box->right(), plot.right() + 0.5);
    }
    inner->setHoveredBucket(std::nullopt);
    EXPECT_FALSE(inner->tooltipRect());
}

TEST_F(ChartWidget, KeysMoveTheShownBucketAndEnterDrills)
{
    chart.setTimeline(
        {bucket(kT0, {{ESCategory::process, 3}}), bucket(kT0 + hours(1), {{ESCategory::file, 1}}),
            bucket(kT0 + hours(2), {{ESCategory::file, 1}})},
        3600);
    QTest::keyClick(&chart, Qt::Key_Right);
    EXPECT_EQ(chart.hoveredBucket(), kT0);
    QTest::keyClick(&chart, Qt::Key_Right);
    QTest::keyClick(&chart, Qt::Key_Right);
    QTest::keyClick(&chart, Qt::Key_Right);
    QTest::keyClick(&chart, Qt::Key_Left);
    QTest::keyClick(&chart, Qt::Key_Return);
    EXPECT_EQ(selected, (std::vector<TimePoint>{kT0 + hours(1)}));
}

TEST_F(ChartWidget, EmptyTimelineDrawsNoMarksAndIgnoresThePointer)
{
    chart.setTimeline({}, 3600);
    EXPECT_FALSE(chart.axis());
    QTest::mouseMove(&chart, QPoint(300, 100));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::keyClick(&chart, Qt::Key_Return);
    EXPECT_EQ(chart.hoveredBucket(), std::nullopt);
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(chart.grab().isNull());
}

TEST_F(ChartWidget, ThousandsOfBucketsPaintAsThinBars)
{
    std::vector<TimeBucket> timeline;
    for (int index = 0; index < 20000; ++index)
        timeline.push_back(
            bucket(kT0 + seconds(index), {{ESCategory::file, index % 7}, {ESCategory::process, 1}}));
    chart.setTimeline(std::move(timeline), 1);
    const QImage image = chart.grab().toImage();
    // Every column of the plot holds a bar at least 1 px wide.
    const QRectF plot = chart.plotRect();
    const int y = static_cast<int>(plot.bottom()) - 1;
    int painted = 0;
    for (int x = static_cast<int>(plot.left()) + 1; x < static_cast<int>(plot.right()) - 1; ++x)
        painted += image.pixel(x, y) != chart.palette().color(QPalette::Window).rgb();
    EXPECT_GT(painted, static_cast<int>(plot.width()) - 4);
    // The peak's pixel column shows it at full height, whatever shares the
    // column (the scale's top tick is 1,500).
    const int peak = static_cast<int>(chart.axis()->x(kT0 + seconds(10001)));
    const QColor file = Palette::categoryStyle(ESCategory::file).tint.resolve(chart.palette());
    const int high = static_cast<int>(plot.bottom() - 990.0 / 1500.0 * plot.height());
    EXPECT_EQ(image.pixelColor(peak, high).rgb(), file.rgb());
}

} // namespace
