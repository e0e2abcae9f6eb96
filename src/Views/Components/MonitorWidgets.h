#pragma once

#include "Alerts/MonitorAlert.h"
#include "Components/RowButton.h"
#include "Live/LiveMonitor.h"
#include "Style/Palette.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

class QLabel;
class QVariantAnimation;

// The texts and symbols of background monitoring, shared by the tray icon,
// its panel and the background-monitor screen. Pure: they read only their
// arguments and the default locale.
namespace MonitorText {

// The tray icon's symbol: new alerts win over every state.
QString menuBarSymbol(int unacknowledged, LiveMonitor::State::Kind state);

// "Not monitoring", the start prompt, "Monitoring[ since <time>] · <n> events",
// or a failure's message unchanged.
QString statusText(
    const LiveMonitor::State& state, const std::optional<QDateTime>& startedAt, std::int64_t totalReceived);
Palette::Tint statusTint(LiveMonitor::State::Kind state);

// "Alerts: Critical", or "Alerts: High+" for every lower minimum.
QString thresholdText(Severity minimum);

// "12 event types · 3.3 events/s · 4 findings in the rolling buffer".
QString runningLine(std::int64_t eventTypes, double ratePerSecond, std::int64_t findings);

// The status card's explanation, ending in the buffer limit.
QString monitorExplanation(int bufferLimit);

// "12 total · 3 new".
QString countText(std::int64_t total, std::int64_t unacknowledged);

// The severity's title from the stored raw value; out of range reads "High".
QString severityTitle(std::int64_t severityRaw);

// One "Severity · rule · summary" line per listed alert whose id is in `ids`,
// in the list's order, joined by "\n"; empty when none matches.
QString copySummaryText(std::span<const MonitorAlert> alerts, const std::unordered_set<Uuid>& ids);

// "Evidence (1 event)", "Evidence (3 events)".
QString evidenceHeading(std::size_t lines);
// The evidence lines joined by a blank line.
QString evidenceCopyText(const std::vector<std::string>& lines);

// The alerts the tray panel lists: the first six, newest first.
inline constexpr std::size_t kPanelAlerts = 6;
std::span<const MonitorAlert> panelAlerts(std::span<const MonitorAlert> alerts);

// The symbol and colour of one alert: by severity for a finding, the monitor
// symbol in the secondary colour for an event of the monitor.
struct AlertGlyph {
    QString symbol;
    Palette::Tint tint;
};
AlertGlyph alertGlyph(const MonitorAlert& alert);

// When an alert was raised, as its row shows it: the time of day (compact),
// or month, day and time.
QString rowTime(TimePoint time, bool compact);

} // namespace MonitorText

// One symbol in a tint, painted at `size` in a square, resolved against the
// palette at paint time (a switch to dark repaints it right).
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(QString symbol, int size, Palette::Tint tint, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    Palette::Tint tint() const { return m_tint; }
    void setSymbol(QString symbol, Palette::Tint tint);
    // A slow fade out and back, over and over, while on.
    void setPulsing(bool on);
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Palette::Tint m_tint;
    QVariantAnimation* m_pulse = nullptr;
    double m_opacity = 1.0;
};

// A coloured dot and the monitor's status text (caption, secondary, at most
// two lines), following the live monitor. GUI thread.
class MonitorStatusLine : public QWidget {
    Q_OBJECT

public:
    explicit MonitorStatusLine(LiveMonitor& live, QWidget* parent = nullptr);

    QString text() const;

    // The text cut to at most two whole lines of `width` in `font`, each
    // line laid out in full; the second ends in "…" when text was left out.
    static QString twoLines(const QString& text, const QFont& font, int width);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showText();

    LiveMonitor& m_live;
    QWidget* m_dot;
    QLabel* m_label;
    QString m_text;
};

// One alert as a clickable row: its symbol, the rule (semibold while new)
// with the time it was raised, the summary (one line compact, two otherwise,
// cut in the middle), and a dot while it is new. Painted, no child widgets.
class AlertRow : public RowButton {
    Q_OBJECT

public:
    AlertRow(MonitorAlert alert, bool compact, std::function<void()> action, QWidget* parent = nullptr);

    const MonitorAlert& alert() const { return m_alert; }
    bool compact() const { return m_compact; }

    // Padding of the row's content: 4 above and below, 6 at the sides.
    static constexpr int kPadV = 4;
    static constexpr int kPadH = 6;
    static int rowHeight(bool compact, const QFont& base);
    static void paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QFont& base,
        const MonitorAlert& alert, bool compact);

private:
    MonitorAlert m_alert;
    bool m_compact;
};
