#pragma once

#include "Analysis/CaptureStats.h"
#include "Charts/ActivityChartMath.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The stacked bar chart of the timeline: one bar per bucket over the first
// 88 % of its interval, stacked by category in category order, a legend at
// the top trailing edge, value ticks and local-time labels. Hovering shows a
// rule in the bar's middle and a tooltip: above the plot, fitted across it,
// where the page's visible part has room, else beside the rule or below the
// plot (a child of the window, so it may stand over the card's header; it
// follows the rule when the page scrolls, and hides only while the plot is
// scrolled out of sight); a click (or
// Enter on the bucket chosen with Left/Right) calls `onSelect` with the
// bucket. Colours resolve from the palette on every paint.
class ActivityChart : public QWidget {
    Q_OBJECT

public:
    using OnSelect = std::function<void(const TimeBucket& bucket)>;

    explicit ActivityChart(QWidget* parent = nullptr);
    ~ActivityChart() override;

    void setTimeline(std::vector<TimeBucket> timeline, double bucketSize);
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }

    const std::vector<TimeBucket>& timeline() const { return m_timeline; }
    // The start of the bucket under the pointer; it outlives a new timeline,
    // and shows nothing while no bucket starts there.
    std::optional<TimePoint> hoveredBucket() const { return m_hovered; }
    void setHoveredBucket(std::optional<TimePoint> start);

    // The plot area, inside the legend, the value labels and the time labels.
    QRectF plotRect() const;
    std::optional<ActivityChartMath::TimeAxis> axis() const;
    // The bucket under a point of the widget, by the latest start at or before it.
    std::optional<std::size_t> bucketAt(QPointF point) const;
    // The hovered bucket's tooltip in this widget's coordinates (above the
    // plot its top may be negative), while one is shown.
    std::optional<QRectF> tooltipRect() const;
    QWidget* tooltip() const { return m_tooltip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHeight = 190;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int legendHeight() const;
    int valueLabelWidth(std::int64_t maxValue) const;
    void paintLegend(QPainter& painter, const std::vector<ESCategory>& present) const;
    void paintAxes(QPainter& painter, const QRectF& plot, const ActivityChartMath::TimeAxis& axis,
        const std::vector<std::int64_t>& ticks) const;
    void paintBars(QPainter& painter, const QRectF& plot, const ActivityChartMath::TimeAxis& axis,
        const std::vector<ESCategory>& present, std::int64_t top) const;
    void paintRule(QPainter& painter, const QRectF& plot, const ActivityChartMath::TimeAxis& axis) const;
    // Shows, moves or hides the tooltip for the hovered bucket.
    void updateTooltip();
    void select(std::size_t index);

    std::vector<TimeBucket> m_timeline;
    double m_bucketSize = 3600;
    std::optional<TimePoint> m_hovered;
    OnSelect m_onSelect;
    QPointer<QWidget> m_tooltip;
};
