/*
 * Puts the monitor's state into words and a symbol, and paints the list of live findings. The
 * placeholder's wording comes from a function that touches no widget; setState compares its result
 * with what is on show and does nothing when they are equal. The pulse timer depends on both the
 * state and visibility, so a change of either goes through updateAnimation. The list copies each
 * finding into item roles, the delegate paints from those roles, and a click reads the stored
 * event id back and signals it.
 */
#include "Screens/Live/LiveParts.h"

#include "Components/Badges.h"
#include "Components/FindingRowFonts.h"
#include "Components/ItemBackground.h"
#include "Items/ItemText.h"
#include "Style/DisplayFormat.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSymbolSide = 64;
// At 120 ms a step, twelve steps make one full pulse last 1.44 seconds.
constexpr int kPulseSteps = 12;

const QString kIntro = QStringLiteral(
    "Runs Apple's eslogger as root with your choice of event types and streams its output here.\n"
    "Requires an administrator password and Full Disk Access for Quessabrin. Nothing is installed,\n"
    "and eslogger stops as soon as you stop capturing or quit.");

} // namespace

// Builds up to two sentences, memory losses first. With 2 events lost and no objects or bytes, the
// memory sentence stands alone; with none lost and 3 objects unread, the second does; with both, a
// space joins them.
QString liveUnreadableText(LiveReader::Unreadable unreadable)
{
    if (!unreadable.any())
        return {};
    // Events lost to memory are no fault of the stream, and are named apart.
    QString memory;
    if (unreadable.outOfMemory == 1)
        memory = QStringLiteral("Not enough memory to read 1 event of the stream.");
    else if (unreadable.outOfMemory > 1)
        memory = QStringLiteral("Not enough memory to read %1 events of the stream.")
                     .arg(DisplayFormat::integer(unreadable.outOfMemory));
    if (unreadable.objects == 0 && unreadable.bytes == 0)
        return memory;
    QString text = DisplayFormat::fileBytes(unreadable.bytes)
        + QStringLiteral(" of the stream could not be read as eslogger JSON");
    if (unreadable.objects == 1)
        text += QStringLiteral(" (1 object without an event)");
    else if (unreadable.objects > 1)
        text += QStringLiteral(" (%1 objects without an event)")
                    .arg(DisplayFormat::integer(unreadable.objects));
    text += QLatin1Char('.');
    return memory.isEmpty() ? text : memory + QLatin1Char(' ') + text;
}

// Does not look at the buffer: a running capture with anything unreadable gets the failure texts
// here, and the screen decides whether the placeholder is on show at all.
LivePlaceholderTexts LivePlaceholderTexts::forState(
    const LiveMonitor::State& state, LiveReader::Unreadable unreadable)
{
    using Kind = LiveMonitor::State::Kind;
    LivePlaceholderTexts texts;
    if (state.kind == Kind::running && unreadable.any()) {
        // With 3 events lost to memory but 0 objects and 0 bytes unread, the stream itself is not
        // blamed.
        texts.title = unreadable.objects == 0 && unreadable.bytes == 0
            ? QStringLiteral("Not enough memory to read the stream")
            : QStringLiteral("The stream is not eslogger JSON");
        texts.message = liveUnreadableText(unreadable);
        texts.failed = true;
        return texts;
    }
    switch (state.kind) {
    case Kind::failed:
        texts.title = QStringLiteral("Capture failed");
        // It may quote eslogger's complaint or a folder's name.
        texts.message = ItemText::visible(state.message);
        texts.failed = true;
        texts.accessButtons = state.message.contains(QStringLiteral("Full Disk Access"), Qt::CaseSensitive);
        break;
    case Kind::running:
        texts.title = QStringLiteral("Listening to Endpoint Security\u2026");
        texts.message = QStringLiteral("Events appear here as eslogger emits them.");
        texts.animated = true;
        break;
    case Kind::idle:
    case Kind::starting:
        // Idle and starting share these texts, so going from one to the other makes setState
        // return early and the placeholder stays as it is.
        texts.title = QStringLiteral("Live Endpoint Security stream");
        texts.message = kIntro;
        break;
    }
    return texts;
}

LivePlaceholder::LivePlaceholder(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_failure(new QLabel(this))
    , m_buttons(new QWidget(this))
    , m_settings(new QPushButton(QStringLiteral("Open Full Disk Access Settings"), m_buttons))
    , m_setup(new QPushButton(QStringLiteral("ES Setup"), m_buttons))
{
    setObjectName(QStringLiteral("live.placeholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(18);
    layout->addStretch(1);
    m_symbol->setObjectName(QStringLiteral("live.placeholder.symbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title->setObjectName(QStringLiteral("live.placeholder.title"));
    m_title->setFont(Typography::weighted(Typography::font(Typography::Style::title3), QFont::DemiBold));
    m_message->setObjectName(QStringLiteral("live.placeholder.message"));
    Palette::useSecondaryText(m_message);
    for (QLabel* label : {m_title, m_message}) {
        // Plain text keeps anything that looks like markup in a message shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        texts->addWidget(label, 0, Qt::AlignHCenter);
    }
    // A failure's message, in red, wraps within 560: centred between
    // stretches, so the row gives it the height its width needs.
    m_failure->setObjectName(QStringLiteral("live.placeholder.failure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setMaximumWidth(560);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* failureRow = new QHBoxLayout;
    failureRow->addStretch(1);
    // The factors 1, 4 and 1 give the label about 400 of a 600 wide row; in wider rows its maximum
    // of 560 takes over.
    failureRow->addWidget(m_failure, 4);
    failureRow->addStretch(1);
    texts->addLayout(failureRow);
    layout->addLayout(texts);

    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_settings->setObjectName(QStringLiteral("live.placeholder.settings"));
    m_setup->setObjectName(QStringLiteral("live.placeholder.setup"));
    row->addWidget(m_settings);
    row->addWidget(m_setup);
    layout->addWidget(m_buttons, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_settings, &QPushButton::clicked, this, &LivePlaceholder::openSettingsClicked);
    connect(m_setup, &QPushButton::clicked, this, &LivePlaceholder::openSetupClicked);

    m_pulse.setInterval(120);
    connect(&m_pulse, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kPulseSteps;
        paintSymbol();
    });
    setState(LiveMonitor::State::idle());
}

void LivePlaceholder::setState(const LiveMonitor::State& state, LiveReader::Unreadable unreadable)
{
    // Asked again with every batch: the same texts keep the pulse going.
    LivePlaceholderTexts texts = LivePlaceholderTexts::forState(state, unreadable);
    // The title test makes sure the labels have been filled once before equal texts may skip the
    // work, which would also restart the pulse at step 0.
    if (texts == m_texts && !m_title->text().isEmpty())
        return;
    m_texts = std::move(texts);
    m_title->setText(m_texts.title);
    // The intro's three lines are set as written; a failure's message wraps.
    m_message->setText(m_texts.failed ? QString() : m_texts.message);
    // One of the two labels shows at a time and the other is emptied, so message() reads the kept
    // texts and not a label.
    m_message->setVisible(!m_texts.failed);
    m_failure->setText(m_texts.failed ? m_texts.message : QString());
    m_failure->setVisible(m_texts.failed);
    Palette::setTextColor(m_failure, Palette::named(Palette::Named::red, palette()));
    m_buttons->setVisible(m_texts.accessButtons);
    m_step = 0;
    updateAnimation();
    paintSymbol();
}

QString LivePlaceholder::title() const
{
    return m_title->text();
}

QString LivePlaceholder::message() const
{
    return m_texts.message;
}

// Qt has already updated isVisible() when show and hide events arrive, so both handlers can leave
// the decision to updateAnimation. Switching the stack's page is enough to stop the timer.
void LivePlaceholder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void LivePlaceholder::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void LivePlaceholder::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The red and the symbol's pixmap were resolved from the former palette and do not follow a
    // new one by themselves.
    if (event->type() == QEvent::PaletteChange) {
        Palette::setTextColor(m_failure, Palette::named(Palette::Named::red, palette()));
        paintSymbol();
    }
}

// Leaves m_step alone, so a placeholder hidden in mid-pulse goes on from the same step when shown
// again; setState is what resets it.
void LivePlaceholder::updateAnimation()
{
    if (m_texts.animated && isVisible())
        m_pulse.start();
    else
        m_pulse.stop();
}

void LivePlaceholder::paintSymbol()
{
    const bool running = m_texts.animated;
    QColor color = running ? Palette::named(Palette::Named::red, palette()) : Palette::secondary(palette());
    if (running) {
        // A slow pulse between full and faint colour.
        const double phase = static_cast<double>(m_step) / kPulseSteps;
        // Opacity falls and rises in a straight line: step 0 gives 1.0, step 3 gives 0.725, step 6
        // gives 0.45, step 9 gives 0.725 again.
        color.setAlphaF(0.45 + 0.55 * (phase < 0.5 ? 1.0 - 2 * phase : 2 * phase - 1.0));
    }
    const QString name = running ? QStringLiteral("dot.radiowaves.left.and.right")
                                 : QStringLiteral("waveform.badge.magnifyingglass");
    m_symbol->setPixmap(Symbols::pixmap(name, kSymbolSide, color, devicePixelRatioF()));
}

// ---- Live findings ----

namespace {

// Both paddings shape the painted row, and the vertical one also enters sizeHint, so the two
// methods must agree on it.
constexpr int kFindingPaddingH = 12;
constexpr int kFindingPaddingV = 6;

QFont findingRuleFont(const QFont& base)
{
    return FindingRowFonts::rule(base, QFont::Medium);
}

} // namespace

void LiveFindingDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    drawItemBackground(painter, background);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : Palette::secondary(option.palette);
    const QColor tertiary = selected ? text : Palette::tertiary(option.palette);
    const QRect rect
        = option.rect.adjusted(kFindingPaddingH, kFindingPaddingV, -kFindingPaddingH, -kFindingPaddingV);

    const QFontMetrics ruleMetrics(findingRuleFont(option.font));
    const int lineHeight = std::max(ruleMetrics.height(), 18);
    const QRect first(rect.left(), rect.top(), rect.width(), lineHeight);
    const BadgeStyle badge
        = BadgeStyle::severity(static_cast<Severity>(index.data(SeverityRole).toInt()), true);
    const QSize badgeSize = badge.sizeHint(option.font);
    badge.paint(*painter, QRect(first.left(), first.top(), badgeSize.width(), first.height()), option.palette,
        option.font, selected ? std::optional<QColor>(text) : std::nullopt);

    // The time is measured before the rule is placed, because the rule gets the width left over.
    const QString time = index.data(TimeRole).toString();
    const QFontMetrics timeMetrics(FindingRowFonts::time(option.font));
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    painter->setFont(FindingRowFonts::time(option.font));
    painter->setPen(tertiary);
    painter->drawText(QRect(first.right() - timeWidth, first.top(), timeWidth + 1, first.height()),
        Qt::AlignRight | Qt::AlignVCenter, time);

    const int ruleLeft = first.left() + badgeSize.width() + 6;
    // For a row 240 wide, first spans 12 to 227; a badge 40 wide and a time 50 wide put ruleLeft
    // at 58 and leave 227 - 50 - 8 - 58 = 111. A very narrow row gives 0 instead of a negative
    // width.
    const QRect ruleRect(
        ruleLeft, first.top(), std::max(0, first.right() - timeWidth - 8 - ruleLeft), first.height());
    painter->setFont(findingRuleFont(option.font));
    painter->setPen(text);
    painter->drawText(ruleRect, Qt::AlignLeading | Qt::AlignVCenter,
        ElidedText::elided(
            ruleMetrics, index.data(Qt::DisplayRole).toString(), Qt::ElideRight, ruleRect.width()));

    // The summary: at most two lines, the second elided.
    const QFont summary = FindingRowFonts::summary(option.font);
    const QFontMetrics summaryMetrics(summary);
    painter->setFont(summary);
    painter->setPen(secondary);
    // One line of at most ItemText::kLineCharacters: the layout shapes all of it.
    const QString words = ItemText::line(index.data(SummaryRole).toString());
    QTextLayout layout(words, summary);
    layout.beginLayout();
    // QRect::bottom() is the last row of pixels inside, hence the 1; the 3 is the gap that
    // sizeHint also counts.
    int y = first.bottom() + 1 + 3;
    for (int line = 0; line < 2; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(rect.width());
        QString piece = words.mid(textLine.textStart(), textLine.textLength());
        // True when the second line leaves words over. If 120 characters break at 50 and 95,
        // everything from 50 on is elided to the width, so the ellipsis falls at the end of line
        // two.
        const bool last = line == 1 && textLine.textStart() + textLine.textLength() < words.size();
        if (last)
            piece = ElidedText::elided(
                summaryMetrics, words.mid(textLine.textStart()), Qt::ElideRight, rect.width());
        // Trimming drops the space at which the layout broke the line.
        painter->drawText(QRect(rect.left(), y, rect.width(), summaryMetrics.height()),
            Qt::AlignLeading | Qt::AlignVCenter, piece.trimmed());
        y += summaryMetrics.height();
    }
    layout.endLayout();
    painter->restore();
}

// Room for two summary lines is kept even when the text fills one, which makes every row equally
// high. With a rule height of 16 and a summary height of 14 that is 12 + 18 + 3 + 28 = 61.
QSize LiveFindingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int first = std::max(QFontMetrics(findingRuleFont(option.font)).height(), 18);
    const int summary = QFontMetrics(FindingRowFonts::summary(option.font)).height() * 2;
    return {240, kFindingPaddingV * 2 + first + 3 + summary};
}

LiveFindingsList::LiveFindingsList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("live.findings.list"));
    setItemDelegate(new LiveFindingDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    // Where the platform activates items on a single click, one click can raise both signals, so
    // the receiver has to accept the same id twice.
    connect(this, &QListWidget::itemClicked, this, &LiveFindingsList::request);
    connect(this, &QListWidget::itemActivated, this, &LiveFindingsList::request);
}

// Rebuilds all rows from scratch. The scroll position and the current finding's id are read first,
// since clear() loses both; a null pointer leaves the list empty.
void LiveFindingsList::setFindings(const FindingsPtr& findings)
{
    const int scroll = verticalScrollBar()->value();
    const QString current = currentItem() ? currentItem()->data(Qt::UserRole).toString() : QString();
    clear();
    if (!findings)
        return;
    for (auto it = findings->rbegin(); it != findings->rend(); ++it) {
        const Finding& finding = *it;
        auto* item = new QListWidgetItem(ItemText::line(finding.rule), this);
        item->setData(Qt::UserRole, QString::fromStdString(finding.id.text()));
        item->setData(LiveFindingDelegate::SeverityRole, raw(finding.severity));
        item->setData(LiveFindingDelegate::TimeRole, DisplayFormat::standardTime(finding.time));
        item->setData(LiveFindingDelegate::SummaryRole, ItemText::line(finding.summary));
        // A finding without events leaves this role unset, and request() takes the invalid variant
        // to mean no event.
        if (!finding.eventIDs.empty())
            item->setData(
                LiveFindingDelegate::EventIDRole, QVariant::fromValue<qint64>(raw(finding.eventIDs.back())));
        item->setToolTip(QString());
        // Making an item current raises neither a click nor an activation, so refilling the list
        // requests no event.
        if (!current.isEmpty() && item->data(Qt::UserRole).toString() == current)
            setCurrentItem(item);
    }
    // Comes after setCurrentItem, which may itself scroll to bring the current row into view.
    verticalScrollBar()->setValue(scroll);
}

void LiveFindingsList::request(QListWidgetItem* item)
{
    if (!item)
        return;
    // A finding with events 5 and 9 stored 9, so 9 is emitted. Without a stored id the signal
    // carries nullopt, which clears the screen's selection.
    const QVariant id = item->data(LiveFindingDelegate::EventIDRole);
    emit eventRequested(id.isValid() ? std::optional(EventID{id.toLongLong()}) : std::nullopt);
}
