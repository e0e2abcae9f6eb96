/*
 * Builds the contents of the dashboard's cards: severity counts, top findings, a category donut
 * with its legend, and short event lists. Setters take new data, clear the old rows through
 * clearLayout and add RowButtons whose paint functions hold copies of the prepared texts. Colours
 * are resolved from the palette at paint time, so rows follow a theme change without being
 * rebuilt. Clicks leave through callbacks given to the constructors or, in the event list,
 * straight to the store.
 */
#include "Screens/Dashboard/DashboardCards.h"

#include "Components/Badges.h"
#include "Components/RowButton.h"
#include "Components/SymbolGlyph.h"
#include "Items/ItemText.h"
#include "Screens/Dashboard/DashboardContent.h"
#include "Store/EventStore.h"
#include "Style/DisplayFormat.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Typography::Style;

// Shared by the painters below: shortens the text to the box's width before drawing, so a long
// text never runs into its neighbour. With Qt::ElideNone the text stays whole, and the caller must
// make the box wide enough.
void drawLine(QPainter& painter, const QRect& box, const QFont& font, const QColor& color,
    const QString& text, Qt::TextElideMode elide, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, align, ElidedText::elided(QFontMetrics(font), text, elide, box.width()));
}

int lineHeight(Style style, const QFont& base)
{
    return QFontMetrics(Typography::font(style, base)).height();
}

QWidget* symbolLabel(
    const QString& symbol, const QString& text, Palette::Tint tint, Style style, QWidget* parent)
{
    // Our own texts: a symbol and a line, painted in one colour.
    const int height = lineHeight(style, parent->font()) + 4;
    // The paint function reads the font through parent, which is also the row's Qt parent and so
    // outlives it. The empty callback leaves the row without a click action.
    return new RowButton(
        height,
        [symbol, text, tint, style, parent](QPainter& painter, const QRect& rect, const QPalette& palette) {
            const QColor color = tint.resolve(palette);
            const QFont font = Typography::font(style, parent->font());
            const int side = QFontMetrics(font).height();
            paintSymbol(
                painter, QRectF(rect.left(), rect.top() + 2, side, side), symbol.toStdString(), color);
            drawLine(painter, rect.adjusted(side + 6, 0, 0, 0), font, color, text, Qt::ElideRight);
        },
        {}, parent);
}

} // namespace

// Empties a layout of widgets, spacers and one level of nested layouts. Taking an item out of a
// layout does not delete its widget, so both have to be disposed of: the widget later, the item at
// once.
void clearLayout(QVBoxLayout* layout)
{
    // Hidden at once: a replaced row is deleted only when the event loop
    // next runs, and must not be painted (or hit) at its old place until then.
    const auto discard = [](QWidget* widget) {
        widget->hide();
        // Deferred because a rebuild may be started by a click on one of these rows; deleting it
        // directly would destroy the button while its own handler is running.
        widget->deleteLater();
    };
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discard(widget);
        // The nested layout's items are taken out first: deleting the layout would free them but
        // leave their widgets visible on the parent.
        if (QLayout* child = item->layout()) {
            while (QLayoutItem* inner = child->takeAt(0)) {
                if (QWidget* widget = inner->widget())
                    discard(widget);
                delete inner;
            }
        }
        delete item;
    }
}

// ---- SeverityChips ----

SeverityChips::SeverityChips(QWidget* parent)
    : QWidget(parent)
{
    // The fixed vertical policy makes sizeHint's height binding, while the width may grow for the
    // five chips to share.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeverityChips::setCounts(const std::array<std::int64_t, 5>& counts)
{
    m_counts = counts;
    update();
}

QSize SeverityChips::sizeHint() const
{
    // Number line, 2 pixels of space, caption line: the same stacking that paintEvent uses.
    return {300, lineHeight(Style::title2, font()) + 2 + lineHeight(Style::caption2, font())};
}

void SeverityChips::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int gap = 8;
    // Five chips have four gaps between them. At a width of 300 this gives (300 - 32) / 5 = 53
    // pixels, and the integer division leaves the remainder unused at the right.
    const int chipWidth = (width() - gap * 4) / 5;
    QFont base = font();
    base.setWeight(QFont::DemiBold);
    const QFont number = Typography::digits(Style::title2, base);
    const QFont caption = Typography::font(Style::caption2, font());
    const int numberHeight = QFontMetrics(number).height();
    int x = 0;
    for (Severity severity : DashboardContent::kChipOrder) {
        // The counts are indexed by the severity's raw value, not by its place on screen, so
        // kChipOrder can change without touching the data.
        const std::int64_t count = m_counts[static_cast<std::size_t>(raw(severity))];
        // Zero counts are greyed so that the severities present stand out; info stays grey even
        // with a count.
        const bool muted = count == 0 || severity == Severity::info;
        const QColor color = muted ? Palette::secondary(palette())
                                   : Palette::severityStyle(severity).tint.resolve(palette());
        // The number is shortened like any other text if it outgrows its chip, so it cannot
        // overlap the next one.
        drawLine(painter, QRect(x, 0, chipWidth, numberHeight), number, color,
            DisplayFormat::plainInteger(count), Qt::ElideRight, Qt::AlignCenter);
        drawLine(painter, QRect(x, numberHeight + 2, chipWidth, height() - numberHeight - 2), caption,
            Palette::secondary(palette()), DisplayFormat::fromUtf8(Palette::severityStyle(severity).label),
            Qt::ElideRight, Qt::AlignHCenter | Qt::AlignTop);
        x += chipWidth + gap;
    }
}

// ---- FindingsCardContent ----

FindingsCardContent::FindingsCardContent(std::function<void()> openFindings, QWidget* parent)
    : QWidget(parent)
    , m_openFindings(std::move(openFindings))
    , m_chips(new SeverityChips(this))
    , m_rows(new QVBoxLayout)
{
    // m_rows is created without a parent and joins this layout below; it is a separate layout so
    // that setFindings can clear the rows without losing the chips and the divider.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_chips);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,90)"));
    layout->addWidget(divider);
    m_rows->setSpacing(2);
    layout->addLayout(m_rows);
    m_chips->setObjectName(QStringLiteral("dashboard.findings.chips"));
}

void FindingsCardContent::setFindings(std::span<const Finding> findings)
{
    // The chips count the whole span, while the rows below show only the selection made by
    // topFindings. The two can therefore differ: chips with counts above a "none" row.
    m_chips->setCounts(DashboardContent::severityCounts(findings));
    clearLayout(m_rows);
    const auto top = DashboardContent::topFindings(findings);
    if (top.empty()) {
        QWidget* none = symbolLabel(QStringLiteral("checkmark.seal"),
            QString::fromLatin1(DashboardContent::kNoTopFindings), Palette::Tint::of(Palette::Named::green),
            Style::body, this);
        none->setObjectName(QStringLiteral("dashboard.findings.none"));
        m_rows->addWidget(none);
        return;
    }
    // Title line, 1 pixel, summary line, and 8 pixels for the 4 pixel margins at top and bottom
    // that the painter takes off again.
    const int height = lineHeight(Style::callout, font()) + 1 + lineHeight(Style::caption, font()) + 8;
    for (const Finding* finding : top) {
        const BadgeStyle badge = BadgeStyle::severity(finding->severity, true);
        // Texts are prepared once and copied into the paint function. The entries of top point
        // into the caller's span, which need not live beyond this call, so no finding is captured.
        const QString rule = ItemText::line(finding->rule);
        const QString summary = ItemText::line(finding->summary);
        const QString time = DisplayFormat::shortenedTime(finding->time);
        auto* row = new RowButton(
            height,
            [this, badge, rule, summary, time](
                QPainter& painter, const QRect& rect, const QPalette& palette) {
                const QRect inner = rect.adjusted(4, 4, -4, -4);
                const QSize badgeSize = badge.sizeHint(font());
                badge.paint(painter, QRect(inner.left(), inner.top(), badgeSize.width(), inner.height()),
                    palette, font());
                const QFont caption = Typography::font(Style::caption, font());
                const int timeWidth = QFontMetrics(caption).horizontalAdvance(time);
                // The box is one pixel wider than the text because QRect::right() is the last
                // pixel inside. With right 295 and a time of 40 pixels it starts at 255 and, 41
                // wide, ends at 295 again.
                drawLine(painter,
                    QRect(inner.right() - timeWidth, inner.top(), timeWidth + 1, inner.height()), caption,
                    Palette::tertiary(palette), time, Qt::ElideNone, Qt::AlignRight | Qt::AlignVCenter);
                const int left = inner.left() + badgeSize.width() + 8;
                // What lies between badge and time, less 8 pixels of space. With right 295, a time
                // of 40 and left 80 this is 167; in a very narrow card it would turn negative,
                // hence the floor of 0.
                const int width = std::max(0, inner.right() - timeWidth - 8 - left);
                const QFont title
                    = Typography::weighted(Typography::font(Style::callout, font()), QFont::Medium);
                const int titleHeight = QFontMetrics(title).height();
                drawLine(painter, QRect(left, inner.top(), width, titleHeight), title, Palette::text(palette),
                    rule, Qt::ElideRight);
                // The summary gets the height left under the title and is shortened in the middle,
                // so that both its start and its end stay readable.
                drawLine(painter,
                    QRect(left, inner.top() + titleHeight + 1, width,
                        inner.bottom() - inner.top() - titleHeight),
                    caption, Palette::secondary(palette), summary, Qt::ElideMiddle,
                    Qt::AlignLeft | Qt::AlignTop);
            },
            m_openFindings, this);
        // The tooltip carries both texts in full, as the painted ones may be shortened.
        row->setToolTip(plainToolTip(rule + QStringLiteral("\n") + summary));
        row->setAccessibleName(rule);
        m_rows->addWidget(row);
    }
}

// ---- CategoryDonut ----

CategoryDonut::CategoryDonut(QWidget* parent)
    : QWidget(parent)
{
    // A fixed square: sector and paintEvent take the radius from the width alone.
    setFixedSize(150, 150);
}

void CategoryDonut::setItems(std::vector<CountItem> items)
{
    m_items = std::move(items);
    update();
}

// Builds one ring segment with rounded corners, running clockwise from startDegrees. Angles are
// Qt's, counter-clockwise from 3 o'clock, so the far edge lies at startDegrees - sweepDegrees. A
// circle of radius r touches the ring's edge and the segment's side at each corner, and the path
// joins these circles with the outer and inner arcs.
QPainterPath CategoryDonut::sector(
    const QRectF& outer, double startDegrees, double sweepDegrees, double cornerRadius)
{
    const double radius = outer.width() / 2;
    const double innerRadius = radius * kInnerRatio;
    const QPointF centre = outer.center();
    const QRectF inner(centre - QPointF(innerRadius, innerRadius), QSizeF(2 * innerRadius, 2 * innerRadius));
    QPainterPath path;
    // A full ring has no sides to round. Under the path's default odd-even filling the second
    // ellipse becomes the hole.
    if (sweepDegrees >= 360) {
        path.addEllipse(outer);
        path.addEllipse(inner);
        return path;
    }
    const double sweep = sweepDegrees * M_PI / 180;
    // The corner circles must fit the ring's width and the sector's angle at
    // the inner edge, where it is narrowest.
    const double narrow = std::sin(std::min(sweep * 0.45, M_PI / 4));
    // Takes the smallest of the wanted radius, half the ring's width and the largest circle that
    // fits the angle. For a sweep of 10 degrees, narrow is sin(4.5) = 0.078, so an inner radius of
    // 40 allows about 3.4 pixels.
    const double r = std::max(
        0.0, std::min({cornerRadius, (radius - innerRadius) / 2, innerRadius * narrow / (1 - narrow)}));
    // The angle by which a corner circle's centre must stand off from the side to touch it: the
    // sine is r over the centre's distance from the middle. That distance is smaller at the inner
    // edge, so the inner inset is at least as large as the outer one.
    const double outerInset = std::asin(r / (radius - r)) * 180 / M_PI;
    const double innerInset = std::asin(r / (innerRadius + r)) * 180 / M_PI;
    // The minus sign is needed because y grows downwards on screen while the angles run
    // counter-clockwise.
    auto at = [&](double degrees, double distance) {
        const double rad = degrees * M_PI / 180;
        return centre + QPointF(distance * std::cos(rad), -distance * std::sin(rad));
    };
    auto corner = [&](double degrees, double distance) {
        return QRectF(at(degrees, distance) - QPointF(r, r), QSizeF(2 * r, 2 * r));
    };
    const double start = startDegrees;
    const double end = startDegrees - sweepDegrees;
    // Clockwise along the outer edge, starting and stopping one inset short of the sides. Each
    // following arc begins where the last one left off or across a straight side, which arcTo
    // draws by itself.
    path.moveTo(at(start - outerInset, radius));
    path.arcTo(outer, start - outerInset, -(sweepDegrees - 2 * outerInset));
    // Turns from the outer edge onto the far side. It starts at the angle of the touching point
    // and ends at end - 90, at right angles to that side; the next arc starts at the same angle,
    // so the line between them runs along the side.
    path.arcTo(corner(end + outerInset, radius - r), end + outerInset, -(90 + outerInset));
    path.arcTo(corner(end + innerInset, innerRadius + r), end - 90, -(90 - innerInset));
    // The way back along the inner edge is counter-clockwise, so this sweep alone is positive.
    path.arcTo(inner, end + innerInset, sweepDegrees - 2 * innerInset);
    // The near side mirrors the far one: the inner corner ends at start + 90, where the outer
    // corner takes over and leads back to the path's first point.
    path.arcTo(corner(start - innerInset, innerRadius + r), start - innerInset + 180, -(90 - innerInset));
    path.arcTo(corner(start - outerInset, radius - r), start + 90, -(90 + outerInset));
    path.closeSubpath();
    return path;
}

void CategoryDonut::paintEvent(QPaintEvent*)
{
    // Negative counts are taken as zero here and in the loop below; both must agree, or the sweeps
    // would not add up to 360. With nothing to count the widget stays blank, which also avoids a
    // division by zero.
    double total = 0;
    for (const CountItem& item : m_items)
        total += static_cast<double>(std::max<std::int64_t>(0, item.count));
    if (total <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pixel taken off at each side keeps the smoothed edge inside the widget. The outer width
    // is then 148 and the radius 74, so the gap comes to about 1.16 degrees.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = outer.width() / 2;
    // 1.5 px of gap at the outer edge, as an angle; none for a full ring.
    const double gap = m_items.size() > 1 ? 1.5 / (radius * M_PI / 180.0) : 0.0;
    // Starts at 12 o'clock; subtracting the sweeps moves clockwise.
    double angle = 90.0; // Qt angles run counter-clockwise from 3 o'clock
    for (const CountItem& item : m_items) {
        const double sweep = 360.0 * static_cast<double>(std::max<std::int64_t>(0, item.count)) / total;
        if (sweep <= 0)
            continue;
        // The gap comes out of the segment's own sweep: 25 of 100 is 90 degrees, drawn as about
        // 88.84. The floor keeps a category smaller than the gap visible as a sliver.
        const double drawn = std::max(0.5, sweep - gap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::categoryStyleOfKey(item.key).tint.resolve(palette()));
        // Half the gap goes before the segment and half after it, which centres the gap on the
        // boundary.
        painter.drawPath(sector(outer, angle - gap / 2, drawn, kCornerRadius));
        // Advances by the full sweep, not the drawn one, so gaps and the 0.5 degree floor do not
        // shift later segments.
        angle -= sweep;
    }
}

// ---- CategoriesCardContent ----

CategoriesCardContent::CategoriesCardContent(std::function<void(const CountItem&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_donut(new CategoryDonut(this))
    , m_legend(new QVBoxLayout)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_donut, 0, Qt::AlignVCenter);
    m_legend->setSpacing(5);
    layout->addLayout(m_legend, 1);
    m_donut->setObjectName(QStringLiteral("dashboard.categories.donut"));
}

void CategoriesCardContent::setItems(std::vector<CountItem> items)
{
    // Passed as a copy, since the legend below still needs the items. Both walk them in the same
    // order, so the legend reads clockwise round the donut.
    m_donut->setItems(items);
    clearLayout(m_legend);
    const int height = lineHeight(Style::callout, font()) + 4;
    for (const CountItem& item : items) {
        const auto& style = Palette::categoryStyleOfKey(item.key);
        const QString title = DisplayFormat::fromUtf8(style.title);
        const QString count = DisplayFormat::integer(item.count);
        // The paint function holds style by reference, so the palette's entry has to outlive the
        // row; title and count are copies.
        auto* row = new RowButton(
            height,
            [this, &style, title, count](QPainter& painter, const QRect& rect, const QPalette& palette) {
                const QColor color = style.tint.resolve(palette);
                const double middle = rect.center().y() + 0.5;
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                // The columns are fixed offsets from the left: an 8 pixel dot at 2, the symbol
                // from 14 to 30, the title from 36. The titles therefore line up whatever the
                // symbol's shape.
                painter.drawEllipse(QRectF(rect.left() + 2, middle - 4, 8, 8));
                const int symbolSide = lineHeight(Style::caption, font());
                paintSymbol(painter, QRectF(rect.left() + 14, middle - symbolSide / 2.0, 16, symbolSide),
                    std::string(style.symbol), Palette::secondary(palette));
                const QFont callout = Typography::font(Style::callout, font());
                const QFont digits = Typography::digits(Style::callout, font());
                // The count is measured first and never shortened; the title gets the width that
                // remains, down to 0.
                const int countWidth = QFontMetrics(digits).horizontalAdvance(count) + 2;
                drawLine(painter, QRect(rect.right() - countWidth - 2, rect.top(), countWidth, rect.height()),
                    digits, Palette::secondary(palette), count, Qt::ElideNone,
                    Qt::AlignRight | Qt::AlignVCenter);
                const int left = rect.left() + 36;
                drawLine(painter,
                    QRect(left, rect.top(), std::max(0, rect.right() - countWidth - 8 - left), rect.height()),
                    callout, Palette::text(palette), title, Qt::ElideRight);
            },
            [this, item] { m_onSelect(item); }, this);
        row->setAccessibleName(title);
        row->setObjectName(QStringLiteral("dashboard.categories.") + QString::fromStdString(item.key));
        m_legend->addWidget(row);
    }
    // Takes up the spare height below the rows. clearLayout removes it with them, so it has to be
    // added again on each call.
    m_legend->addStretch();
}

// ---- EventMiniList ----

EventMiniList::EventMiniList(EventStore& store, QString empty, Describe describe, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_empty(std::move(empty))
    , m_describe(std::move(describe))
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
}

void EventMiniList::setIDs(std::vector<EventID> ids)
{
    // The full list is kept, although the rows may show fewer events, because the link at the end
    // opens it whole.
    m_ids = std::move(ids);
    clearLayout(m_rows);
    const auto events
        = DashboardContent::miniListRows(m_ids, [this](EventID id) { return m_store.event(id); });
    // There is no early return here: the loop below simply has no events, and the link depends on
    // the number of ids, not on the rows.
    if (events.empty()) {
        m_rows->addWidget(symbolLabel(
            QStringLiteral("checkmark.circle"), m_empty, Palette::Tint::secondary(), Style::callout, this));
    }
    // The row is as tall as the fonts it draws: the detail's monospaced
    // face is taller than the proportional caption on most systems.
    const QFont titleFont = Typography::weighted(Typography::font(Style::callout, font()), QFont::Medium);
    const QFont detailFont = Typography::monospaced(Style::caption, font());
    const QFont timeFont = Typography::font(Style::caption, font());
    const int titleHeight = QFontMetrics(titleFont).height();
    const int height = titleHeight + 1 + QFontMetrics(detailFont).height() + 8;
    for (const ESEvent* event : events) {
        // The texts come from the caller's callback, so lists with different wording share this
        // row layout; ItemText::line then prepares them for display as a line.
        const auto [titleText, detailText] = m_describe(*event);
        const QString title = ItemText::line(titleText);
        const QString detail = ItemText::line(detailText);
        const QString time = DisplayFormat::shortenedTime(event->time);
        const auto& style = Palette::categoryStyleOfType(event->type);
        // The click handler keeps the id and not the event pointer, so it does not depend on that
        // event staying at its address until the click.
        const EventID id = event->id;
        const QString label = DisplayFormat::fromUtf8(event->typeTitle());
        auto* row = new RowButton(
            height,
            [&style, title, detail, time, titleFont, detailFont, timeFont, titleHeight](
                QPainter& painter, const QRect& rect, const QPalette& palette) {
                const QRect inner = rect.adjusted(4, 4, -4, -4);
                paintSymbol(painter, QRectF(inner.left(), inner.top(), 16, titleHeight),
                    std::string(style.symbol), style.tint.resolve(palette));
                // The extra pixel leaves room for rounding, as the time is drawn without
                // shortening.
                const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time) + 1;
                drawLine(painter, QRect(inner.right() - timeWidth, inner.top(), timeWidth, titleHeight),
                    timeFont, Palette::tertiary(palette), time, Qt::ElideNone,
                    Qt::AlignRight | Qt::AlignVCenter);
                const int left = inner.left() + 24;
                const int width = std::max(0, inner.right() - timeWidth - 8 - left);
                // Starts 24 pixels in: 16 for the symbol and 8 of space. The detail below uses the
                // same left edge and width, so it too ends before the time.
                drawLine(painter, QRect(left, inner.top(), width, titleHeight), titleFont,
                    Palette::text(palette), title, Qt::ElideRight);
                drawLine(painter,
                    QRect(left, inner.top() + titleHeight + 1, width,
                        inner.bottom() - inner.top() - titleHeight),
                    detailFont, Palette::secondary(palette), detail, Qt::ElideMiddle,
                    Qt::AlignLeft | Qt::AlignTop);
            },
            [this, id, label] { m_store.showEvents(std::vector<EventID>{id}, label); }, this);
        row->setToolTip(plainToolTip(title + QStringLiteral("\n") + detail));
        row->setAccessibleName(title);
        m_rows->addWidget(row);
    }
    // No text means no link; showAllText decides that from the number of ids.
    if (const auto showAll = DashboardContent::showAllText(m_ids.size())) {
        // Painted, so the accent follows a palette change like every other colour here.
        const QString text = *showAll;
        const QFont caption = Typography::font(Style::caption, font());
        auto* link = new RowButton(
            QFontMetrics(caption).height() + 6,
            [text, caption](QPainter& painter, const QRect& rect, const QPalette& palette) {
                drawLine(painter, rect.adjusted(4, 0, -4, 0), caption, Palette::accent(palette), text,
                    Qt::ElideNone);
            },
            [this] { m_store.showEvents(m_ids, QString::fromLatin1(DashboardContent::kShowAllLabel)); },
            this);
        link->setObjectName(QStringLiteral("showAll"));
        link->setAccessibleName(text);
        // Fixed and left-aligned, so that the clickable area is the text and not the full width of
        // the list.
        link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The painter insets the text by 4 pixels at each side, so the 10 added here leave 2 to
        // spare: a text of 50 gives a width of 60 and a box of 52.
        link->setFixedWidth(QFontMetrics(caption).horizontalAdvance(text) + 10);
        m_rows->addWidget(link, 0, Qt::AlignLeft);
    }
}
