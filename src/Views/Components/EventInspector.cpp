#include "Components/EventInspector.h"

#include "Components/Badges.h"
#include "Components/CodeBox.h"
#include "Components/EventContextMenu.h"
#include "Components/Expander.h"
#include "Components/InspectorText.h"
#include "Components/JSONTreeView.h"
#include "Components/KeyValueRow.h"
#include "Components/ProcessCard.h"
#include "Components/ScreenParts.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"
#include "Store/ProcessSelection.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kInspectorPadding = 16;
constexpr int kBlockSpacing = 16;
constexpr int kSectionSpacing = 6;
// The raw text is shown whole, as tall as its lines: the inspector scrolls,
// not the box. Only a hostile event longer than this scrolls inside its box
// (and CodeBox shows a huge text by its beginning), so the layout stays bounded.
constexpr int kRawLines = 5000;
// A command line or summary longer than this scrolls inside its box.
constexpr int kCodeLines = 12;

// Header lines show the beginning of a hostile type name: a label lays out
// all of its text on each resize.
constexpr qsizetype kHeaderCharacters = 512;

// Bytes pretty-printed on the GUI thread: a few milliseconds' worth.
constexpr std::size_t kInlinePrettyBytes = 256 * 1024;

// Capture text in a label: its beginning, with hidden characters escaped.
QLabel* headerText(const QString& text, const QFont& font, bool selectable = true)
{
    QLabel* label = ScreenParts::plainText(
        ItemText::visible(
            text.size() > kHeaderCharacters ? text.left(kHeaderCharacters) + QChar(0x2026) : text),
        nullptr);
    label->setFont(font);
    label->setWordWrap(true);
    if (selectable)
        ScreenParts::makeSelectable(label);
    return label;
}

QWidget* section(const QString& title, QWidget* content, const QString& name)
{
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    auto* heading = headerText(title, Typography::font(Typography::Style::headline), false);
    heading->setObjectName(name + QStringLiteral(".title"));
    layout->addWidget(heading);
    layout->addWidget(content);
    return box;
}

QFont codeFont()
{
    return Typography::monospaced(Typography::Style::callout);
}

// The raw JSON: the monospaced font at 10.5 points of the 13-point body.
QFont rawFont()
{
    QFont font = Typography::monospaced(Typography::Style::body);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 10.5 / 13.0);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(8, static_cast<int>(font.pixelSize() * 10.5 / 13.0 + 0.5)));
    return font;
}

// The category symbol in the category's colour, redrawn when the palette changes.
class CategorySymbol : public QLabel {
public:
    CategorySymbol(const Palette::CategoryStyle& style, int side)
        : m_symbol(DisplayFormat::fromUtf8(style.symbol))
        , m_tint(style.tint)
        , m_side(side)
    {
        setTextFormat(Qt::PlainText);
        setFixedSize(side, side);
        draw();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            draw();
    }

private:
    void draw()
    {
        setPixmap(Symbols::pixmap(m_symbol, m_side, m_tint.resolve(palette()), devicePixelRatioF()));
    }

    QString m_symbol;
    Palette::Tint m_tint;
    int m_side;
};

} // namespace

EventInspector::EventInspector(EventStore& store, ProcessSelection& processSelection, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_processSelection(processSelection)
{
    setObjectName(QStringLiteral("inspector"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(kMinimumWidth);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("inspector.column"));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(kInspectorPadding, kInspectorPadding, kInspectorPadding, kInspectorPadding);
    m_column->setSpacing(kBlockSpacing);

    auto* treeBox = new QWidget;
    auto* treeLayout = new QVBoxLayout(treeBox);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    m_tree = new JSONTreeView(treeBox);
    m_tree->setObjectName(QStringLiteral("inspector.tree"));
    m_treeMessage = headerText(
        QStringLiteral("Unable to decode JSON"), Typography::font(Typography::Style::callout), false);
    m_treeMessage->setObjectName(QStringLiteral("inspector.treeMessage"));
    Palette::useSecondaryText(m_treeMessage);
    treeLayout->addWidget(m_tree);
    treeLayout->addWidget(m_treeMessage);
    auto* treeTitle
        = headerText(QStringLiteral("All fields"), Typography::font(Typography::Style::headline), false);
    m_treeExpander = new Expander(treeTitle, treeBox, true, column);
    m_treeExpander->setObjectName(QStringLiteral("inspector.allFields"));

    m_rawTitle = headerText(QString(), Typography::font(Typography::Style::headline), false);
    m_rawTitle->setObjectName(QStringLiteral("inspector.rawTitle"));
    m_rawText = new CodeBox(QString(), rawFont(), kRawLines);
    m_rawText->setObjectName(QStringLiteral("inspector.rawText"));
    m_rawExpander = new Expander(m_rawTitle, m_rawText, false, column);
    m_rawExpander->setObjectName(QStringLiteral("inspector.raw"));
    // The pretty text of a large event costs time: it is made only while shown.
    connect(m_rawExpander, &Expander::expandedChanged, this, [this](bool expanded) {
        if (expanded)
            fillRawText();
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &EventInspector::keepTreeRowVisible);
    connect(m_tree, &JSONTreeView::rootChanged, this, &EventInspector::showTreeOrMessage);

    m_column->addWidget(m_treeExpander);
    m_column->addWidget(m_rawExpander);
    m_column->addStretch(1);
    m_treeExpander->hide();
    m_rawExpander->hide();
    setWidget(column);
}

EventInspector::~EventInspector() = default;

bool EventInspector::showTree() const
{
    return m_treeExpander->isExpanded();
}

bool EventInspector::showRaw() const
{
    return m_rawExpander->isExpanded();
}

void EventInspector::setShowTree(bool show)
{
    m_treeExpander->setExpanded(show);
}

void EventInspector::setShowRaw(bool show)
{
    m_rawExpander->setExpanded(show);
}

void EventInspector::setEvent(const ESEvent& event)
{
    setEvent(std::make_shared<const ESEvent>(event));
}

void EventInspector::setEvent(std::shared_ptr<const ESEvent> event)
{
    m_event = std::move(event);
    scheduleRebuild();
}

void EventInspector::clear()
{
    m_event.reset();
    scheduleRebuild();
}

void EventInspector::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &EventInspector::rebuild, Qt::QueuedConnection);
}

void EventInspector::rebuildNow()
{
    if (m_rebuildScheduled)
        rebuild();
}

void EventInspector::rebuild()
{
    if (!m_rebuildScheduled)
        return; // done already by rebuildNow
    m_rebuildScheduled = false;
    if (m_sections) {
        m_column->removeWidget(m_sections);
        m_sections->hide();
        m_sections->deleteLater();
        m_sections = nullptr;
    }
    m_treeExpander->setVisible(m_event != nullptr);
    m_rawExpander->setVisible(m_event != nullptr);
    if (m_event) {
        m_sections = makeSections(m_event);
        m_column->insertWidget(0, m_sections);
        m_tree->setRaw(m_event);
        showTreeOrMessage();
        m_rawTitle->setText(InspectorText::rawHeader(*m_event));
        m_rawTextCurrent = false;
        m_prettyText.cancel(); // a pretty text still made for the previous event is dropped
        m_rawText->setText(QString());
        m_rawTextOf.reset();
        if (showRaw())
            fillRawText();
    } else {
        m_tree->setRaw(SharedBytes());
        m_prettyText.cancel();
        m_rawText->setText(QString());
        m_rawTextOf.reset();
    }
    verticalScrollBar()->setValue(0);
    emit rebuilt();
}

void EventInspector::showTreeOrMessage()
{
    // Neither while a worker reads the bytes: they may yet be a tree.
    m_tree->setVisible(m_tree->hasRoot());
    // The reason names the capture's file, whose name may hold any character.
    m_treeMessage->setText(m_tree->unavailable().isEmpty() ? QStringLiteral("Unable to decode JSON")
                                                           : ItemText::visible(m_tree->unavailable()));
    m_treeMessage->setVisible(!m_tree->hasRoot() && !m_tree->isBuilding());
}

void EventInspector::fillRawText()
{
    if (m_rawTextCurrent || !m_event)
        return;
    m_rawTextCurrent = true;
    // Of the bytes as read, or why they are gone; only the bytes are ever
    // copied from the box.
    const auto show = [this](const InspectorText::Copied& pretty, std::shared_ptr<const ESEvent> event) {
        m_rawText->setText(pretty.text ? *pretty.text : pretty.refusal);
        if (pretty.text)
            m_rawTextOf = std::move(event);
    };
    if (m_event->raw.size() <= kInlinePrettyBytes) {
        show(InspectorText::prettyRaw(*m_event), m_event);
        return;
    }
    // Half a gigabyte took 13 s to pretty-print: a worker does it, and the
    // box fills when it is done, unless another event came meanwhile.
    m_prettyText.start([event = m_event] { return InspectorText::prettyRaw(*event); },
        [show, event = m_event](InspectorText::Copied pretty) { show(pretty, event); });
}

void EventInspector::prettyTextFailed(const JobFailure& failure)
{
    m_rawText->setText(failure.sentence(QStringLiteral("format the raw JSON")));
}

QWidget* EventInspector::makeSections(const std::shared_ptr<const ESEvent>& shared)
{
    const ESEvent& event = *shared;
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("inspector.sections"));
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kBlockSpacing);
    layout->addWidget(makeHeader(event));

    if (const auto code = InspectorText::commandSection(event)) {
        auto* box = new CodeBox(QString(), codeFont(), kCodeLines);
        // An argument's (or the detail's) line feed is part of it: escaped as the tables show it.
        box->setLineBreaks(VisibleText::Lines::escape);
        CodeBox::WholeText whole;
        if (code->cut)
            whole = [shared] { return InspectorText::wholeCommandText(*shared); };
        box->setText(code->text, std::move(whole));
        box->setObjectName(QStringLiteral("inspector.code"));
        layout->addWidget(section(code->title, box, QStringLiteral("inspector.command")));
    }

    const auto rows = InspectorText::detailRows(event);
    if (!rows.empty()) {
        auto* details = new QWidget;
        auto* detailLayout = new QVBoxLayout(details);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        detailLayout->setSpacing(3);
        for (const InspectorText::Row& row : rows) {
            KeyValueRow::WholeValue whole;
            if (!row.whole.empty()) // the view points into the shared event, which the copy keeps alive
                whole = [shared, row] { return row.wholeValue(); };
            detailLayout->addWidget(new KeyValueRow(row.key, row.value, std::move(whole), row.monospaced));
        }
        layout->addWidget(section(QStringLiteral("Details"), details, QStringLiteral("inspector.details")));
    }

    const UserResolver& users = m_store.users();
    for (const InspectorText::ProcessCardEntry& card : InspectorText::processCards(event))
        layout->addWidget(
            new ProcessCard(card.title, std::shared_ptr<const ESProcessInfo>(shared, card.process),
                card.collapsed, m_store, m_processSelection, users));
    return sections;
}

QWidget* EventInspector::makeHeader(const ESEvent& event)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("inspector.header"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    const QFont titleFont
        = Typography::weighted(Typography::font(Typography::Style::title2), QFont::DemiBold);
    auto* symbol
        = new CategorySymbol(Palette::categoryStyle(event.category()), QFontMetrics(titleFont).ascent());
    top->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* title = headerText(DisplayFormat::fromUtf8(event.typeTitle()), titleFont);
    title->setObjectName(QStringLiteral("inspector.title"));
    top->addWidget(title, 1);
    if (const auto outcome = InspectorText::outcomeText(event)) {
        auto* group = new QWidget;
        group->setObjectName(QStringLiteral("inspector.outcome"));
        auto* groupLayout = new QHBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(4);
        groupLayout->addWidget(new ResultBadge(*event.success));
        auto* text = headerText(*outcome,
            Typography::weighted(Typography::font(Typography::Style::callout), QFont::Medium), false);
        text->setWordWrap(false);
        groupLayout->addWidget(text);
        top->addWidget(group, 0, Qt::AlignVCenter);
    }
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("inspector.copy"));
    copy->setIcon(Symbols::icon(QStringLiteral("doc.on.doc"), Palette::text(palette())));
    copy->setToolTip(QStringLiteral("Copy this event"));
    copy->setAutoRaise(true);
    copy->setPopupMode(QToolButton::InstantPopup);
    copy->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    copy->setMenu(makeCopyMenu(copy));
    top->addWidget(copy, 0, Qt::AlignVCenter);
    layout->addLayout(top);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* typeLine
        = headerText(InspectorText::typeLine(event), Typography::monospaced(Typography::Style::caption));
    typeLine->setObjectName(QStringLiteral("inspector.typeLine"));
    auto* summary
        = headerText(InspectorText::summaryLine(event), Typography::font(Typography::Style::caption));
    summary->setObjectName(QStringLiteral("inspector.summary"));
    auto* time
        = headerText(InspectorText::timeLine(event.time), Typography::font(Typography::Style::callout));
    time->setObjectName(QStringLiteral("inspector.time"));
    for (QLabel* line : {typeLine, summary, time}) {
        Palette::useSecondaryText(line);
        lines->addWidget(line);
    }
    layout->addLayout(lines);
    return header;
}

QMenu* EventInspector::makeCopyMenu(QWidget* parent)
{
    if (!m_event)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("inspector.copyMenu"));
    // Each item copies from the event it was made for, also when a newer one
    // is shown by the time it is chosen; its text is made only then, for a
    // large event on a worker (half a gigabyte of JSON took 13 s to
    // pretty-print), and lands on the clipboard when done.
    std::shared_ptr<const ESEvent> shown = m_event;
    const UserResolver* users = &m_store.users(); // lives as long as the application
    const bool slow = InspectorText::copyIsSlow(*shown);
    const QPointer<EventInspector> self(this);
    const QPointer<EventStore> store(&m_store); // told why a copy is refused
    for (InspectorText::Copy item : InspectorText::copyItems(*shown))
        menu->addAction(
            ActionText::of(InspectorText::copyTitle(item)), menu, [self, store, shown, item, users, slow] {
                if (item == InspectorText::Copy::json && self && self->m_rawTextOf == shown) {
                    ScreenParts::copyPlainText(self->m_rawText->text()); // shared, not copied
                    return;
                }
                EventContextMenu::copyLater(
                    [shown, item, users] { return InspectorText::copyText(*shown, item, *users); }, slow,
                    store.data());
            });
    return menu;
}

void EventInspector::keepTreeRowVisible(const QModelIndex& current)
{
    if (!current.isValid() || !widget())
        return;
    const QRect row = m_tree->visualRect(current);
    const QPoint centre = m_tree->viewport()->mapTo(widget(), row.center());
    ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + kInspectorPadding);
}
