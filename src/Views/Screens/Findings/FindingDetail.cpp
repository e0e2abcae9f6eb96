/*
 * Lays out one finding as a scrolling page: severity, rule, summary, explanation, facts and a
 * short list of evidence. The page is built once, in the constructor, from the pane's own copy of
 * the finding, and the store is asked only to turn evidence ids into events. The rows copy what
 * they need into labels and keep no pointer to an event. Nothing here listens to the store, so a
 * page shows the events as they were when it was built, and newer ones need a new pane. showEvents
 * hands control back to the store.
 */
#include "Screens/Findings/FindingDetail.h"

#include "Components/Badges.h"
#include "Components/CodeBox.h"
#include "Components/KeyValueRow.h"
#include "Components/ProminentButton.h"
#include "Components/ScreenParts.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"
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

FindingDetail::FindingDetail(EventStore& store, Finding finding, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_finding(std::move(finding))
{
    setObjectName(QStringLiteral("finding.detail"));
    // The page takes the viewport's width. Together with the ignored width hint set in build, this
    // is why no horizontal scroll bar is needed.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    build();
}

void FindingDetail::build()
{
    auto* page = new QWidget(this);
    // The pane's width is the inspector's: an unbreakable value (a hash, a
    // long path) is cut in its row rather than widening the page past the view.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An explicit minimum takes the place of the one the layout would work out from its rows;
    // without it the widest row could still push the page past the view.
    page->setMinimumWidth(1);
    page->setObjectName(QStringLiteral("finding.page"));
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* badge = new SeverityBadge(m_finding.severity, false, page);
    badge->setObjectName(QStringLiteral("finding.severity"));
    stack->addWidget(badge, 0, Qt::AlignLeft);

    QLabel* rule = ScreenParts::plainLabel(DisplayFormat::fromUtf8(m_finding.rule), Style::title2, page);
    rule->setFont(Typography::weighted(rule->font(), QFont::DemiBold));
    rule->setObjectName(QStringLiteral("finding.rule"));
    ScreenParts::makeSelectable(rule);
    stack->addWidget(rule);

    auto* summary = new CodeBox(DisplayFormat::fromUtf8(m_finding.summary),
        Typography::monospaced(Style::callout, page->font()), CodeBox::kAllLines, page);
    summary->setObjectName(QStringLiteral("finding.summary"));
    summary->setMenu([this](QMenu& menu) {
        menu.addAction(QStringLiteral("Copy Summary"), this, &FindingDetail::copySummary);
    });
    stack->addWidget(summary);

    QLabel* explanation
        = ScreenParts::plainLabel(DisplayFormat::fromUtf8(m_finding.explanation), Style::body, page);
    explanation->setObjectName(QStringLiteral("finding.explanation"));
    ScreenParts::makeSelectable(explanation);
    Palette::useSecondaryText(explanation);
    stack->addWidget(explanation);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(new KeyValueRow(
        QStringLiteral("When"), DisplayFormat::abbreviatedDateStandardTime(m_finding.time), false, page));
    facts->addWidget(
        new KeyValueRow(QStringLiteral("User"), DisplayFormat::fromUtf8(m_finding.user), false, page));
    facts->addWidget(
        new KeyValueRow(QStringLiteral("Process"), DisplayFormat::fromUtf8(m_finding.process), false, page));
    facts->addWidget(
        new KeyValueRow(QStringLiteral("Tactic"), DisplayFormat::fromUtf8(m_finding.category), false, page));
    // The technique is the one optional fact: without it no row is added and the list closes up.
    if (m_finding.technique)
        facts->addWidget(ScreenParts::techniqueRow(*m_finding.technique, QStringLiteral("finding."), page));
    // Counts the finding's ids, not the rows below. With 30 ids it says "30 event(s)" while at
    // most 12 rows follow.
    facts->addWidget(new KeyValueRow(QStringLiteral("Evidence"),
        QString::number(m_finding.eventIDs.size()) + QStringLiteral(" event(s)"), false, page));
    stack->addLayout(facts);

    auto* show = new ProminentButton(QStringLiteral("Show Events"), u"arrow.right.circle", page);
    show->setObjectName(QStringLiteral("finding.showEvents"));
    show->setDefault(true);
    connect(show, &QPushButton::clicked, this, &FindingDetail::showEvents);
    stack->addWidget(show, 0, Qt::AlignLeft);

    if (!m_finding.eventIDs.empty()) {
        QLabel* heading = ScreenParts::plainLabel(QStringLiteral("Evidence"), Style::headline, page);
        heading->setFont(Typography::weighted(heading->font(), QFont::DemiBold));
        heading->setObjectName(QStringLiteral("finding.evidenceHeading"));
        stack->addWidget(heading);
        // The limit applies to ids, not to rows shown. With 30 ids the first 12 are tried; if 3 of
        // those do not resolve, 9 rows appear and the thirteenth id is not used to fill up.
        const std::size_t shown = std::min(m_finding.eventIDs.size(), kEvidenceRows);
        for (std::size_t i = 0; i < shown; ++i) {
            // An id of a capture closed since is skipped without a gap.
            if (const ESEvent* event = m_store.event(m_finding.eventIDs[i]))
                stack->addWidget(evidenceRow(*event, page));
        }
    }
    // Takes the spare height of a tall pane, so the contents stay together at the top.
    stack->addStretch(1);
    // Last, because QScrollArea expects the widget's layout to be in place when it is set. The
    // scroll area owns the page from here on.
    setWidget(page);
}

// Builds one row with the category's icon beside a title, the detail and the time. The event is
// read during this call only, so the row may outlive it.
QWidget* FindingDetail::evidenceRow(const ESEvent& event, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("finding.evidence"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const Palette::CategoryStyle& category = Palette::categoryStyleOfType(event.type);
    auto* icon = new QLabel(row);
    icon->setFixedWidth(16);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The tint and the pixel ratio are resolved now and fixed in the pixmap; a later palette
    // change does not recolour a row that is already built.
    icon->setPixmap(Symbols::pixmap(
        DisplayFormat::fromUtf8(category.symbol), 14, category.tint.resolve(palette()), devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    const bool execTarget = event.type == "exec" && event.target;
    // For an exec with a target the pid is the target's. Any other event, or an exec without one,
    // uses the acting process, which must then be set. With actor bash and pid 412 the title ends
    // in "bash (412)".
    const std::int64_t pid = execTarget ? event.target->pid : event.process->pid;
    // Capture texts one line each, escaped and bounded: a label lays out all
    // of its text, and a 10 MB detail stalled the selection of its finding.
    QLabel* title = ScreenParts::plainLabel(ItemText::line(event.typeTitle()) + QStringLiteral(" \u00b7 ")
            + ItemText::line(event.actorName()) + QStringLiteral(" (") + QString::number(pid)
            + QStringLiteral(")"),
        Style::callout, row);
    title->setFont(Typography::weighted(title->font(), QFont::Medium));
    title->setObjectName(QStringLiteral("title"));
    ScreenParts::makeSelectable(title);
    lines->addWidget(title);
    QLabel* detail = ScreenParts::plainLabel(ItemText::line(event.detail), Style::caption, row);
    detail->setFont(Typography::monospaced(Style::caption, row->font()));
    detail->setObjectName(QStringLiteral("detail"));
    // The line helper bounds the text that is laid out, and this bounds the height, so one long
    // detail cannot push the other rows out of view.
    ScreenParts::limitLines(detail, 2);
    ScreenParts::makeSelectable(detail);
    Palette::useSecondaryText(detail);
    lines->addWidget(detail);
    QLabel* time = ScreenParts::plainLabel(DisplayFormat::standardTime(event.time), Style::caption2, row);
    time->setObjectName(QStringLiteral("time"));
    time->setWordWrap(false);
    Palette::useTertiaryText(time);
    lines->addWidget(time);
    layout->addLayout(lines, 1);
    return row;
}

// Takes the text from the finding rather than from the box, so the copy does not depend on how the
// box displays it.
void FindingDetail::copySummary() const
{
    ScreenParts::copyPlainText(DisplayFormat::fromUtf8(m_finding.summary));
}

void FindingDetail::showEvents()
{
    // Local copies, because the store call may destroy this pane, and m_finding with it, while the
    // store is still reading its arguments.
    const std::vector<EventID> ids = m_finding.eventIDs;
    const QString label = DisplayFormat::fromUtf8(m_finding.rule);
    m_store.showEvents(ids, label); // last: the screen may be replaced
}
