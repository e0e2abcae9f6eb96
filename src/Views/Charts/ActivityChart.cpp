/*
 * Paints a timeline as stacked bars per category, with a legend, axes, and a rule and tooltip for
 * the hovered bucket. Mouse and arrow keys meet in setHoveredBucket, which repaints and places the
 * tooltip; a click or Enter goes through select to the callback. The plot's geometry is worked out
 * afresh from the timeline, font and widget size for each paint and hit test, so both agree on
 * where a bucket stands. The hovered bucket is kept as a start time and looked up again at each
 * use, since an index would point elsewhere after a new timeline.
 */
#include "Charts/ActivityChart.h"

#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

using namespace ActivityChartMath;

namespace {

using Typography::Style;

// plotRect and paintEvent must both pass this value: the first sizes the label column from the
// last tick, the second draws the labels into it.
constexpr int kTopTicks = 4;
// Space in pixels below the legend and beside the value labels; the bars themselves do not use it.
constexpr int kBarGap = 6;

QColor categoryColor(ESCategory category, const QPalette& palette)
{
    return Palette::categoryStyle(category).tint.resolve(palette);
}

// The hovered bucket's date and its count per category: a caption heading
// and caption-2 rows, 6 points of padding, on the card's colour.
class ChartTooltip : public QWidget {
public:
    explicit ChartTooltip(QWidget* parent)
        : QWidget(parent)
    {
        // The tooltip can lie over the chart. If it took mouse events, the chart would get a leave
        // event under it and clear the hover that put it there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // The first line becomes the heading, the others the rows. Fonts are derived from `base` on
    // each call, so a changed chart font shows at the next update.
    void setLines(QStringList lines, const QFont& base)
    {
        m_lines = std::move(lines);
        m_heading = Typography::weighted(Typography::font(Style::caption, base), QFont::DemiBold);
        m_rows = Typography::font(Style::caption2, base);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        if (m_lines.isEmpty())
            return {12, 12};
        const QFontMetrics heading(m_heading);
        const QFontMetrics rows(m_rows);
        int textWidth = heading.horizontalAdvance(m_lines.front());
        for (qsizetype line = 1; line < m_lines.size(); ++line)
            textWidth = std::max(textWidth, rows.horizontalAdvance(m_lines[line]));
        // Must match the steps of paintEvent. With a heading 15 high and three rows of 13, the
        // text takes 15 + 3 * 15 = 60 and the widget 72: painting starts at 6 and the last row
        // ends at 66, which leaves 6 below.
        const int textHeight = heading.height() + static_cast<int>(m_lines.size() - 1) * (rows.height() + 2);
        return {textWidth + 13, textHeight + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_lines.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::separator(palette()), 1));
        painter.setBrush(Palette::cardBackground(palette()));
        // The half-pixel inset centres the one-pixel border on whole pixels, so antialiasing does
        // not smear it over two.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QFontMetrics heading(m_heading);
        const QFontMetrics rows(m_rows);
        const double width = rect().width() - 12;
        double y = 6;
        painter.setFont(m_heading);
        painter.setPen(Palette::text(palette()));
        painter.drawText(
            QRectF(6, y, width, heading.height()), Qt::AlignLeft | Qt::AlignVCenter, m_lines.front());
        y += heading.height() + 2;
        painter.setFont(m_rows);
        for (qsizetype line = 1; line < m_lines.size(); ++line) {
            painter.drawText(
                QRectF(6, y, width, rows.height()), Qt::AlignLeft | Qt::AlignVCenter, m_lines[line]);
            y += rows.height() + 2;
        }
    }

private:
    QStringList m_lines;
    QFont m_heading;
    QFont m_rows;
};

} // namespace

ActivityChart::ActivityChart(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

ActivityChart::~ActivityChart()
{
    delete m_tooltip; // the window's child, not this widget's
}

// The hover is kept. If bucketIndexOf finds no bucket with that start in the new timeline, the
// tooltip hides and no rule is drawn.
void ActivityChart::setTimeline(std::vector<TimeBucket> timeline, double bucketSize)
{
    m_timeline = std::move(timeline);
    m_bucketSize = bucketSize;
    update();
    updateTooltip();
}

void ActivityChart::setHoveredBucket(std::optional<TimePoint> start)
{
    // Mouse moves within one bucket end here, without a repaint or a new tooltip layout.
    if (m_hovered == start)
        return;
    m_hovered = start;
    update();
    updateTooltip();
}

QSize ActivityChart::sizeHint() const
{
    return {600, kHeight};
}

QSize ActivityChart::minimumSizeHint() const
{
    return {200, kHeight};
}

int ActivityChart::legendHeight() const
{
    return QFontMetrics(Typography::font(Style::caption, font())).height() + kBarGap;
}

int ActivityChart::valueLabelWidth(std::int64_t maxValue) const
{
    const QFontMetrics metrics(Typography::font(Style::caption2, font()));
    return metrics.horizontalAdvance(DisplayFormat::integer(maxValue)) + kBarGap;
}

// What is left after the legend on top, value labels on the left and time labels below. For a
// chart 600 wide with a label column of 34, the plot is 600 - 34 - 4 = 562 wide. Relies on
// valueTicks giving at least one tick, even for an empty timeline.
QRectF ActivityChart::plotRect() const
{
    const auto ticks = valueTicks(maxTotal(m_timeline, presentCategories(m_timeline)), kTopTicks);
    const int labels = QFontMetrics(Typography::font(Style::caption2, font())).height() + 4;
    const double left = valueLabelWidth(ticks.back());
    const double top = legendHeight();
    return QRectF(left, top, std::max(1.0, width() - left - 4), std::max(1.0, height() - top - labels));
}

std::optional<TimeAxis> ActivityChart::axis() const
{
    const QRectF plot = plotRect();
    return TimeAxis::make(m_timeline, m_bucketSize, plot.left(), plot.width());
}

// Only x counts, so a click above a short bar, or on the legend over it, still finds the bucket.
std::optional<std::size_t> ActivityChart::bucketAt(QPointF point) const
{
    const auto timeAxis = axis();
    if (!timeAxis)
        return std::nullopt;
    return bucketIndexAt(m_timeline, timeAxis->time(point.x()));
}

void ActivityChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::vector<ESCategory> present = presentCategories(m_timeline);
    const auto ticks = valueTicks(maxTotal(m_timeline, present), kTopTicks);
    const QRectF plot = plotRect();
    paintLegend(painter, present);
    const auto timeAxis = TimeAxis::make(m_timeline, m_bucketSize, plot.left(), plot.width());
    if (!timeAxis) {
        // An empty timeline: the plot's baseline only.
        painter.setPen(Palette::quaternary(palette()));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        return;
    }
    // The order is the stacking: bars cover the grid lines, and the rule is drawn over the bars.
    paintAxes(painter, plot, *timeAxis, ticks);
    paintBars(painter, plot, *timeAxis, present, ticks.back());
    paintRule(painter, plot, *timeAxis);
}

void ActivityChart::paintLegend(QPainter& painter, const std::vector<ESCategory>& present) const
{
    const QFont caption = Typography::font(Style::caption, font());
    const QFontMetrics metrics(caption);
    const int swatch = metrics.height() / 2;
    painter.setFont(caption);
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid out from the trailing edge, so the last category stands rightmost.
    int right = width() - 4;
    for (auto it = present.rbegin(); it != present.rend(); ++it) {
        const QString label = DisplayFormat::fromUtf8(Palette::categoryStyle(*it).label);
        const int textWidth = metrics.horizontalAdvance(label);
        const int left = right - textWidth;
        painter.setPen(Palette::secondary(palette()));
        painter.drawText(
            QRect(left, 0, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setPen(Qt::NoPen);
        painter.setBrush(categoryColor(*it, palette()));
        painter.drawEllipse(QRectF(left - 4 - swatch, (metrics.height() - swatch) / 2.0, swatch, swatch));
        right = left - 4 - swatch - 12;
    }
}

void ActivityChart::paintAxes(
    QPainter& painter, const QRectF& plot, const TimeAxis& axis, const std::vector<std::int64_t>& ticks) const
{
    const QFont caption2 = Typography::font(Style::caption2, font());
    const QFontMetrics metrics(caption2);
    painter.setFont(caption2);
    // paintLegend left antialiasing on in this same painter; grid lines are drawn without it to
    // stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double top = static_cast<double>(ticks.back());
    for (std::int64_t value : ticks) {
        // Qt's y grows downwards, so values are taken off the bottom. With a top tick of 200 and a
        // plot 150 high, the value 50 lies 37.5 above the bottom.
        const double y = plot.bottom() - value / top * plot.height();
        painter.setPen(value == 0 ? Palette::quaternary(palette())
                                  : Palette::withOpacity(Palette::quaternary(palette()), 0.5));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Palette::secondary(palette()));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, plot.left() - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, DisplayFormat::integer(value));
    }
    // Asks for about one time label per 110 pixels: a plot 562 wide gives 5, a very narrow one
    // still 2.
    const int count = std::max(2, static_cast<int>(plot.width() / 110));
    const TimeTicks times = timeTicks(axis, count);
    for (std::size_t tick = 0; tick < times.times.size(); ++tick) {
        const double x = axis.x(times.times[tick]);
        const QString& label = times.labels[static_cast<qsizetype>(tick)];
        const int labelWidth = metrics.horizontalAdvance(label);
        // Keeps labels near the ends inside the widget. At width 600, a label 50 wide centred on x
        // = 590 would start at 565 and be cut off, so it starts at 549.
        const double left = std::clamp(x - labelWidth / 2.0, 0.0, width() - labelWidth - 1.0);
        painter.setPen(Palette::quaternary(palette()));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.setPen(Palette::secondary(palette()));
        painter.drawText(
            QRectF(left, plot.bottom() + 3, labelWidth + 1, metrics.height()), Qt::AlignCenter, label);
    }
}

void ActivityChart::paintBars(QPainter& painter, const QRectF& plot, const TimeAxis& axis,
    const std::vector<ESCategory>& present, std::int64_t top) const
{
    // One batch of rectangles per category: 20,000 buckets paint as 8 calls.
    // Where bars are narrower than a pixel, each pixel column shows its
    // tallest bucket, so peaks stay visible and work follows the width.
    std::array<std::vector<QRectF>, kAllCategories.size()> rects;
    const double size = bucketSeconds(m_bucketSize);
    // The lower bound of 1 keeps a top of zero from dividing by zero. A plot 150 high with a top
    // of 200 gives 0.75 pixels per counted item.
    const double scale = plot.height() / static_cast<double>(std::max<std::int64_t>(1, top));
    auto addBar = [&](const TimeBucket& bucket, double left, double barWidth) {
        for (const Segment& segment : stack(bucket, present)) {
            // A segment reaching from 50 to 120 at 0.75 pixels each spans 37.5 to 90 above the
            // bottom. The minimum height of 1 below keeps a tiny count visible beside a huge one.
            const double y0 = plot.bottom() - segment.upper * scale;
            const double y1 = plot.bottom() - segment.lower * scale;
            // Indexed by the enumerator's own value, so the values of ESCategory must stay below
            // kAllCategories.size().
            rects[static_cast<std::size_t>(segment.category)].emplace_back(
                left, y0, barWidth, std::max(1.0, y1 - y0));
        }
    };
    // The width on screen of the part of a bucket its bar fills, measured on the first one and
    // used for the rest. paintEvent has returned already for an empty timeline, so front() has a
    // bucket.
    const double naturalWidth
        = axis.x(m_timeline.front().start, kBarFraction * size) - axis.x(m_timeline.front().start);
    if (naturalWidth >= 1.0) {
        for (const TimeBucket& bucket : m_timeline) {
            const double left = axis.x(bucket.start);
            // A bar that is partly inside the plot is still drawn; one wholly outside is skipped.
            if (left + naturalWidth >= plot.left() && left <= plot.right())
                addBar(bucket, left, naturalWidth);
        }
    } else {
        // The extra column takes a bucket that starts exactly on the right edge: a plot 562 wide
        // has offsets 0 to 562, which need 563 columns.
        const auto columns = static_cast<std::size_t>(std::ceil(plot.width())) + 1;
        std::vector<std::int64_t> tallest(columns, 0);
        std::vector<const TimeBucket*> chosen(columns, nullptr);
        for (const TimeBucket& bucket : m_timeline) {
            const double offset = axis.x(bucket.start) - plot.left();
            if (offset < 0 || offset >= static_cast<double>(columns))
                continue;
            std::int64_t total = 0;
            // Negative counts add nothing, so they cannot make a bucket look smaller than its
            // other categories.
            for (const auto& [category, count] : bucket.counts)
                total += std::max<std::int64_t>(0, count);
            const auto column = static_cast<std::size_t>(offset);
            // Since `tallest` starts at zero, a bucket without counts is never chosen, and among
            // equals the first wins: of totals 3, 9 and 9 in one column, the second bucket is
            // drawn.
            if (total > tallest[column]) {
                tallest[column] = total;
                chosen[column] = &bucket;
            }
        }
        for (std::size_t column = 0; column < columns; ++column) {
            if (chosen[column])
                addBar(*chosen[column], plot.left() + static_cast<double>(column), 1.0);
        }
    }
    // Without antialiasing, neighbouring bars and stacked segments meet without blended seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (ESCategory category : present) {
        auto& batch = rects[static_cast<std::size_t>(category)];
        painter.setBrush(categoryColor(category, palette()));
        painter.drawRects(batch.data(), static_cast<int>(batch.size()));
    }
}

void ActivityChart::paintRule(QPainter& painter, const QRectF& plot, const TimeAxis& axis) const
{
    if (!m_hovered)
        return;
    const auto index = bucketIndexOf(m_timeline, *m_hovered);
    if (!index)
        return;
    // updateTooltip uses the same fraction of the bucket, so the tooltip is placed for the line
    // drawn here; change both together.
    const double x = axis.x(m_timeline[*index].start, kRuleFraction * bucketSeconds(m_bucketSize));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::secondary(palette()), 0.4), 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
}

// In this chart's coordinates, although the tooltip's position is relative to the window: a
// tooltip standing above the chart has a negative y.
std::optional<QRectF> ActivityChart::tooltipRect() const
{
    if (!m_tooltip || m_tooltip->isHidden())
        return std::nullopt;
    return QRectF(mapFrom(m_tooltip->parentWidget(), m_tooltip->pos()), QSizeF(m_tooltip->size()));
}

void ActivityChart::updateTooltip()
{
    const auto timeAxis = axis();
    const auto index = m_hovered ? bucketIndexOf(m_timeline, *m_hovered) : std::nullopt;
    // Also covers a chart not on screen yet: it can be given data or resized before it is shown,
    // and must not put a tooltip on the window then.
    if (!timeAxis || !index || !isVisible()) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    // A child of the window, so it can stand above the chart, over the
    // card's header, without a window of its own.
    QWidget* host = window();
    // The chart has moved to another window since the tooltip was made. The next check relies on
    // m_tooltip reading as null after this delete.
    if (m_tooltip && m_tooltip->parentWidget() != host)
        delete m_tooltip;
    if (!m_tooltip) {
        m_tooltip = new ChartTooltip(host);
        m_tooltip->setObjectName(QStringLiteral("dashboard.chart.tooltip"));
    }
    auto* tip = static_cast<ChartTooltip*>(m_tooltip.data());
    tip->setPalette(palette());
    tip->setLines(tooltipLines(m_timeline[*index], presentCategories(m_timeline)), font());
    const double x = timeAxis->x(m_timeline[*index].start, kRuleFraction * bucketSeconds(m_bucketSize));
    // The part of the window the page shows: a scrolled page clips the chart
    // and what stands above it to its viewport. The tooltip may stand over
    // anything else there (the card's header, the tiles above).
    QRect visible = host->rect();
    // A scroll area's viewport is a direct child of it, so each ancestor is compared with its
    // parent's viewport. Nested areas each narrow the rectangle: a viewport 500 high at y = 60 in
    // a window 700 high leaves y from 60 to 560, and an inner one cuts that further.
    for (QWidget* ancestor = parentWidget(); ancestor && ancestor != host;
         ancestor = ancestor->parentWidget()) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget());
        if (area && area->viewport() == ancestor)
            visible &= QRect(ancestor->mapTo(host, QPoint(0, 0)), ancestor->size());
    }
    // From here on everything is in window coordinates, the tooltip's own; x comes from the
    // chart's axis and needs the same shift.
    const QPointF offset = mapTo(host, QPoint(0, 0));
    const QRectF plot = plotRect().translated(offset);
    // A plot scrolled out of sight has no bar to point at.
    if (!QRectF(visible).intersects(plot)) {
        tip->hide();
        return;
    }
    const QRectF box = placeTooltip(QSizeF(tip->sizeHint()), x + offset.x(), plot, QRectF(visible));
    // Only the position comes from the placed box. The size is the hint's whole pixels, so
    // rounding cannot shave the text.
    const QRect geometry(box.topLeft().toPoint(), tip->sizeHint());
    tip->setGeometry(geometry);
    tip->show();
    // Siblings added to the window later would otherwise cover it.
    tip->raise();
}

void ActivityChart::showEvent(QShowEvent* event)
{
    // This runs at each showing. Installing the same filter on an object again only moves it to
    // the front in Qt, so repeats do not multiply the calls. The window itself is left out,
    // because moving it changes no position inside it.
    QWidget::showEvent(event);
    // A scrolled page moves an ancestor, not this chart: the tooltip, a
    // child of the window, follows through their move events.
    for (QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget())
        ancestor->installEventFilter(this);
}

bool ActivityChart::eventFilter(QObject* watched, QEvent* event)
{
    // Without a hover no tooltip shows, so layout changes cost nothing.
    if (m_hovered && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        updateTooltip();
    // The event is only observed: the base class's answer lets the ancestor handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void ActivityChart::mouseMoveEvent(QMouseEvent* event)
{
    const auto timeAxis = axis();
    if (!timeAxis)
        return; // no date at this x: the hovered bucket stays as it was
    const auto index = bucketIndexAt(m_timeline, timeAxis->time(event->position().x()));
    // Where the axis gives a time but no bucket matches it, the hover is cleared.
    setHoveredBucket(index ? std::optional<TimePoint>(m_timeline[*index].start) : std::nullopt);
}

void ActivityChart::leaveEvent(QEvent*)
{
    setHoveredBucket(std::nullopt);
}

void ActivityChart::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The tooltip belongs to the window, so hiding the chart, for example with its page, would
    // leave it standing. The hover itself stays set.
    if (m_tooltip)
        m_tooltip->hide();
}

void ActivityChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The plot's width has changed, and with it the x the tooltip points at.
    updateTooltip();
}

void ActivityChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto index = bucketAt(event->position()))
        select(*index);
}

void ActivityChart::keyPressEvent(QKeyEvent* event)
{
    if (m_timeline.empty()) {
        // With nothing to move through, the key goes on to the base class, which lets a parent use
        // it.
        QWidget::keyPressEvent(event);
        return;
    }
    // A hover no longer found in the timeline counts as none, so the arrows start again from an
    // end.
    const std::optional<std::size_t> current
        = m_hovered ? bucketIndexOf(m_timeline, *m_hovered) : std::nullopt;
    const std::size_t last = m_timeline.size() - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        // With five buckets, Left goes from 3 to 2, stays on 0, and starts at 4, the newest end,
        // when nothing is hovered.
        setHoveredBucket(m_timeline[current && *current > 0 ? *current - 1 : (current ? 0 : last)].start);
        return;
    case Qt::Key_Right:
        // The mirror of Left: with five buckets it stays on 4, and starts at 0 when nothing is
        // hovered.
        setHoveredBucket(m_timeline[current ? std::min(last, *current + 1) : 0].start);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a hovered bucket does nothing, yet is not passed on.
        if (current)
            select(*current);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ActivityChart::select(std::size_t index)
{
    if (!m_onSelect || index >= m_timeline.size())
        return;
    const TimeBucket bucket = m_timeline[index]; // the call may replace this chart
    // Copied for the same reason: if the call destroys the chart, its member function object goes
    // too, while this copy is still running. Nothing after the call may touch a member.
    const OnSelect onSelect = m_onSelect;
    onSelect(bucket);
}
