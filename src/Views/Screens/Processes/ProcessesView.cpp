/*
 * Runs a process screen whose tree and table are two views of one ProcessesModel. Search text,
 * toggles, sort clicks and store changes go through requery(), which hands the filter and order to
 * the model; the answer comes back later as updated or failed, and applied() then finds the
 * selection again and refreshes the inspector. Two keepers, one per view, hold the same node id:
 * the one m_mode points at leads and the other is set along with it. Both views and both keepers
 * must exist before a handoff or query is handled, so the constructor builds first.
 */
#include "Screens/Processes/ProcessesView.h"

#include "Components/Badges.h"
#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/FlowLayout.h"
#include "Components/InspectorSplit.h"
#include "Components/ItemBackground.h"
#include "Components/ItemColumns.h"
#include "Components/ScreenParts.h"
#include "Components/Spinner.h"
#include "Items/ItemText.h"
#include "Screens/Processes/ProcessDetail.h"
#include "Screens/Processes/ProcessRowDelegate.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Store/ProcessSelection.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

namespace PQ = ProcessQuery;
using Typography::Style;

constexpr InspectorSplit::Widths kProcessesInspector{320, 380, 560};

// The user gets room first; the pids, times and counts are never cut.
std::vector<ColumnSpan> listSpans()
{
    return columnSpans(ProcessListModel::columns(), {{ProcessListModel::user, ColumnFill::text}});
}

// The User cell: "audit → effective" with only the effective name in red
// when it is root; the arrow in the secondary colour at caption-2 size.
class UserCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the cell in up to three drawText calls, because the pieces differ in colour and the
    // arrow in font too. It splits and measures with option.font, as sizeHint() does, so the
    // painted widths match the requested ones.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        drawItemBackground(painter, item);
        const Parts parts = partsOf(index, option.font);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor secondary = selected ? text : Palette::secondaryText(option.palette);
        // A selected row uses the highlighted-text colour for every piece, so the red is given up
        // there to stay readable on the highlight.
        const QColor effective = index.data(ProcessRoles::EuidRole).toUInt() == 0 && !selected
            ? Palette::named(Palette::Named::red, option.palette)
            : text;
        const QRect room = option.rect.adjusted(kMargin, 0, -kMargin, 0);
        painter->save();
        int x = room.left();
        // Draws one piece at x and moves x past it, so the calls below must run in reading order.
        // In a cell 100 wide starting at 0, the room runs from 4 to 95; an audit name 40 wide
        // leaves x at 4 + 40 + 3 = 47, and the arrow has 95 - 47 = 48 left. A piece that would
        // start at or past the right edge is skipped, as is an empty one.
        auto draw = [&](const QString& piece, const QFont& font, const QColor& color, int gap) {
            if (piece.isEmpty() || x >= room.right())
                return;
            const QFontMetrics metrics(font);
            const QString shown = ElidedText::elided(metrics, piece, Qt::ElideRight, room.right() - x);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(x, room.top(), room.right() - x + 1, room.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            x += metrics.horizontalAdvance(shown) + gap;
        };
        draw(parts.audit, option.font, text, kGap);
        draw(parts.arrow, parts.arrowFont, secondary, kGap);
        draw(parts.effective, option.font, effective, 0);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Parts parts = partsOf(index, option.font);
        const QFontMetrics metrics(option.font);
        // QRect::right() is left + width - 1, so paint() has one pixel less to elide into than the
        // room is wide; the extra 1 makes up for it. With audit 40, arrow 10 and effective 30 the
        // sum is 31 + 43 + 13 = 87, and 95 with the margins. In paint() the effective name then
        // starts at 60 with right() at 90, which leaves exactly its 30.
        int width = metrics.horizontalAdvance(parts.effective) + 1;
        if (!parts.audit.isEmpty())
            width += metrics.horizontalAdvance(parts.audit) + kGap
                + QFontMetrics(parts.arrowFont).horizontalAdvance(parts.arrow) + kGap;
        return {width + 2 * kMargin, QStyledItemDelegate::sizeHint(option, index).height()};
    }

private:
    static constexpr int kMargin = 4;
    static constexpr int kGap = 3;

    // audit and arrow are either both filled or both empty, which is why sizeHint() tests audit
    // alone before it adds the two widths.
    struct Parts {
        QString audit;
        QString arrow;
        QString effective;
        QFont arrowFont;
    };

    static Parts partsOf(const QModelIndex& index, const QFont& base)
    {
        // The model's text is "audit → effective", or the effective name alone.
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString arrow = QStringLiteral(" \u2192 ");
        Parts parts;
        parts.arrowFont = Typography::font(Style::caption2, base);
        // The search includes the spaces around the arrow and takes the first match; the spaces
        // are dropped, since kGap separates the pieces when painted. For "alice → root" the match
        // is at 5, so audit is "alice" and effective starts at 5 + 3 = 8 with "root".
        const qsizetype at = text.indexOf(arrow);
        if (at < 0) {
            parts.effective = text;
            return parts;
        }
        parts.audit = text.left(at);
        parts.arrow = QStringLiteral("\u2192");
        parts.effective = text.mid(at + arrow.size());
        return parts;
    }
};

} // namespace

// build() comes first because the slots connected here use the views, the keepers and the
// inspector. A handoff is taken before the first query has answered: its id waits in the keepers,
// and applied() finds its row once the rows are in place.
ProcessesView::ProcessesView(AppServices& services, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
    , m_handoff(services.processSelection())
{
    setObjectName(QStringLiteral("processes"));
    setNavigationTitle(QStringLiteral("Processes"));
    // Has to agree with the initial value of m_mode. setMode() returns early when the mode is
    // unchanged, so it would not pass this on for the starting mode.
    m_processes.setListShown(false); // the tree first
    build();
    connect(&m_processes, &ProcessesModel::updated, this, &ProcessesView::applied);
    connect(&m_processes, &ProcessesModel::failed, this, &ProcessesView::failed);
    connect(&m_store, &EventStore::processesChanged, this, &ProcessesView::requery);
    connect(&m_handoff, &ProcessSelection::idChanged, this, &ProcessesView::takeHandoff);
    takeHandoff(); // the screen is built each time it is shown
    requery();
    updatePane();
}

ProcessesView::~ProcessesView() = default;

void ProcessesView::build()
{
    QLineEdit* search = addSearchField(QStringLiteral("Image, argument, pid, signing or team ID\u2026"));
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.search = text.toStdString();
        requery();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());
    column->addWidget(ScreenParts::divider(main));
    m_views = new QStackedWidget(main);
    buildViews(m_views);
    column->addWidget(m_views, 1);

    auto* noSelection = new ContentUnavailable(QStringLiteral("terminal"),
        QStringLiteral("No process selected"),
        QStringLiteral("Select a process to see its command line, signing identity, lineage and children."));
    noSelection->setObjectName(QStringLiteral("processes.noSelection"));
    m_inspector = new InspectorPane(noSelection);
    m_inspector->setObjectName(QStringLiteral("processes.inspector"));
    auto* splitter = new InspectorSplit(main, m_inspector, kProcessesInspector, this);
    splitter->setObjectName(QStringLiteral("processes.splitter"));
    // Works only after buildViews(), which creates the table and its ColumnFitter; the pointer
    // that of() returns is dereferenced without a check.
    splitter->splitBeside(*ColumnFitter::of(*m_tableView));
    outer->addWidget(splitter);
}

QWidget* ProcessesView::buildFilterBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("processes.filters"));
    // The bar colour, as the other screens' filter bars have it.
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    // One row while it fits; in a narrow pane the toggles wrap onto a second
    // line rather than overlapping. The count keeps to the trailing edge.
    auto* row = new FlowLayout(bar, 12, 6);
    row->setContentsMargins(12, 8, 12, 8);
    row->setTrailingLast(true);

    auto* modes = new QWidget(bar);
    modes->setFixedWidth(160);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    auto* group = new QButtonGroup(modes);
    group->setExclusive(true);
    m_treeButton = new QToolButton(modes);
    m_treeButton->setText(QStringLiteral("Tree"));
    m_treeButton->setObjectName(QStringLiteral("processes.mode.tree"));
    m_listButton = new QToolButton(modes);
    m_listButton->setText(QStringLiteral("List"));
    m_listButton->setObjectName(QStringLiteral("processes.mode.list"));
    for (QToolButton* button : {m_treeButton, m_listButton}) {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::StrongFocus);
        group->addButton(button);
        modeRow->addWidget(button);
    }
    // Matches the initial m_mode and is done before the connects below, so no mode change is
    // triggered while the views do not exist yet.
    m_treeButton->setChecked(true);
    // The exclusive group makes one click emit two toggles, one off and one on. Only the "on" half
    // changes the mode.
    connect(m_treeButton, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            setMode(Mode::tree);
    });
    connect(m_listButton, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            setMode(Mode::list);
    });
    row->addWidget(modes);

    // A pointer to member lets one handler serve all three bool fields of the filter. The handler
    // captures field by value, because it runs long after this function has returned.
    auto toggle = [&](const QString& text, const QString& name, bool PQ::Filter::*field) {
        auto* box = new QCheckBox(ActionText::of(text), bar);
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            m_filter.*field = on;
            requery();
        });
        row->addWidget(box);
        return box;
    };
    toggle(QStringLiteral("Running as root"), QStringLiteral("processes.rootOnly"), &PQ::Filter::rootOnly);
    toggle(QStringLiteral("Unsigned / ad-hoc"), QStringLiteral("processes.untrustedOnly"),
        &PQ::Filter::untrustedOnly);
    QCheckBox* platform = toggle(QStringLiteral("Hide Apple platform binaries"),
        QStringLiteral("processes.hidePlatform"), &PQ::Filter::hidePlatformNoise);
    platform->setToolTip(
        QStringLiteral("In the tree, platform binaries stay visible when a descendant matches"));

    // The spinner and the count keep to the trailing edge together.
    auto* status = new QWidget(bar);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_spinner = new Spinner(14, status);
    m_spinner->setObjectName(QStringLiteral("processes.spinner"));
    m_spinner->hide();
    statusRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_count = new QLabel(status);
    m_count->setObjectName(QStringLiteral("processes.count"));
    // The label also shows failure sentences, so text that looks like markup has to appear as it
    // is.
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(Typography::font(Style::callout, bar->font()));
    Palette::useSecondaryText(m_count);
    statusRow->addWidget(m_count);
    // Must stay the last item added: setTrailingLast() sends the last one to the trailing edge, so
    // a new control belongs above this block.
    row->addWidget(status);
    return bar;
}

void ProcessesView::buildViews(QStackedWidget* stack)
{
    m_treeView = new QTreeView(stack);
    m_treeView->setObjectName(QStringLiteral("processes.tree"));
    m_treeView->setModel(&m_tree);
    m_treeView->setHeaderHidden(true);
    // The delegate indents each row and draws its chevron, up to a depth.
    m_treeView->setIndentation(0);
    m_treeView->setRootIsDecorated(false);
    // The view measures one row and uses that height for all of them, so the delegate's sizeHint()
    // must give every row the same height.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setAlternatingRowColors(true);
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setItemDelegate(new ProcessRowDelegate(m_tree, m_treeView));
    // After the view's own reset (which closes every row) and before the
    // selection is found again: the view lays its rows out once, later, with
    // these open. A hidden tree opens them when it is shown.
    connect(&m_tree, &QAbstractItemModel::modelReset, m_treeView, [this] {
        m_openPending = true;
        if (m_mode == Mode::tree)
            openBranches();
    });
    // The hooks map a row to its node id, an id back to a row, and report a choice. chosen() reads
    // both keepers, so no choice may be reported before the list's keeper, made further down,
    // exists as well.
    m_treeSelection = std::make_unique<KeepSelection<ProcessNodeID>>(*m_treeView,
        KeepSelection<ProcessNodeID>::Hooks{[this](const QModelIndex& index) {
                                                const ProcessNode* node = m_tree.node(index);
                                                return node ? std::optional(node->id) : std::nullopt;
                                            },
            [this](ProcessNodeID id) { return m_tree.indexOf(id); }, [this] { chosen(*m_treeSelection); }});
    // The point is in viewport coordinates, which indexAt() expects and openMenu() maps back to
    // the screen. Where there is no node under the pointer, openMenu() gets null and shows
    // nothing.
    connect(m_treeView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { openMenu(m_tree.node(m_treeView->indexAt(at)), m_treeView, at); });
    stack->addWidget(m_treeView);

    m_tableView = new QTableView(stack);
    m_tableView->setObjectName(QStringLiteral("processes.table"));
    m_tableView->setModel(&m_list);
    ScreenParts::setUpRowTable(*m_tableView);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Sets only the arrow in the header. The rows follow m_order, which starts as the default
    // query's order, so a change to that default needs the same change here. No query starts from
    // this line, as only sectionClicked is connected.
    header->setSortIndicator(ProcessListModel::started, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Columns fit again for other captures only, never for a filter or a sort.
    connect(&m_store, &EventStore::sourcesChanged,
        new ColumnFitter(*m_tableView, listSpans(), ProcessListModel::commandLine),
        &ColumnFitter::startAfresh);
    connect(header, &QHeaderView::sectionClicked, this, &ProcessesView::sortBy);

    m_tableView->setItemDelegateForColumn(ProcessListModel::signer,
        new BadgeDelegate(
            [](const QModelIndex& index) {
                const int kind = index.data(ProcessRoles::SignerRole).toInt();
                // The clamp keeps the cast within the five signer kinds: 7 becomes 4, -1 becomes
                // 0, and a cell without the role, which reads as 0, gets the first kind.
                return std::optional(BadgeStyle::signer(static_cast<SignerKind>(std::clamp(kind, 0, 4))));
            },
            m_tableView));
    m_tableView->setItemDelegateForColumn(ProcessListModel::user, new UserCellDelegate(m_tableView));
    setCellDelegates(*m_tableView, ProcessListModel::columns());
    elideTextsInTheMiddle(*m_tableView, listSpans());
    // Only rows with SuspiciousRole set name a colour, orange; the others return nullopt and so
    // ask for none.
    cellDelegate(*m_tableView, ProcessListModel::image)->colorOf
        = [](const QModelIndex& index, const QPalette& palette) -> std::optional<QColor> {
        if (index.data(ProcessRoles::SuspiciousRole).toBool())
            return Palette::named(Palette::Named::orange, palette);
        return std::nullopt;
    };
    m_listSelection = std::make_unique<KeepSelection<ProcessNodeID>>(*m_tableView,
        KeepSelection<ProcessNodeID>::Hooks{[this](const QModelIndex& index) {
                                                const ProcessNode* node = m_list.node(index.row());
                                                return node ? std::optional(node->id) : std::nullopt;
                                            },
            [this](ProcessNodeID id) {
                // A node that the current filter hides has no row. The negative answer becomes an
                // invalid index, so the keeper can hold an id that the table does not show.
                const int row = m_list.rowOf(id);
                return row >= 0 ? m_list.index(row, 0) : QModelIndex();
            },
            [this] { chosen(*m_listSelection); }});
    connect(m_tableView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { openMenu(m_list.node(m_tableView->indexAt(at).row()), m_tableView, at); });
    stack->addWidget(m_tableView);
}

QWidget* ProcessesView::mainView() const
{
    if (m_mode == Mode::tree)
        return m_treeView;
    return m_tableView;
}

void ProcessesView::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    // Assigned before the button is checked below: setChecked() emits toggled, which calls
    // setMode() again, and that second call must find the mode already equal and return. keeper()
    // at the end reads the new value as well.
    m_mode = mode;
    m_processes.setListShown(mode == Mode::list);
    // A forest that arrived while the table was shown has only raised m_openPending. Its branches
    // are opened here, before the tree becomes the current widget.
    if (mode == Mode::tree)
        openBranches();
    (mode == Mode::tree ? m_treeButton : m_listButton)->setChecked(true);
    m_views->setCurrentWidget(mode == Mode::tree ? static_cast<QWidget*>(m_treeView) : m_tableView);
    // The view just shown may have had its rows replaced while it was hidden, so its selected id
    // is looked up again.
    keeper().restore(true);
}

void ProcessesView::openBranches()
{
    // Without this flag each switch to the tree would open the branches again: a branch the user
    // closed stays closed after going to the list and back, until a new forest resets the model.
    if (!m_openPending)
        return;
    m_openPending = false;
    for (const QModelIndex& index : m_tree.openedIndexes())
        m_treeView->expand(index);
}

// Sends the complete filter and order each time, so a caller only changes its own field first. The
// call does not wait for rows; applied() or failed() follows when the model reports back.
void ProcessesView::requery()
{
    m_processes.setQuery(m_store.analysis(), {m_filter, m_order});
    m_spinner->show();
}

// The rows have just been replaced, so the selection is found again by id and the pane is rebuilt
// from the store's present node. The signal goes out last, so that a listener finds count,
// selection and pane already up to date. The count is of the list's rows in both modes.
void ProcessesView::applied()
{
    showStatus(
        DisplayFormat::integer(static_cast<qint64>(m_processes.listRowCount())) + QStringLiteral(" images"));
    keeper().restore(true);
    updatePane();
    emit updated();
}

// Changes the status text and spinner only. Selection and pane stay as they were, and updated() is
// not emitted.
void ProcessesView::failed(const QString& sentence)
{
    showStatus(sentence);
}

void ProcessesView::showStatus(const QString& text)
{
    // Asks the model instead of simply hiding the spinner, so it keeps turning if another query is
    // still pending when this answer arrives.
    m_spinner->setVisible(m_processes.isUpdating());
    m_count->setText(text);
    // Laid out now rather than on the next turns, so no frame shows the text cut.
    QWidget* status = m_count->parentWidget();
    // Inner layout first, since the bar places the status widget by the size its new text needs.
    // This relies on the label sitting directly in the status widget, and that widget directly in
    // the bar.
    status->layout()->activate();
    status->parentWidget()->layout()->activate();
}

// With nothing handed over the current selection is left alone, so the constructor and the
// idChanged signal can both call this without checking first.
void ProcessesView::takeHandoff()
{
    const std::optional<std::int64_t> id = m_handoff.take();
    if (!id)
        return;
    selectNode(ProcessNodeID{*id});
}

// Sets the shown view's keeper with true and the hidden one's with false, so both hold the same id
// before updatePane() reads it. A new way to select a node should go through here to keep the two
// equal.
void ProcessesView::selectNode(ProcessNodeID id)
{
    keeper().select(id, true);
    (m_mode == Mode::tree ? m_listSelection : m_treeSelection)->select(id, false);
    updatePane();
}

KeepSelection<ProcessNodeID>& ProcessesView::keeper() const
{
    return m_mode == Mode::tree ? *m_treeSelection : *m_listSelection;
}

// Either keeper reports here, and its address tells which one it is. If node 42 is picked in the
// tree, the list's keeper is given 42 and the pane is rebuilt.
void ProcessesView::chosen(KeepSelection<ProcessNodeID>& from)
{
    // Only a node the user chose: a row that shows nothing keeps the last one.
    const std::optional<ProcessNodeID> id = from.id();
    KeepSelection<ProcessNodeID>& other
        = &from == m_treeSelection.get() ? *m_listSelection : *m_treeSelection;
    if (!id) {
        // The other keeper still holds the last chosen id, so it is the source to restore from.
        // The pane already shows that node and needs no update.
        from.select(other.id(), false);
        return;
    }
    other.select(id, false);
    updatePane();
}

void ProcessesView::updatePane()
{
    const std::optional<ProcessNodeID> id = selection();
    // Looked up in the store, not in the filtered models, so a node hidden by the filter keeps its
    // pane. An id the store no longer knows gives null, and the pane then gets no detail.
    const ProcessNode* node = id ? m_store.process(*id) : nullptr;
    // Each call builds a new detail. A process chosen inside it goes back through selectNode(), so
    // both views follow that choice too.
    m_inspector->setDetail(
        node ? new ProcessDetail(m_store, *node, [this](ProcessNodeID id) { selectNode(id); }) : nullptr);
}

// The query sorts the rows, not the view. A click leads to a new query only when
// sortByHeaderClick() returns true; it is also told whether the column can be sorted.
void ProcessesView::sortBy(int column)
{
    if (ScreenParts::sortByHeaderClick(*m_tableView->horizontalHeader(), m_order, column,
            isSortableColumn(ProcessListModel::columns(), column)))
        requery();
}

void ProcessesView::openMenu(const ProcessNode* node, QWidget* on, const QPoint& at)
{
    if (!node)
        return;
    // The store's own node: the menu acts on what the store knows.
    const ProcessNode* known = m_store.process(node->id);
    if (!known)
        return;
    // Selected before the menu opens, so the highlighted row and the pane show the process the
    // menu acts on. From here on only the store's node is used, not the row's.
    selectNode(known->id);
    // The cast is unchecked: a caller must pass a scroll area, as the tree and the table are.
    // popup() returns at once, so the menu outlives this call and deletes itself on close.
    if (QMenu* menu = processMenu(*known, on))
        menu->popup(static_cast<QAbstractScrollArea*>(on)->viewport()->mapToGlobal(at));
}

QMenu* ProcessesView::processMenu(const ProcessNode& node, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("processes.menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions run later, while the store's nodes may have changed in the meantime, so they
    // hold their own copy and never the reference. They capture the store but not the screen.
    const ProcessNode copy = node;
    EventStore* store = &m_store;
    menu->addAction(QStringLiteral("Show Events for This Process"), menu,
        [store, copy] { store->showProcessEvents(copy); });
    // The optional is tested here, once; the action exists only when there is an id, so its
    // handler can dereference it directly.
    if (copy.execEventID) {
        menu->addAction(QStringLiteral("Show Exec Event"), menu, [store, copy] {
            const std::vector<EventID> ids = {*copy.execEventID};
            store->showEvents(ids, QStringLiteral("exec of ") + ItemText::lastPathComponent(copy.image));
        });
    }
    menu->addAction(QStringLiteral("Show Events for Same Executable"), menu, [store, copy] {
        // Only the executable's path goes into the filter, not the pid, so events of other
        // processes running the same image are meant to match too.
        EventFilter filter;
        filter.text = copy.image;
        store->showEvents(std::move(filter));
    });
    menu->addSeparator();
    const QString commandLine = DisplayFormat::fromUtf8(copy.commandLine());
    const QString path = DisplayFormat::fromUtf8(copy.image);
    menu->addAction(QStringLiteral("Copy Command Line"), menu,
        [commandLine] { ScreenParts::copyPlainText(commandLine); });
    menu->addAction(QStringLiteral("Copy Path"), menu, [path] { ScreenParts::copyPlainText(path); });
    if (copy.cdhash) {
        const QString cdhash = DisplayFormat::fromUtf8(*copy.cdhash);
        menu->addAction(
            QStringLiteral("Copy CDHash"), menu, [cdhash] { ScreenParts::copyPlainText(cdhash); });
    }
    return menu;
}
