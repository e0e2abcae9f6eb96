/*
 * Lays out one stored alert as a scrolling column of labels, code boxes and key-value rows, filled
 * in the constructor from the copy in m_alert. build() works from top to bottom and calls
 * kindMarker() and evidenceHeading() for the two parts made of several widgets. The process, the
 * technique and the evidence are left out when the alert has none, instead of standing empty. The
 * copy actions read m_alert again, not the widgets, so text cut in a row does not affect what
 * reaches the clipboard.
 */
#include "Screens/Monitor/AlertDetail.h"

#include "Components/Badges.h"
#include "Components/CodeBox.h"
#include "Components/KeyValueRow.h"
#include "Components/MonitorWidgets.h"
#include "Components/ScreenParts.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using Typography::Style;

AlertDetail::AlertDetail(MonitorAlert alert, QWidget* parent)
    : QScrollArea(parent)
    , m_alert(std::move(alert))
{
    setObjectName(QStringLiteral("alert.detail"));
    // Lets the scroll area resize the page with the viewport; otherwise the page would keep its
    // own size and wrapped text would not follow the pane's width.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    build();
}

// Runs once, as the constructor's last step, because it needs m_alert set. Every widget hangs
// below page, so the scroll area deletes them all together.
void AlertDetail::build()
{
    auto* page = new QWidget(this);
    // As wide as the pane: a long unbroken value is cut in its row instead
    // of widening the page past the view.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An explicit minimum takes precedence over the one derived from the page's content, so a wide
    // row cannot hold the page open in a narrow pane.
    page->setMinimumWidth(1);
    page->setObjectName(QStringLiteral("alert.page"));
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    // The alignment keeps the marker at its own width instead of stretching it across the column.
    stack->addWidget(kindMarker(page), 0, Qt::AlignLeft);

    QLabel* rule = ScreenParts::plainLabel(DisplayFormat::fromUtf8(m_alert.rule), Style::title2, page);
    rule->setFont(Typography::weighted(rule->font(), QFont::DemiBold));
    rule->setObjectName(QStringLiteral("alert.rule"));
    ScreenParts::makeSelectable(rule);
    stack->addWidget(rule);

    auto* summary = new CodeBox(DisplayFormat::fromUtf8(m_alert.summary),
        Typography::monospaced(Style::callout, page->font()), CodeBox::kAllLines, page);
    summary->setObjectName(QStringLiteral("alert.summary"));
    // The callback may hold this: the box is a descendant of the pane and is deleted with it.
    summary->setMenu([this](QMenu& menu) {
        menu.addAction(QStringLiteral("Copy Summary"), this, &AlertDetail::copySummary);
    });
    stack->addWidget(summary);

    QLabel* explanation
        = ScreenParts::plainLabel(DisplayFormat::fromUtf8(m_alert.explanation), Style::body, page);
    explanation->setObjectName(QStringLiteral("alert.explanation"));
    ScreenParts::makeSelectable(explanation);
    Palette::useSecondaryText(explanation);
    stack->addWidget(explanation);

    // Has no parent until addLayout() below hands it to the stack, so the rows take page as their
    // parent explicitly.
    auto* facts = new QVBoxLayout;
    facts->setSpacing(4);
    // Adds one row for a text value. All these rows share one object name, so a lookup by it finds
    // three for an alert with a process (User, Process, Tactic) and two without.
    const auto fact = [&](const char* key, const std::string& value) {
        auto* row = new KeyValueRow(QString::fromUtf8(key), DisplayFormat::fromUtf8(value), false, page);
        row->setObjectName(QStringLiteral("alert.fact"));
        facts->addWidget(row);
    };
    facts->addWidget(new KeyValueRow(QStringLiteral("Event time"),
        DisplayFormat::abbreviatedDateStandardTime(m_alert.eventTime), false, page));
    facts->addWidget(new KeyValueRow(QStringLiteral("Alerted"),
        DisplayFormat::abbreviatedDateStandardTime(m_alert.raisedAt), false, page));
    fact("User", m_alert.user);
    if (m_alert.process)
        fact("Process", *m_alert.process);
    fact("Tactic", m_alert.category);
    if (m_alert.technique)
        facts->addWidget(ScreenParts::techniqueRow(*m_alert.technique, QStringLiteral("alert."), page));
    stack->addLayout(facts);

    if (!m_alert.evidence.empty()) {
        stack->addWidget(evidenceHeading(page));
        // 11 of the body's 13: the caption size.
        const QFont small = Typography::monospaced(Style::caption, page->font());
        for (const std::string& line : m_alert.evidence) {
            auto* box = new CodeBox(DisplayFormat::fromUtf8(line), small, CodeBox::kAllLines, page);
            box->setObjectName(QStringLiteral("alert.evidence"));
            // Each box offers the same action as the heading's button: it copies the whole
            // evidence, not just the line under the pointer.
            box->setMenu([this](QMenu& menu) {
                menu.addAction(QStringLiteral("Copy"), this, &AlertDetail::copyEvidence);
            });
            stack->addWidget(box);
        }
    }
    // Takes the spare height when the alert is shorter than the pane, so the parts stay packed at
    // the top.
    stack->addStretch(1);
    // Comes after the page has its layout: QScrollArea does not show a widget whose layout is
    // added later.
    setWidget(page);
}

// A finding gets its severity badge, any other kind a symbol beside a fixed text. Both forms carry
// the same object name, so a lookup need not know the kind.
QWidget* AlertDetail::kindMarker(QWidget* parent)
{
    if (m_alert.kind == MonitorAlert::Kind::finding) {
        auto* badge = new SeverityBadge(m_alert.severity(), false, parent);
        badge->setObjectName(QStringLiteral("alert.kind"));
        return badge;
    }
    auto* marker = new QWidget(parent);
    marker->setObjectName(QStringLiteral("alert.kind"));
    auto* row = new QHBoxLayout(marker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor color = Palette::secondaryText(parent->palette());
    auto* icon = new QLabel(marker);
    icon->setObjectName(QStringLiteral("alert.kind.symbol"));
    // The pixmap does not tell which symbol it was drawn from, so the name is kept as a property.
    icon->setProperty("symbol", QStringLiteral("bolt.horizontal.circle"));
    // The pixel ratio matches the pixmap to the display: 14 points at a ratio of 2 cover 28
    // pixels.
    icon->setPixmap(Symbols::pixmap(u"bolt.horizontal.circle", 14, color, devicePixelRatioF()));
    row->addWidget(icon);
    QLabel* text = ScreenParts::plainLabel(QStringLiteral("Monitor event"), Style::body, marker);
    text->setObjectName(QStringLiteral("alert.kind.text"));
    text->setWordWrap(false);
    Palette::useSecondaryText(text);
    row->addWidget(text);
    return marker;
}

// Called only when there is evidence, so the count in the title is at least 1. The stretch between
// title and button pushes the button to the trailing edge.
QWidget* AlertDetail::evidenceHeading(QWidget* parent)
{
    auto* heading = new QWidget(parent);
    heading->setObjectName(QStringLiteral("alert.evidenceHeading"));
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* title = ScreenParts::plainLabel(
        MonitorText::evidenceHeading(m_alert.evidence.size()), Style::headline, heading);
    title->setObjectName(QStringLiteral("alert.evidenceTitle"));
    title->setFont(Typography::weighted(title->font(), QFont::DemiBold));
    title->setWordWrap(false);
    ScreenParts::makeSelectable(title);
    row->addWidget(title);
    row->addStretch(1);
    QPushButton* copy = ScreenParts::linkButton(QStringLiteral("Copy"), Style::caption, heading);
    copy->setObjectName(QStringLiteral("alert.copyEvidence"));
    connect(copy, &QPushButton::clicked, this, &AlertDetail::copyEvidence);
    row->addWidget(copy);
    return heading;
}

void AlertDetail::copySummary() const
{
    ScreenParts::copyPlainText(DisplayFormat::fromUtf8(m_alert.summary));
}

void AlertDetail::copyEvidence() const
{
    ScreenParts::copyPlainText(MonitorText::evidenceCopyText(m_alert.evidence));
}
