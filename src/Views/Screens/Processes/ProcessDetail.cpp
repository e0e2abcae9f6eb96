/*
 * Builds the pane for one process from the copied node, once, in the constructor: a header,
 * warnings, the command line, fact rows, lineage and buttons, stacked top to bottom on a single
 * page. Nothing here refreshes the page, so a changed node needs a new pane. The texts come from
 * the copy, while user names and ancestors are looked up in the store during the build. Clicks
 * leave through the select callback or the store, and either may replace the screen that holds
 * this pane, so those calls come last in their handlers.
 */
#include "Screens/Processes/ProcessDetail.h"

#include "Analysis/Detections.h"
#include "Analysis/ProcessQuery.h"
#include "Components/Badges.h"
#include "Components/CodeBox.h"
#include "Components/ElidedLabel.h"
#include "Components/KeyValueRow.h"
#include "Components/ScreenParts.h"
#include "ES/Formatters.h"
#include "ES/UserResolver.h"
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

namespace {

using Typography::Style;

// One warning line: the icon keeps its natural width at the top, and the label takes the rest, so
// a text of several lines has the icon beside its first. Icon and text share one tint, resolved
// against the parent's palette when the row is made.
QWidget* warning(const QString& text, QStringView symbol, Palette::Named color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("process.warning"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor tint = Palette::named(color, parent->palette());
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, 14, tint, parent->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = ScreenParts::plainLabel(text, Style::body, row);
    label->setObjectName(QStringLiteral("text"));
    Palette::setTextColor(label, tint);
    layout->addWidget(label, 1);
    return row;
}

// The beginning of the command line, as much as its box can show (the box
// shows 65,536 characters at most, 4 bytes each at worst): a 20 MB command
// line is neither joined nor converted whole to open the pane. "Copy Command
// Line" takes all of it.
QString commandLineStart(const ProcessNode& node)
{
    // The limit counts UTF-8 bytes, 4 * 65,536 = 262,144, which is enough for the box even if each
    // character takes four.
    constexpr std::size_t kBytes = 4 * 65536;
    std::string start;
    bool cut = false;
    for (std::size_t i = 0; i < node.args.size() && !cut; ++i) {
        if (i > 0)
            start += ' ';
        const std::string_view arg = node.args[i];
        // The separating space can push the size past the limit, and an unsigned subtraction would
        // then wrap to a huge room, hence the test. With a first argument of 262,140 bytes, the
        // space makes 262,141 and leaves room for 3: a second argument of 10 bytes adds 3 and sets
        // cut, which ends the loop.
        const std::size_t room = kBytes > start.size() ? kBytes - start.size() : 0;
        start.append(arg.substr(0, room));
        cut = arg.size() > room;
    }
    // Continuation bytes have the form 10xxxxxx, and the lead byte of a longer character is 0xC0
    // or above. A two-byte character C3 A9 cut after C3 loses the C3 in the second step; a whole
    // one loses A9 in the loop and then C3. A plain ASCII ending matches neither test and stays.
    if (cut) {
        // Ends on a whole character: the last one goes, cut in two or not.
        while (!start.empty() && (static_cast<unsigned char>(start.back()) & 0xC0) == 0x80)
            start.pop_back();
        if (!start.empty() && static_cast<unsigned char>(start.back()) >= 0xC0)
            start.pop_back();
        start += "\u2026";
    }
    return ItemText::fromUtf8(start);
}

} // namespace

// The node is moved into its member before build() runs, since every part of the page reads m_node
// and not the parameter, which is empty-handed by then.
ProcessDetail::ProcessDetail(
    EventStore& store, ProcessNode node, std::function<void(ProcessNodeID)> select, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_node(std::move(node))
    , m_select(std::move(select))
{
    setObjectName(QStringLiteral("process.detail"));
    // The page follows the width of the viewport and scrolls only vertically. With no horizontal
    // bar, anything wider than the view would be out of reach, so build() must keep the page's
    // minimum width small.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    build();
}

void ProcessDetail::build()
{
    auto* page = new QWidget(this);
    // The pane's width is the inspector's: an unbreakable value (a hash, a
    // long path) is cut in its row rather than widening the page past the view.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The ignored policy above takes the content's width hint out of play, which leaves this one
    // pixel as the lower limit of the page's width.
    page->setMinimumWidth(1);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    // One line beside the badge: a long name (backgroundtaskmanagementd) is
    // shortened in its middle, never cut; the full path shows below it.
    auto* name = new ElidedLabel(ItemText::lastPathComponent(m_node.image), Qt::ElideMiddle, page);
    name->setFont(Typography::weighted(Typography::font(Style::title2, page->font()), QFont::DemiBold));
    name->setObjectName(QStringLiteral("process.name"));
    ScreenParts::makeSelectable(name);
    titleRow->addWidget(name, 1);
    titleRow->addWidget(new SignerBadge(m_node.signer(), false, page), 0, Qt::AlignTop);
    header->addLayout(titleRow);
    // One line, escaped and bounded like every capture text on a label.
    QLabel* path = ScreenParts::plainLabel(ItemText::line(m_node.image), Style::caption, page);
    path->setFont(Typography::monospaced(Style::caption, page->font()));
    path->setObjectName(QStringLiteral("process.path"));
    ScreenParts::makeSelectable(path);
    Palette::useSecondaryText(path);
    header->addWidget(path);
    stack->addLayout(header);

    addWarnings(stack, page);
    // A node without arguments gets no box at all, and so no menu for copying either.
    if (!m_node.args.empty()) {
        auto* box = new CodeBox(commandLineStart(m_node),
            Typography::monospaced(Style::callout, page->font()), CodeBox::kAllLines, page);
        box->setObjectName(QStringLiteral("process.commandLine"));
        box->setLineBreaks(VisibleText::Lines::escape); // a line feed inside an argument stays in it
        box->setMenu([this](QMenu& menu) {
            menu.addAction(QStringLiteral("Copy Command Line"), this, &ProcessDetail::copyCommandLine);
        });
        stack->addWidget(box);
    }
    addRows(stack, page);
    addLineage(stack, page);
    addButtons(stack, page);
    stack->addStretch(1);
    // Comes after the layout is set and filled, because QScrollArea needs the page's layout in
    // place when it takes the widget. The scroll area owns the page from here on.
    setWidget(page);
}

// The checks for location, signature and Endpoint Security client are independent, so one process
// can show up to three lines, in this order. Ad-hoc and unsigned are values of the same signer
// kind and can't appear together.
void ProcessDetail::addWarnings(QVBoxLayout* stack, QWidget* page)
{
    using Palette::Named;
    if (const auto reason = Detections::suspiciousLocation(m_node.image)) {
        stack->addWidget(warning(QStringLiteral("Runs from ") + DisplayFormat::fromUtf8(*reason),
            u"exclamationmark.triangle.fill", Named::orange, page));
    }
    const SignerKind signer = m_node.signer();
    if (signer == SignerKind::adhoc) {
        stack->addWidget(warning(QStringLiteral("Ad-hoc signed \u2014 no accountable developer"),
            u"xmark.seal.fill", Named::orange, page));
    }
    if (signer == SignerKind::unsigned_)
        stack->addWidget(warning(QStringLiteral("Not code-signed"), u"xmark.seal.fill", Named::red, page));
    if (m_node.isESClient) {
        stack->addWidget(warning(QStringLiteral("Endpoint Security client (security tool)"),
            u"shield.checkered", Named::blue, page));
    }
}

// Two rules decide what happens to a missing value. Rows such as the working directory, TTY and
// CDHash are left out, while the signing ID, team ID and end time stay with a dash or "not
// observed", so that their absence is itself visible.
void ProcessDetail::addRows(QVBoxLayout* stack, QWidget* page)
{
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    auto add = [&](const QString& key, const QString& value, bool monospaced = false) {
        rows->addWidget(new KeyValueRow(key, value, monospaced, page));
    };
    const ProcessNode& n = m_node;
    const UserResolver& users = m_store.users();
    auto describeUser = [&](std::uint32_t uid) { return DisplayFormat::fromUtf8(users.describe(uid)); };
    add(QStringLiteral("PID"),
        QString::number(n.key.pid) + QStringLiteral("  (version ") + QString::number(n.key.version)
            + QStringLiteral(")"));
    add(QStringLiteral("Parent PID"), QString::number(n.ppid));
    // Shown only when another process is responsible; a process responsible for itself would just
    // repeat its PID.
    if (n.responsiblePID && *n.responsiblePID != n.key.pid)
        add(QStringLiteral("Responsible PID"), QString::number(*n.responsiblePID));
    add(QStringLiteral("Observed via"), DisplayFormat::fromUtf8(rawValue(n.origin)));
    add(QStringLiteral("Audit user"), describeUser(n.auid));
    add(QStringLiteral("Effective user"), describeUser(n.euid));
    // The real user normally equals the effective one, so the row appears only when the two ids
    // differ, as in a setuid program: ruid 501 with euid 0 gives both rows.
    if (n.ruid != n.euid)
        add(QStringLiteral("Real user"), describeUser(n.ruid));
    add(QStringLiteral("Started"), DisplayFormat::abbreviatedDateStandardTime(n.start));
    QString ended = QStringLiteral("not observed");
    // The exit status is read only inside this test: a status without an end time isn't shown, and
    // an end without a status shows the time alone.
    if (n.end) {
        ended = DisplayFormat::abbreviatedDateStandardTime(*n.end);
        if (n.exitStatus)
            ended += QStringLiteral(" \u2014 ") + DisplayFormat::fromUtf8(*n.exitStatus);
    }
    add(QStringLiteral("Ended"), ended);
    if (n.cwd)
        add(QStringLiteral("Working dir"), DisplayFormat::fromUtf8(*n.cwd), true);
    if (n.tty)
        add(QStringLiteral("TTY"), DisplayFormat::fromUtf8(*n.tty), true);
    const QString dash = QStringLiteral("\u2014");
    add(QStringLiteral("Signing ID"), n.signingID ? DisplayFormat::fromUtf8(*n.signingID) : dash, true);
    add(QStringLiteral("Team ID"), n.teamID ? DisplayFormat::fromUtf8(*n.teamID) : dash, true);
    if (n.cdhash)
        add(QStringLiteral("CDHash"), DisplayFormat::fromUtf8(*n.cdhash), true);
    add(QStringLiteral("CS flags"), DisplayFormat::fromUtf8(CSFlags::describe(n.csFlags)), true);
    add(QStringLiteral("Events"),
        QString::number(n.eventCount) + QStringLiteral(" (") + QString::number(n.fileWrites)
            + QStringLiteral(" file changes)"));
    add(QStringLiteral("Children"), QString::number(n.childCount));
    stack->addLayout(rows);
}

// Lists the ancestry as flat buttons, one level deeper per entry, with the node itself in bold.
// The position in the list serves as the depth, so the list has to run from the topmost ancestor
// downwards.
void ProcessDetail::addLineage(QVBoxLayout* stack, QWidget* page)
{
    std::vector<const ProcessNode*> lineage
        = ProcessQuery::ancestry(m_store.processes(), m_store.processTree(), m_node.id);
    // A single entry has no ancestor to show, and an empty result has nothing to draw, so both
    // skip the heading too.
    if (lineage.size() < 2)
        return;
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    QLabel* heading = ScreenParts::plainLabel(QStringLiteral("Lineage"), Style::headline, page);
    heading->setFont(Typography::weighted(heading->font(), QFont::DemiBold));
    box->addWidget(heading);
    for (std::size_t i = 0; i < lineage.size(); ++i) {
        const ProcessNode& entry = *lineage[i];
        const bool self = entry.id == m_node.id;
        auto* button = new QPushButton(page);
        button->setObjectName(QStringLiteral("process.lineage"));
        button->setFlat(true);
        button->setProperty("nodeID", static_cast<qint64>(raw(entry.id)));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(2, 1, 2, 1);
        row->setSpacing(4);
        // The first entry has no indent. The third, i = 2, gets two pairs of spaces and then the
        // corner mark.
        QString indent;
        for (std::size_t k = 0; k < i; ++k)
            indent += QStringLiteral("  ");
        if (i > 0)
            indent += QStringLiteral("\u2514 ");
        auto* indentLabel = new QLabel(indent, button);
        indentLabel->setTextFormat(Qt::PlainText);
        indentLabel->setFont(Typography::monospaced(Style::caption, page->font()));
        Palette::useTertiaryText(indentLabel);
        row->addWidget(indentLabel);
        // The labels in the button are plain and not selectable, so a mouse press on them passes
        // through to the button; selectable text would take the press for itself.
        auto* name = new QLabel(ItemText::lastPathComponent(entry.image), button);
        name->setObjectName(QStringLiteral("name"));
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = Typography::monospaced(Style::callout, page->font());
        nameFont.setBold(self);
        name->setFont(nameFont);
        row->addWidget(name);
        auto* pid
            = new QLabel(QStringLiteral("(") + QString::number(entry.key.pid) + QStringLiteral(")"), button);
        pid->setTextFormat(Qt::PlainText);
        pid->setFont(Typography::monospaced(Style::caption, page->font()));
        Palette::useSecondaryText(pid);
        row->addWidget(pid);
        if (isUntrusted(entry.signer()))
            row->addWidget(new SignerBadge(entry.signer(), true, button));
        row->addStretch(1);
        // A push button works out its size from its own text and icon, which are empty here, and
        // ignores the layout inside it. Without these minimums the row would collapse and clip its
        // labels.
        button->setMinimumHeight(row->sizeHint().height());
        button->setMinimumWidth(row->sizeHint().width());
        // The entry for this node stays unconnected, since it is already shown. The others capture
        // the id by value, so a later click doesn't depend on the node pointers gathered for this
        // build. An empty callback is tested because calling an empty std::function throws.
        if (!self) {
            const ProcessNodeID id = entry.id;
            connect(button, &QPushButton::clicked, this, [this, id] {
                if (m_select)
                    m_select(id); // replaces this pane: nothing after it
            });
        }
        box->addWidget(button);
    }
    stack->addLayout(box);
}

void ProcessDetail::addButtons(QVBoxLayout* stack, QWidget* page)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* events = new QPushButton(QStringLiteral("Show Events"), page);
    events->setObjectName(QStringLiteral("process.showEvents"));
    // A placeholder keeps the button in its usual place but disabled, whereas the exec button
    // below is left out when there is no exec event.
    events->setEnabled(!m_node.isPlaceholder);
    connect(events, &QPushButton::clicked, this, [this] {
        m_store.showProcessEvents(m_node); // last: may replace this screen
    });
    row->addWidget(events);
    if (m_node.execEventID) {
        auto* exec = new QPushButton(QStringLiteral("Exec Event"), page);
        exec->setObjectName(QStringLiteral("process.execEvent"));
        // The handler reads execEventID without a test because the button exists only when it is
        // set, and nothing in these methods changes m_node after construction.
        connect(exec, &QPushButton::clicked, this, [this] {
            const std::vector<EventID> ids = {*m_node.execEventID};
            m_store.showEvents(ids, QStringLiteral("exec of ") + ItemText::lastPathComponent(m_node.image));
        });
        row->addWidget(exec);
    }
    row->addStretch(1);
    stack->addLayout(row);
}

// Works from the node's arguments and not from the box, so neither the box's size limit nor its
// ellipsis reaches the copied text. The cost of joining a huge command line is paid only on
// request.
void ProcessDetail::copyCommandLine() const
{
    ScreenParts::copyPlainText(DisplayFormat::fromUtf8(m_node.commandLine()));
}
