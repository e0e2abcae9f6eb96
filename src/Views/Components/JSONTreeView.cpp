/*
 * Shows JSON as a tree whose widget grows with its open rows up to a limit, with leaf values
 * selectable in place. The setRaw calls hand their work to build, which runs it at once or on a
 * worker, and showRoot then swaps the model's root and reopens the nodes remembered by id in
 * m_expanded. Measuring, painting and placing the value editor all start from the same row
 * geometry, so a change to fonts or spacing has to go through it. The editor lies over its row and
 * is closed before rows are moved, replaced or measured again.
 */
#include "Components/JSONTreeView.h"

#include "Components/ScreenParts.h"
#include "Components/SymbolGlyph.h"
#include "Model/RawJSON.h"
#include "Style/Palette.h"
#include "Style/Typography.h"
#include "Support/Guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>

namespace {

constexpr int kRowPadding = 1; // above and below each row: rows stand 2 apart

QFont keyFont(const QFont& base)
{
    return Typography::weighted(Typography::monospaced(Typography::Style::caption, base), QFont::Medium);
}

QFont jsonValueFont(const QFont& base)
{
    return Typography::monospaced(Typography::Style::caption, base);
}

// Kinds without a colour of their own share the secondary text colour.
QColor valueColor(JSONNode::Kind kind, const QPalette& palette)
{
    switch (kind) {
    case JSONNode::Kind::string:
        return Palette::text(palette);
    case JSONNode::Kind::number:
        return Palette::named(Palette::Named::blue, palette);
    case JSONNode::Kind::boolean:
        return Palette::named(Palette::Named::purple, palette);
    default:
        return Palette::secondaryText(palette);
    }
}

// Where the parts of one row go, from its rectangle and data.
struct RowGeometry {
    QRectF chevron;
    QRect key;
    QString keyText;
    int valueLeft = 0;
    int valueWidth = 0;
};

// Lays out chevron, key and value from left to right. With 300 pixels of room a key is elided at
// 150; with 20 pixels and an average character 7 wide it may still take 28, since four characters
// are the least it is offered.
RowGeometry geometry(const QRect& rect, const QModelIndex& index, const QFont& base)
{
    RowGeometry row;
    const QFontMetrics keyMetrics(keyFont(base));
    // The view's own indentation is 0, so the depth is turned into an offset here.
    const int depth = index.data(JSONTreeModel::DepthRole).toInt();
    const int left = rect.left() + depth * JSONTreeView::kIndent;
    const int top = rect.top() + kRowPadding;
    row.chevron = QRectF(left, top, JSONTreeView::kChevronWidth, keyMetrics.height());
    const int keyLeft = left + JSONTreeView::kChevronWidth + JSONTreeView::kSpacing;
    // A key takes at most half of what is left, so a hostile key leaves room for its value.
    const int room = std::max(0, rect.right() + 1 - keyLeft);
    const QString key = index.data(JSONTreeModel::KeyRole).toString(); // one line, escaped
    row.keyText
        = keyMetrics.elidedText(key, Qt::ElideRight, std::max(room / 2, keyMetrics.averageCharWidth() * 4));
    const int keyWidth = keyMetrics.horizontalAdvance(row.keyText);
    row.key = QRect(keyLeft, top, keyWidth, keyMetrics.height());
    row.valueLeft = keyLeft + keyWidth + JSONTreeView::kSpacing;
    // Never below 1, so eliding and wrapping get a positive width even when the key fills the row.
    row.valueWidth = std::max(1, rect.right() + 1 - row.valueLeft);
    return row;
}

// The value's lines: a string wraps (anywhere, when a word is too long) over
// at most kStringLines lines, the last one elided when text remains; every
// other kind is one elided line. The model escapes line breaks and other
// hidden characters, so the text is one paragraph.
QStringList valueLines(const QModelIndex& index, const QFont& font, int width)
{
    const QString text = index.data(JSONTreeModel::ShownValueRole).toString();
    const QFontMetrics metrics(font);
    const bool isString
        = index.data(JSONTreeModel::KindRole).toInt() == static_cast<int>(JSONNode::Kind::string);
    // An empty string also gives one line, so its row keeps a normal height.
    if (!isString || text.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < JSONTreeView::kStringLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before textLength is
        // read.
        line.setLineWidth(width);
        const int start = line.textStart();
        const bool last = lines.size() == JSONTreeView::kStringLines - 1;
        // The last line allowed elides everything from its start, not just its own part, so the
        // cut shows. In a text of 100 characters, a last line starting at 80 and holding 15 ends
        // at 95, so characters 80 to 99 are elided to the width.
        if (last && start + line.textLength() < text.size()) {
            lines.append(metrics.elidedText(text.mid(start), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(start, line.textLength()));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// Measures and paints rows with the same helpers, so the painted lines fit the height asked for.
// It reads width, font, expansion and the open editor from the view, which is its parent.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(JSONTreeView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    { }

    // Ignores the option, which lets contentHeight pass a default one. Three lines spaced 14 apart
    // give 42, plus 1 of padding above and below, so the row is 44 high; the key's height is the
    // least.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The tree asks without a width, so rows are measured at the viewport's.
        const QRect rect(0, 0, m_view->viewport()->width(), 0);
        const RowGeometry row = geometry(rect, index, m_view->font());
        const QFont font = jsonValueFont(m_view->font());
        const auto lines = static_cast<int>(valueLines(index, font, row.valueWidth).size());
        const int height = std::max(QFontMetrics(font).lineSpacing() * lines, row.key.height());
        return {rect.width(), height + 2 * kRowPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QPalette& palette = option.palette;
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, Palette::withOpacity(Palette::accent(palette), 0.16));
        const RowGeometry row = geometry(option.rect, index, m_view->font());
        if (index.model()->hasChildren(index)) {
            const QRectF box = row.chevron;
            const int side
                = QFontMetrics(Typography::font(Typography::Style::caption2, m_view->font())).height();
            const QRectF glyph(box.left(), box.center().y() - side / 2.0, box.width(), side);
            // Moving the origin to the glyph's centre makes it turn in place: it points right when
            // collapsed and, after 90 degrees, down when expanded.
            painter->translate(glyph.center());
            painter->rotate(m_view->isExpanded(index) ? 90 : 0);
            painter->translate(-glyph.center());
            paintSymbol(*painter, glyph, "chevron.right", Palette::secondaryText(palette));
            painter->resetTransform();
        }
        painter->setFont(keyFont(m_view->font()));
        painter->setPen(Palette::text(palette));
        painter->drawText(
            row.key, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, row.keyText);
        // The editor's background is transparent, so a value painted here would show through
        // behind its text. The key above is still drawn.
        if (m_view->valueEditorIndex() == index) {
            painter->restore(); // the editor shows the value
            return;
        }
        const QFont font = jsonValueFont(m_view->font());
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(
            valueColor(static_cast<JSONNode::Kind>(index.data(JSONTreeModel::KindRole).toInt()), palette));
        // Puts key and value on one baseline: with ascents of 12 and 11 the value starts 1 pixel
        // lower. valueRect uses the same sum.
        int top = row.key.top() + (QFontMetrics(keyFont(m_view->font())).ascent() - metrics.ascent());
        for (const QString& line : valueLines(index, font, row.valueWidth)) {
            painter->drawText(QRect(row.valueLeft, top, row.valueWidth, metrics.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
            top += metrics.lineSpacing();
        }
        painter->restore();
    }

private:
    JSONTreeView* m_view;
};

} // namespace

JSONTreeView::JSONTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setModel(&m_model);
    setItemDelegate(new RowDelegate(this));
    setHeaderHidden(true);
    // Indentation and branch decoration are off because the delegate places and draws the chevron
    // itself.
    setIndentation(0);
    setRootIsDecorated(false);
    // Strings wrap over a varying number of lines, so each row has to be measured.
    setUniformRowHeights(false);
    // A click already toggles a row through mouseReleaseEvent; expanding on double click as well
    // would work against it.
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; }"));
    // Rows that move or go take the value editor's place with them.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, &JSONTreeView::closeValueEditor);
    // Expansion is remembered by node id, not by index, so it outlives a model reset and carries
    // over to the next event. Collapsing a node forgets only that node; open nodes below it stay
    // remembered.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        closeValueEditor();
        m_expanded.insert(m_model.node(index).id);
        updateHeight();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        closeValueEditor();
        m_expanded.erase(m_model.node(index).id);
        updateHeight();
    });
    updateHeight();
}

void JSONTreeView::setRaw(SharedBytes raw)
{
    // Read before the move below, which would otherwise leave nothing to measure.
    const std::size_t size = raw.size();
    build(size, [raw = std::move(raw)]() -> Built {
        auto root = JSONNode::build(raw.view());
        return {root ? std::make_shared<const JSONNode>(std::move(*root)) : nullptr, {}};
    });
}

// Reads the bytes through RawJSON::read inside the job, so a refusal comes back as a reason with
// no root. Bytes that were read but don't parse give neither root nor reason.
void JSONTreeView::setRaw(std::shared_ptr<const ESEvent> event)
{
    const std::size_t size = event->raw.size();
    build(size, [event = std::move(event)]() -> Built {
        std::string error;
        const auto raw = RawJSON::read(*event, &error);
        if (!raw)
            return {nullptr, QString::fromStdString(error)};
        auto root = JSONNode::build(raw->view());
        return {root ? std::make_shared<const JSONNode>(std::move(*root)) : nullptr, {}};
    });
}

// Up to kInlineBytes the work runs before this returns, and a failure becomes the reason shown
// instead of a tree. Larger input first empties the tree, so the former event's rows don't stand
// under the new one, then fills it when the worker is done; rootChanged is thus emitted twice.
void JSONTreeView::build(std::size_t size, std::function<Built()> work)
{
    if (size <= kInlineBytes) {
        m_build.cancel(); // a worker still reading older bytes is dropped
        Built built;
        Guard::run([&] { built = work(); },
            [&built](const JobFailure& failure) {
                built = {nullptr, failure.sentence(QStringLiteral("build the JSON tree"))};
            });
        showRoot(std::move(built));
        return;
    }
    showRoot({});
    m_build.start(std::move(work), [this](Built built) { showRoot(std::move(built)); });
}

void JSONTreeView::showRoot(Built built)
{
    m_unavailable = std::move(built.unavailable);
    std::shared_ptr<const JSONNode> shared = std::move(built.root);
    if (shared && shared->children) {
        // The event-type object opens each time a new event is shown.
        for (const JSONNode& child : *shared->children)
            if (child.key == "event") {
                // Only the id is noted here, because the model doesn't hold the new tree yet; the
                // loop below expands it.
                if (child.hasChildren())
                    m_expanded.insert(child.children->front().id);
                break;
            }
    }
    // Holding the old root across setRoot keeps it from being freed there on this thread. A use
    // count of 1 afterwards means nobody else shares it.
    std::shared_ptr<const JSONNode> previous = m_model.root();
    m_model.setRoot(std::move(shared));
    // A tree of a million nodes takes a long time to free: a worker does it.
    if (previous && previous.use_count() == 1)
        destroyInBackground(std::move(previous));
    // setExpanded emits expanded, whose handler writes m_expanded, so the loop walks a copy. Ids
    // this tree lacks are passed over but stay in the set for a later event that has them.
    const std::set<std::string> open = m_expanded;
    for (const std::string& id : open) {
        const QModelIndex index = m_model.find(id);
        if (index.isValid() && m_model.hasChildren(index))
            setExpanded(index, true);
    }
    updateHeight();
    // Comes last, so listeners find root, reason and height already in place.
    emit rootChanged();
}

// Gives null when there is no row. Both texts are taken when the menu is made, so a tree replaced
// while it is open doesn't change what is copied.
QMenu* JSONTreeView::makeContextMenu(const QModelIndex& index, QWidget* parent)
{
    if (!index.isValid())
        return nullptr;
    auto* menu = new QMenu(parent);
    // ValueRole, not the ShownValueRole text that the row paints with hidden characters escaped.
    const QVariant value = index.data(JSONTreeModel::ValueRole);
    if (value.isValid()) {
        menu->addAction(QStringLiteral("Copy Value"), this,
            [text = value.toString()] { ScreenParts::copyPlainText(text); });
    }
    menu->addAction(QStringLiteral("Copy Key Path"), this,
        [id = index.data(JSONTreeModel::IdRole).toString()] { ScreenParts::copyPlainText(id); });
    return menu;
}

void JSONTreeView::toggle(const QModelIndex& index)
{
    if (index.isValid() && m_model.hasChildren(index))
        setExpanded(index, !isExpanded(index));
}

// The area paint gives the value, in viewport coordinates; empty for a row that isn't laid out.
QRect JSONTreeView::valueRect(const QModelIndex& index) const
{
    const QRect rect = visualRect(index);
    if (rect.isEmpty())
        return {};
    const RowGeometry row = ::geometry(rect, index, font());
    const QFontMetrics metrics(jsonValueFont(font()));
    const int top = row.key.top() + (QFontMetrics(keyFont(font())).ascent() - metrics.ascent());
    // QRect::bottom is the last row of pixels inside, hence the + 1. A row 44 high from 100 has
    // its bottom at 143; with the value at 101 and a padding of 1 that leaves 42, the three lines
    // sizeHint counted.
    return QRect(row.valueLeft, top, row.valueWidth,
        std::max(metrics.height(), rect.bottom() - kRowPadding - top + 1));
}

// Puts a read-only text box over a leaf's value, so part of it can be selected. Returns null for a
// row with children, without a value or without a place on screen; an editor open before is closed
// in any case.
QPlainTextEdit* JSONTreeView::openValueEditor(const QModelIndex& index)
{
    closeValueEditor();
    if (!index.isValid() || m_model.hasChildren(index) || !index.data(JSONTreeModel::ValueRole).isValid())
        return nullptr;
    const QRect place = valueRect(index);
    if (place.isEmpty())
        return nullptr;
    // A child of the viewport, because valueRect answers in viewport coordinates.
    auto* editor = new QPlainTextEdit(viewport());
    editor->setObjectName(QStringLiteral("json.value"));
    editor->setReadOnly(true);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setContextMenuPolicy(Qt::NoContextMenu); // the row's menu stays
    editor->document()->setDocumentMargin(0);
    editor->setFont(jsonValueFont(font()));
    QPalette look = palette();
    look.setColor(QPalette::Base, Qt::transparent);
    look.setColor(QPalette::Text,
        valueColor(static_cast<JSONNode::Kind>(index.data(JSONTreeModel::KindRole).toInt()), palette()));
    editor->setPalette(look);
    editor->viewport()->setAutoFillBackground(false);
    editor->setPlainText(index.data(JSONTreeModel::ShownValueRole).toString());
    editor->setGeometry(place);
    editor->installEventFilter(this);
    m_valueEditor = editor;
    m_valueIndex = index;
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
    // Repaints the row so that the delegate leaves out the value now shown by the editor.
    viewport()->update(visualRect(index));
    return editor;
}

// Can be called at any time, also without an editor; it ends a forwarded drag too.
void JSONTreeView::closeValueEditor()
{
    m_forwarding = false;
    if (!m_valueEditor)
        return;
    const QModelIndex index = m_valueIndex;
    // Hiding a focused widget sends it FocusOut, which would bring eventFilter back in here, so
    // the filter goes first.
    m_valueEditor->removeEventFilter(this);
    m_valueEditor->hide();
    // The call may come from within the editor's own event, so it is deleted only once control is
    // back in the event loop.
    m_valueEditor->deleteLater();
    m_valueEditor = nullptr;
    m_valueIndex = QPersistentModelIndex();
    if (index.isValid())
        viewport()->update(visualRect(index));
}

// Closes the editor when it loses focus or on Escape. Escape is consumed and gives the focus back
// to the tree; a FocusOut still goes on to the editor.
bool JSONTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_valueEditor) {
        if (event->type() == QEvent::FocusOut)
            closeValueEditor();
        else if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeValueEditor();
            setFocus();
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

// Qt sends the moves and the release of a drag to the widget that was pressed, here the tree.
// Passing them on, mapped to the editor's viewport, lets one press both open the editor and start
// a selection.
void JSONTreeView::forward(QMouseEvent* event)
{
    if (!m_valueEditor)
        return;
    QWidget* target = m_valueEditor->viewport();
    QMouseEvent forwarded(event->type(), target->mapFrom(viewport(), event->position().toPoint()),
        event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &forwarded);
}

void JSONTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_pressed = indexAt(at);
    QTreeView::mousePressEvent(event);
    // A press on a leaf's value opens the editor; elsewhere, or when no editor opens, the release
    // decides whether the row toggles.
    if (event->button() == Qt::LeftButton && m_pressed.isValid() && valueRect(m_pressed).contains(at)
        && openValueEditor(m_pressed)) {
        // Set after openValueEditor, which clears it by way of closeValueEditor.
        m_forwarding = true;
        forward(event);
    }
}

void JSONTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_forwarding) {
        forward(event);
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void JSONTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_forwarding) {
        forward(event);
        m_forwarding = false;
        m_pressed = QPersistentModelIndex();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
    // Toggles only when press and release hit the same row, so dragging off a row cancels the
    // click.
    if (event->button() == Qt::LeftButton && index.isValid() && index == m_pressed)
        toggle(index);
    m_pressed = QPersistentModelIndex();
}

void JSONTreeView::scrollContentsBy(int dx, int dy)
{
    // Closed before the scroll, while visualRect still gives the place to repaint.
    closeValueEditor();
    QTreeView::scrollContentsBy(dx, dy);
}

void JSONTreeView::keyPressEvent(QKeyEvent* event)
{
    // These keys stop here even on a row without children, where toggle does nothing.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggle(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void JSONTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(indexAt(event->pos()), this);
    if (!menu)
        return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void JSONTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Strings wrap at the width, so a new width measures the rows again.
    if (viewport()->width() != m_laidOutWidth) {
        closeValueEditor();
        // Stored before updateHeight, which may resize the view and enter this function again;
        // with the width unchanged, that call ends at the test above.
        m_laidOutWidth = viewport()->width();
        doItemsLayout();
        updateHeight();
    }
}

// Adds up the rows under `parent` and, recursively, under expanded ones, stopping once past
// `limit` so a huge tree isn't measured whole. With a limit of 400 and a first row of 44, its
// children get 356. A negative limit measures nothing, and the sum can exceed the limit, so the
// caller clamps it.
int JSONTreeView::contentHeight(const QModelIndex& parent, int limit) const
{
    int height = 0;
    const int rows = m_model.rowCount(parent);
    QStyleOptionViewItem option;
    for (int row = 0; row < rows && height <= limit; ++row) {
        const QModelIndex index = m_model.index(row, 0, parent);
        height += itemDelegate()->sizeHint(option, index).height();
        if (isExpanded(index))
            height += contentHeight(index, limit - height);
    }
    return height;
}

// Fixes the widget's height to its content; past kMaxHeight the tree scrolls inside itself.
void JSONTreeView::updateHeight()
{
    const int height = std::min(contentHeight(QModelIndex(), kMaxHeight), kMaxHeight);
    // The minimum is compared too, because a height that merely happens to match isn't fixed yet.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
    updateGeometry();
}

QSize JSONTreeView::sizeHint() const
{
    return {QTreeView::sizeHint().width(), height()};
}

// No least width: a layout may narrow the tree, and resizeEvent then wraps the strings anew.
QSize JSONTreeView::minimumSizeHint() const
{
    return {0, height()};
}
