#include "Charts/ActivityChart.h"
#include "Charts/ActivityChartMath.h"
#include "Style/Palette.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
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

// Where the window has no room above the plot, the tooltip goes beside its
// rule, then below the plot, and at worst as far into the window as it goes.
struct PlaceCase {
    const char* name;
    QSizeF size;
    double ruleX;
    QRectF bounds;
    QRectF want;
};

// The plot from (40, 100) to (440, 250); a spacing of 6 between tooltip
// and plot or rule.
const PlaceCase kPlaceCases[] = {
    {"AboveWhenItFits", {100, 50}, 200, {0, 0, 600, 400}, {150, 44, 100, 50}},
    {"RightOfTheRuleWhenAboveIsCut", {100, 80}, 200, {0, 60, 600, 340}, {206, 100, 100, 80}},
    {"MovedDownIntoTheWindowBesideTheRule", {100, 80}, 200, {0, 130, 600, 270}, {206, 130, 100, 80}},
    {"LeftOfARuleNearTheRightEdge", {100, 80}, 430, {0, 60, 450, 340}, {324, 100, 100, 80}},
    {"BelowWhenNeitherSideHasRoom", {300, 80}, 240, {40, 60, 400, 300}, {90, 256, 300, 80}},
    {"AsFarInAsItGoesWhenNothingFits", {300, 500}, 240, {40, 60, 400, 300}, {90, 60, 300, 500}},
};

class TooltipPlacement : public ::testing::TestWithParam<PlaceCase> { };

TEST_P(TooltipPlacement, StandsWhereTheWindowShowsIt)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(placeTooltip(c.size, c.ruleX, QRectF(40, 100, 400, 150), c.bounds), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TooltipPlacement, ::testing::ValuesIn(kPlaceCases),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(ticks.labels.front(), QStringLiteral("6:00 PM"));
}

// Two buckets `span` apart, the axis 600 points wide with six ticks: each
// step gives labels of the precision it needs, none repeated, spread from
// one end of the axis to the other.
struct TickCase {
    std::string_view name;
    TimePoint first;
    double spanSeconds;
    double bucketSize;
    double step;
    std::vector<const char*> labels;
};

const TimePoint kEpoch{};

const TickCase kTickCases[] = {
    {"one_second", kT0, 1, 1, 10,
        {"2:00:00 PM", "2:00:10 PM", "2:00:20 PM", "2:00:30 PM", "2:00:40 PM", "2:00:50 PM", "2:01:00 PM"}},
    {"one_minute", kT0 + seconds(30), 60, 1, 15,
        {"2:00:30 PM", "2:00:45 PM", "2:01:00 PM", "2:01:15 PM", "2:01:30 PM"}},
    {"two_hours", kT0 + minutes(10), 7200, 60, 1800, {"2:30 PM", "3:00 PM", "3:30 PM", "4:00 PM"}},
    // Midnight shows its date; the times of day do not repeat.
    {"one_day", kT0, 86400, 3600, 21600, {"6:00 PM", "Sep 28", "6:00 AM", "12:00 PM"}},
    // A day apart or more: the times of day carry their date.
    {"sixty_hours", kT0, 60 * 3600, 3600, 43200,
        {"Sep 28", "Sep 28, 12:00 PM", "Sep 29", "Sep 29, 12:00 PM", "Sep 30"}},
    {"one_year", kT0, 365 * 86400.0, 86400, 0, {"Oct 2026", "Jan 2027", "Apr 2027", "Jul 2027"}},
    // One event at the epoch (an unreadable time) and the rest in 2025.
    {"fifty_five_years", kEpoch - hours(5), 55 * 365.25 * 86400, 86400 * 30, 0,
        {"1970", "1980", "1990", "2000", "2010", "2020"}},
};

class ChartTicks : public UiTest, public ::testing::WithParamInterface<TickCase> { };

TEST_P(ChartTicks, CarryThePrecisionTheirStepNeedsAndNeverRepeat)
{
    const TickCase& c = GetParam();
    const TimePoint last = shifted(c.first, c.spanSeconds);
    const std::vector<TimeBucket> timeline = {bucket(c.first, {}), bucket(last, {})};
    const auto axis = TimeAxis::make(timeline, c.bucketSize, 0, 600);
    ASSERT_TRUE(axis);
    const TimeTicks ticks = timeTicks(*axis, 6);
    ASSERT_EQ(ticks.labels.size(), static_cast<qsizetype>(ticks.times.size()));
    std::vector<std::string> labels;
    for (const QString& label : ticks.labels)
        labels.push_back(label.toStdString());
    EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end()));
    if (c.step > 0) {
        EXPECT_EQ(ticks.stepSeconds, c.step);
    }
    ASSERT_GE(ticks.times.size(), 3U);
    EXPECT_LE(ticks.times.size(), 8U);
    // Spread over the axis: the first in its first third, the last in its last.
    EXPECT_LT(axis->x(ticks.times.front()), 200);
    EXPECT_GT(axis->x(ticks.times.back()), 400);
    EXPECT_EQ(QSet<QString>(ticks.labels.begin(), ticks.labels.end()).size(), ticks.labels.size());
}

INSTANTIATE_TEST_SUITE_P(Spans, ChartTicks, ::testing::ValuesIn(kTickCases),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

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

    // A second chart in `host`, shown, light, `room` pixels below the host's
    // top: the room the card's header leaves above it in the dashboard.
    static ActivityChart* showChartBelow(QWidget& host, int room)
    {
        host.setPalette(lightTestPalette());
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, room, 0, 0);
        auto* inner = new ActivityChart;
        layout->addWidget(inner);
        host.resize(600, room + ActivityChart::kHeight);
        host.show();
        return inner;
    }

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
    ActivityChart* inner = showChartBelow(host, 160);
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

// The busiest bars' tooltips are tall: with the chart near the window's
// top, where the card's header leaves little room above the plot, each is
// still shown, inside the window.
TEST_F(ChartWidget, EveryBarsTooltipShowsInsideTheWindow)
{
    QWidget host;
    ActivityChart* inner = showChartBelow(host, 30);
    const std::vector<TimeBucket> timeline = {
        bucket(kT0,
            {{ESCategory::process, 30}, {ESCategory::file, 20}, {ESCategory::auth, 4},
                {ESCategory::account, 2}, {ESCategory::security, 1}}),
        bucket(kT0 + hours(1), {{ESCategory::file, 54}}),
        bucket(kT0 + hours(2), {{ESCategory::ipc, 5}, {ESCategory::process, 1}, {ESCategory::system, 2}}),
    };
    inner->setTimeline(timeline, 3600);
    for (const TimeBucket& hovered : timeline) {
        inner->setHoveredBucket(hovered.start);
        const auto box = inner->tooltipRect();
        ASSERT_TRUE(box);
        EXPECT_TRUE(inner->tooltip()->isVisible());
        const QRectF window(QPointF(-inner->x(), -inner->y()), QSizeF(host.size()));
        EXPECT_TRUE(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(*box));
    }
}

TEST_F(ChartWidget, TheTooltipFollowsItsRuleWhenThePageScrolls)
{
    // The dashboard's page: the chart below a header, in a scrolled area.
    QScrollArea area;
    area.setPalette(lightTestPalette());
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 300, 0, 600);
    auto* inner = new ActivityChart;
    layout->addWidget(inner);
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(640, 600);
    area.show();
    inner->setTimeline(
        {bucket(kT0, {{ESCategory::process, 3}}), bucket(kT0 + hours(1), {{ESCategory::file, 1}})}, 3600);
    inner->setHoveredBucket(kT0 + hours(1));
    const auto before = inner->tooltipRect();
    ASSERT_TRUE(before);
    area.verticalScrollBar()->setValue(120);
    const auto scrolled = inner->tooltipRect();
    ASSERT_TRUE(scrolled);
    EXPECT_EQ(*scrolled, *before); // still over its rule
    // Scrolled until the tooltip would stand above the page's visible part:
    // it stands beside its rule, inside that part.
    area.verticalScrollBar()->setValue(inner->y() - 10);
    const auto beside = inner->tooltipRect();
    ASSERT_TRUE(beside);
    const QRect shown(inner->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
    EXPECT_TRUE(QRectF(shown).adjusted(-0.5, -0.5, 0.5, 0.5).contains(*beside));
    EXPECT_GE(beside->top(), inner->plotRect().top());
    // Scrolled until the plot is out of sight: nothing to point at.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    EXPECT_FALSE(inner->tooltipRect());
    area.verticalScrollBar()->setValue(0);
    EXPECT_EQ(inner->tooltipRect(), before);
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
