/*
 * Turns the live monitor's state, counters and alerts into display strings, symbols and tints, and
 * paints them in small widgets. The text functions keep no state of their own: what they return
 * depends on their arguments and on the formatting helpers. The status line reads the monitor
 * afresh on its signals, keeps the full text, and cuts it to the label's width separately, so a
 * resize needs no new read. An alert row holds its own alert and paints from it; its height and
 * its painting are worked out in two places that must agree on fonts, padding and gaps.
 */
#include "Components/MonitorWidgets.h"

#include "Components/FindingRowFonts.h"
#include "Components/SymbolGlyph.h"
#include "Items/ItemText.h"
#include "Style/DisplayFormat.h"
#include "Style/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

using Typography::Style;

namespace MonitorText {

// Unacknowledged alerts outrank the monitor's state: with 2 of them a failed monitor still gets
// the exclamation shield, and the failure symbol appears once the count is 0. Idle and starting
// share the plain shield.
QString menuBarSymbol(int unacknowledged, LiveMonitor::State::Kind state)
{
    using Kind = LiveMonitor::State::Kind;
    if (unacknowledged >= 1)
        return QStringLiteral("exclamationmark.shield.fill");
    switch (state) {
    case Kind::running:
        return QStringLiteral("checkmark.shield.fill");
    case Kind::failed:
        return QStringLiteral("xmark.shield");
    case Kind::idle:
    case Kind::starting:
        break;
    }
    return QStringLiteral("shield");
}

// The start time and the total matter in the running state alone. Without a start time the " since
// …" part is left out and the count still follows; idle leaves the switch and takes the last line.
QString statusText(
    const LiveMonitor::State& state, const std::optional<QDateTime>& startedAt, std::int64_t totalReceived)
{
    using Kind = LiveMonitor::State::Kind;
    switch (state.kind) {
    case Kind::idle:
        break;
    case Kind::starting:
        return QStringLiteral("Starting eslogger (administrator password)\u2026");
    case Kind::running: {
        QString text = QStringLiteral("Monitoring");
        if (startedAt)
            text += QStringLiteral(" since ") + DisplayFormat::shortenedTime(*startedAt);
        return text + QStringLiteral(" \u00b7 ") + DisplayFormat::integer(totalReceived)
            + QStringLiteral(" events");
    }
    case Kind::failed:
        // It may quote eslogger's complaint or a folder's name.
        return ItemText::visible(state.message);
    }
    return QStringLiteral("Not monitoring");
}

// Idle gets the same secondary tint a new StatusDot begins with.
Palette::Tint statusTint(LiveMonitor::State::Kind state)
{
    using Kind = LiveMonitor::State::Kind;
    switch (state) {
    case Kind::starting:
        return Palette::Tint::of(Palette::Named::yellow);
    case Kind::running:
        return Palette::Tint::of(Palette::Named::green);
    case Kind::failed:
        return Palette::Tint::of(Palette::Named::red);
    case Kind::idle:
        break;
    }
    return Palette::Tint::secondary();
}

// Anything but critical, info and low included, gets the High+ text.
QString thresholdText(Severity minimum)
{
    return minimum == Severity::critical ? QStringLiteral("Alerts: Critical")
                                         : QStringLiteral("Alerts: High+");
}

// The three texts go into one arg() call, which fills the markers in a single pass, so nothing
// inserted is searched for markers again. The rate is rounded to one decimal in the default
// locale: 12.34 shows as 12.3 where the decimal sign is a point.
QString runningLine(std::int64_t eventTypes, double ratePerSecond, std::int64_t findings)
{
    return QStringLiteral("%1 event types \u00b7 %2 events/s \u00b7 %3 findings in the rolling buffer")
        .arg(QString::number(eventTypes), QLocale().toString(ratePerSecond, 'f', 1),
            QString::number(findings));
}

QString monitorExplanation(int bufferLimit)
{
    return QStringLiteral("Monitoring runs Apple's eslogger through a short-lived root helper, so each "
                          "start asks for an administrator password, and Quessabrin needs Full Disk "
                          "Access. The same capture feeds the Live Monitor view. Detections run once a "
                          "second over the most recent ")
        + DisplayFormat::integer(bufferLimit) + QStringLiteral(" events.");
}

QString countText(std::int64_t total, std::int64_t unacknowledged)
{
    return QStringLiteral("%1 total \u00b7 %2 new")
        .arg(QString::number(total), QString::number(unacknowledged));
}

QString severityTitle(std::int64_t severityRaw)
{
    // The range is checked before the cast: a raw value such as 7 or -1 takes the title of high
    // instead of becoming a Severity outside 0 to 4.
    const bool known = severityRaw >= 0 && severityRaw <= 4;
    const Severity severity = known ? static_cast<Severity>(severityRaw) : Severity::high;
    return DisplayFormat::fromUtf8(label(severity));
}

// Lines follow the order of `alerts`, not of the set; an id with no alert adds nothing, and no
// match at all gives an empty string.
QString copySummaryText(std::span<const MonitorAlert> alerts, const std::unordered_set<Uuid>& ids)
{
    QStringList lines;
    for (const MonitorAlert& alert : alerts) {
        if (!ids.contains(alert.id))
            continue;
        lines.append(severityTitle(alert.severityRaw) + QStringLiteral(" \u00b7 ")
            + DisplayFormat::fromUtf8(alert.rule) + QStringLiteral(" \u00b7 ")
            + DisplayFormat::fromUtf8(alert.summary));
    }
    return lines.join(QLatin1Char('\n'));
}

// 1 gives "Evidence (1 event)"; 0 and 2 take the plural.
QString evidenceHeading(std::size_t lines)
{
    return QStringLiteral("Evidence (") + QString::number(lines) + QStringLiteral(" event")
        + (lines == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(")");
}

// A blank line separates the entries, so an entry that spans several lines can still be told from
// the next.
QString evidenceCopyText(const std::vector<std::string>& lines)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        texts.append(DisplayFormat::fromUtf8(line));
    return texts.join(QStringLiteral("\n\n"));
}

// span::first requires a count no larger than the span, hence the min for short lists. The result
// is a view of the caller's alerts, in their order, and must not outlive them.
std::span<const MonitorAlert> panelAlerts(std::span<const MonitorAlert> alerts)
{
    return alerts.first(std::min(alerts.size(), kPanelAlerts));
}

AlertGlyph alertGlyph(const MonitorAlert& alert)
{
    using Palette::Named;
    using Palette::Tint;
    // Tested before the severity, so a monitor alert looks the same whatever severity it carries.
    if (alert.kind == MonitorAlert::Kind::monitor)
        return {QStringLiteral("bolt.horizontal.circle"), Tint::secondary()};
    switch (alert.severity()) {
    case Severity::info:
        return {QStringLiteral("info.circle"), Tint::secondary()};
    case Severity::low:
        return {QStringLiteral("exclamationmark.circle"), Tint::of(Named::blue)};
    case Severity::medium:
        return {QStringLiteral("exclamationmark.triangle"), Tint::amber()};
    case Severity::high:
        return {QStringLiteral("exclamationmark.triangle.fill"), Tint::of(Named::orange)};
    case Severity::critical:
        break;
    }
    return {QStringLiteral("flame.fill"), Tint::of(Named::red)};
}

QString rowTime(TimePoint time, bool compact)
{
    return compact ? DisplayFormat::shortenedTime(time) : DisplayFormat::abbreviatedDayTime(time);
}

} // namespace MonitorText

// ---- SymbolView ----

SymbolView::SymbolView(QString symbol, int size, Palette::Tint tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_tint(tint)
{
    setFixedSize(size, size);
}

void SymbolView::setSymbol(QString symbol, Palette::Tint tint)
{
    // Callers may pass the same values again at no cost: no repaint is asked for. A running pulse
    // goes on through a change of symbol.
    if (symbol == m_symbol && tint == m_tint)
        return;
    m_symbol = std::move(symbol);
    m_tint = tint;
    update();
}

void SymbolView::setPulsing(bool on)
{
    // Also guards the stop below: getting past here with `on` false means the pulse is running, so
    // m_pulse is not null.
    if (on == isPulsing())
        return;
    if (!on) {
        m_pulse->stop();
        // Stopping leaves the opacity at whatever the last step set, as low as 0.35, so full
        // opacity is put back by hand.
        m_opacity = 1.0;
        update();
        return;
    }
    // Made on the first pulse and reused after that; as a child of the view it is deleted with it.
    if (!m_pulse) {
        m_pulse = new QVariantAnimation(this);
        m_pulse->setStartValue(1.0);
        // One loop fades from 1.0 to 0.35 at 800 ms and back to 1.0 at 1600 ms. Start and end are
        // equal, so the endless loop has no jump where it begins again.
        m_pulse->setKeyValueAt(0.5, 0.35);
        m_pulse->setEndValue(1.0);
        m_pulse->setDuration(1600);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            update();
        });
    }
    m_pulse->start();
}

bool SymbolView::isPulsing() const
{
    // A view that has not pulsed yet has no animation.
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // The tint becomes a colour here, from the palette of the moment, so a palette change needs no
    // more than a repaint.
    paintSymbol(painter, QRectF(rect()), m_symbol.toStdString(), m_tint.resolve(palette()));
}

// ---- MonitorStatusLine ----

namespace {

// A filled circle 7 across in a tint, centred in its square.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }
    void setTint(Palette::Tint tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint.resolve(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Palette::Tint m_tint = Palette::Tint::secondary();
};

} // namespace

// Keeps a reference to `live`, which must outlive the widget as refresh() reads it. The signals
// report later changes only, so the closing refresh() supplies the first text and tint; it needs
// the dot and the label already set up.
MonitorStatusLine::MonitorStatusLine(LiveMonitor& live, QWidget* parent)
    : QWidget(parent)
    , m_live(live)
    , m_dot(new StatusDot(this))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("monitorStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_dot->setObjectName(QStringLiteral("monitorStatus.dot"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label->setObjectName(QStringLiteral("monitorStatus.text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Typography::font(Style::caption, font()));
    // At most two lines, broken here (showText) rather than by the label, so
    // a long failure message is cut at a line's end, never through a line.
    // The label takes the width the row gives it, not its text's.
    m_label->setWordWrap(false);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the Ignored policy the layout takes no least width from the label's own hint; this
    // keeps the label from being squeezed to nothing.
    m_label->setMinimumWidth(40);
    Palette::useSecondaryText(m_label);
    row->addWidget(m_label, 1, Qt::AlignVCenter);

    connect(&m_live, &LiveMonitor::stateChanged, this, &MonitorStatusLine::refresh);
    connect(&m_live, &LiveMonitor::startedAtChanged, this, &MonitorStatusLine::refresh);
    connect(&m_live, &LiveMonitor::countersChanged, this, &MonitorStatusLine::refresh);
    refresh();
}

QString MonitorStatusLine::text() const
{
    // The full text, not the two-line cut that the label shows.
    return m_text;
}

// Lets a text layout find where the first line ends, then elides all that remains into the second.
// If "Monitoring could not start" breaks after "could ", the head is "Monitoring could" and the
// rest "not start".
QString MonitorStatusLine::twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    // A label not laid out yet may have no width; its text is returned whole. Past this test the
    // text is not empty, so createLine() below has something to lay out.
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // The line's length is known only after its width is set.
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength()).trimmed();
    const QString rest = text.mid(first.textLength()).trimmed();
    // What ran over the width was only trailing space.
    if (rest.isEmpty())
        return head;
    return head + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

void MonitorStatusLine::showText()
{
    // Cuts from m_text rather than from what the label holds, so words lost at a narrow width
    // return when the row widens.
    m_label->setText(twoLines(m_text, m_label->font(), m_label->contentsRect().width()));
}

void MonitorStatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The label has its new width only once the row has been laid out.
    QMetaObject::invokeMethod(this, &MonitorStatusLine::showText, Qt::QueuedConnection);
}

void MonitorStatusLine::refresh()
{
    // One copy of the state serves both text and tint, so the two agree.
    const LiveMonitor::State state = m_live.state();
    m_text = MonitorText::statusText(state, m_live.startedAt(), m_live.totalReceived());
    showText();
    // The cast holds because the constructor makes m_dot a StatusDot, a type known only within
    // this source.
    static_cast<StatusDot*>(m_dot)->setTint(MonitorText::statusTint(state.kind));
}

void MonitorStatusLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The label's font was set explicitly from the widget's, so it is derived again here; the
        // line break depends on its metrics and must follow.
        m_label->setFont(Typography::font(Style::caption, font()));
        showText();
    }
}

// ---- AlertRow ----

namespace {

constexpr int kGlyphWidth = 16;
// Stands between glyph and text, between rule and time, and between time and dot.
constexpr int kAlertRowGap = 8;
constexpr int kDot = 6;

QFont alertRuleFont(const QFont& base, bool acknowledged)
{
    return FindingRowFonts::rule(base, acknowledged ? QFont::Normal : QFont::DemiBold);
}

// `text` in at most `lines` lines of `width`, the cut in the middle of the
// last line: the first lines break at the width, the last takes the rest.
QStringList summaryLines(const QString& text, const QFontMetrics& metrics, int width, int lines)
{
    QStringList out;
    // One line of at most ItemText::kLineCharacters: each width below is measured.
    QString rest = ItemText::line(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // With `lines` 1 the loop is skipped and the whole text is elided in the middle; with 2 it
    // takes off at most one head.
    while (static_cast<int>(out.size()) < lines - 1 && metrics.horizontalAdvance(rest) > width) {
        // The longest head that fits, broken after a space when there is one.
        int fits = 0;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        const int space = static_cast<int>(rest.left(fits).lastIndexOf(QLatin1Char(' ')));
        // If 12 characters of "curl wrote /tmp/a" fit, the last space is at 10, the cut at 11, and
        // "/tmp/a" goes on to the next line. Without a usable space the cut falls inside the word.
        // At least one character is taken even when none fits, so a head is not empty.
        const int cut = space > 0 ? space + 1 : std::max(fits, 1);
        out.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    out.append(metrics.elidedText(rest, Qt::ElideMiddle, width));
    return out;
}

} // namespace

// The base is built before m_alert and m_compact, so the paint function captures `this` and reads
// them only when called, and rowHeight gets all it needs as arguments.
AlertRow::AlertRow(MonitorAlert alert, bool compact, std::function<void()> action, QWidget* parent)
    : RowButton(
        rowHeight(compact, parent ? parent->font() : QFont()),
        [this](QPainter& painter, const QRect& rect, const QPalette& palette) {
            paint(painter, rect, palette, font(), m_alert, m_compact);
        },
        std::move(action), parent)
    , m_alert(std::move(alert))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("alertRow"));
    // The rule is painted rather than held in a label, so assistive tools get it from here.
    setAccessibleName(ItemText::line(m_alert.rule));
}

int AlertRow::rowHeight(bool compact, const QFont& base)
{
    // Measured in the unacknowledged weight whatever the alert's state, so acknowledging does not
    // change the height. With a rule 16 high and summary lines of 14, a compact row is 31 plus
    // twice kPadV, a full one 45 plus the same.
    const int rule = QFontMetrics(alertRuleFont(base, false)).height();
    const int summary = QFontMetrics(FindingRowFonts::summary(base)).lineSpacing() * (compact ? 1 : 2);
    return kPadV + rule + 1 + summary + kPadV;
}

// Space is given out from the right: first the dot, then the time, and the rule gets what is left.
// With 300 pixels inside the padding and a time 50 wide, an unacknowledged alert leaves 262 for
// the summary and 204 for the rule; an acknowledged one leaves 276 and 218.
void AlertRow::paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QFont& base,
    const MonitorAlert& alert, bool compact)
{
    const QRect inner = rect.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const QFont rule = alertRuleFont(base, alert.acknowledged);
    const QFontMetrics ruleMetrics(rule);
    const int lineHeight = ruleMetrics.height();

    const MonitorText::AlertGlyph glyph = MonitorText::alertGlyph(alert);
    paintSymbol(painter, QRectF(inner.left(), inner.top(), kGlyphWidth, lineHeight),
        glyph.symbol.toStdString(), glyph.tint.resolve(palette));

    // QRect::right() is the last pixel inside, so one more gives the edge that widths are
    // subtracted from.
    int right = inner.right() + 1;
    if (!alert.acknowledged) {
        // Keeps the dot's brush and antialiasing from carrying over to the text drawn after it.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent(palette));
        painter.drawEllipse(QRectF(right - kDot, inner.top() + 5, kDot, kDot));
        painter.restore();
        right -= kDot + kAlertRowGap;
    }
    const int left = inner.left() + kGlyphWidth + kAlertRowGap;
    const int width = std::max(0, right - left);

    const QFont time = FindingRowFonts::time(base);
    const QFontMetrics timeMetrics(time);
    const QString when = MonitorText::rowTime(alert.raisedAt, compact);
    const int timeWidth = timeMetrics.horizontalAdvance(when);
    painter.setFont(time);
    painter.setPen(Palette::tertiaryText(palette));
    const QRect timeRect(right - timeWidth, inner.top(), timeWidth, lineHeight);
    painter.drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter, when);

    painter.setFont(rule);
    painter.setPen(Palette::text(palette));
    const int ruleWidth = std::max(0, width - timeWidth - kAlertRowGap);
    painter.drawText(QRect(left, inner.top(), ruleWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        ruleMetrics.elidedText(ItemText::line(alert.rule), Qt::ElideRight, ruleWidth));

    const QFont summary = FindingRowFonts::summary(base);
    const QFontMetrics summaryMetrics(summary);
    painter.setFont(summary);
    painter.setPen(Palette::secondaryText(palette));
    // The one-pixel gap is the 1 in rowHeight; change them together, or the last summary line no
    // longer fits the row.
    int y = inner.top() + lineHeight + 1;
    for (const QString& line :
        summaryLines(ItemText::line(alert.summary), summaryMetrics, width, compact ? 1 : 2)) {
        painter.drawText(
            QRect(left, y, width, summaryMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += summaryMetrics.lineSpacing();
    }
}
