/*
 * Walks a widget tree to find text that does not fit and siblings that overlap, and describes each
 * fault in one line. Both walks go from parent to child and stop at a widget that is not visible
 * or is marked as an overlay, so nothing below it is looked at. They use the sizes the widgets
 * have at the time of the call, so the tree must be shown and laid out first.
 */
#include "LayoutChecks.h"

#include "Components/CodeBox.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace {

// An unset property reads as false, so unmarked widgets are checked.
bool skipped(const QWidget* widget)
{
    return widget->property("layoutChecks.overlay").toBool();
}

// Falls back to the class name and puts the nearest named ancestor in front: an unnamed QLabel
// somewhere inside "live.banner" becomes "live.banner > QLabel".
QString describe(const QWidget* widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (!parent->objectName().isEmpty()) {
            name = parent->objectName() + QStringLiteral(" > ") + name;
            break;
        }
    return name;
}

void checkLabel(const QLabel* label, QStringList& faults)
{
    const QString text = label->text();
    // These texts have no single plain line to measure; rich text would be measured with its tags.
    if (text.isEmpty() || label->wordWrap() || text.contains(QLatin1Char('\n'))
        || label->textFormat() == Qt::RichText)
        return;
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect().adjusted(
        label->margin(), label->margin(), -label->margin(), -label->margin());
    // A negative indent, Qt's default, counts as 0. With a contents width of 100, a margin of 4
    // and an indent of 10, a text 90 wide needs 100 but has 92, and is reported.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    const int needed = metrics.horizontalAdvance(text) + indent;
    if (needed > room.width() || metrics.height() > room.height())
        faults.append(QStringLiteral("clipped: %1 \"%2\" needs %3×%4, has %5×%6")
                          .arg(describe(label), text)
                          .arg(needed)
                          .arg(metrics.height())
                          .arg(room.width())
                          .arg(room.height()));
}

void checkButton(const QAbstractButton* button, QStringList& faults)
{
    if (button->text().isEmpty())
        return;
    // A button class that gives no minimum size hint has nothing to be compared with and is left
    // out.
    const QSize hint = button->minimumSizeHint().isValid() ? button->sizeHint() : QSize();
    if (!hint.isValid())
        return;
    // The wanted height is capped by the maximum height: a button limited to 24 px with a hint of
    // 28 passes at 24. The width gets no such allowance.
    if (button->width() < hint.width() || button->height() < qMin(hint.height(), button->maximumHeight()))
        faults.append(QStringLiteral("clipped: %1 \"%2\" wants %3×%4, has %5×%6")
                          .arg(describe(button), button->text())
                          .arg(hint.width())
                          .arg(hint.height())
                          .arg(button->width())
                          .arg(button->height()));
}

// A code box without a scroll bar claims to show all of its lines: none may
// lie below its viewport, nor be reachable only by scrolling.
void checkCodeBox(const CodeBox* box, QStringList& faults)
{
    const QPlainTextEdit* editor = box->editor();
    if (editor->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return;
    const QTextDocument* document = editor->document();
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    qreal linesHeight = 0;
    // Block heights are added up because a plain text edit's layout gives its document height in
    // lines, not pixels.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        linesHeight += layout->blockBoundingRect(block).height();
    // The bar keeps its range while it is switched off, and counts in lines, so its maximum is how
    // many lines need scrolling.
    const int hidden = editor->verticalScrollBar()->maximum();
    if (hidden > 0 || editor->viewport()->height() < linesHeight)
        faults.append(QStringLiteral("clipped: %1 hides %2 of its %3 lines: %4 px for %5 px of lines")
                          .arg(describe(box))
                          .arg(hidden)
                          .arg(document->lineCount())
                          .arg(editor->viewport()->height())
                          .arg(linesHeight));
}

void walkClipped(QWidget* widget, QStringList& faults)
{
    if (!widget->isVisible() || skipped(widget))
        return;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        checkLabel(label, faults);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        checkButton(button, faults);
    else if (const auto* box = qobject_cast<const CodeBox*>(widget))
        checkCodeBox(box, faults);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            walkClipped(child, faults);
}

void walkOverlaps(QWidget* widget, QStringList& faults)
{
    if (!widget->isVisible() || skipped(widget))
        return;
    QList<QWidget*> children;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        // A thin splitter handle grabs a few pixels beyond its line on purpose.
        if (child->isVisible() && !child->isWindow() && !skipped(child) && !child->geometry().isEmpty()
            && !qobject_cast<QSplitterHandle*>(child))
            children.append(child);
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j) {
            // Geometries of siblings share the parent's coordinates, so they can be intersected
            // directly. Rectangles that only touch, such as x 0 to 49 and 50 to 99, give an empty
            // result.
            const QRect overlap = children[i]->geometry().intersected(children[j]->geometry());
            if (!overlap.isEmpty())
                faults.append(QStringLiteral("overlap: %1 and %2 share %3×%4 at %5,%6")
                                  .arg(describe(children[i]), describe(children[j]))
                                  .arg(overlap.width())
                                  .arg(overlap.height())
                                  .arg(overlap.x())
                                  .arg(overlap.y()));
        }
    // The filtered list is used again, so splitter handles and widgets of no size are not entered
    // either.
    for (QWidget* child : children)
        walkOverlaps(child, faults);
}

} // namespace

QStringList LayoutChecks::clippedText(QWidget* root)
{
    QStringList faults;
    walkClipped(root, faults);
    return faults;
}

QStringList LayoutChecks::overlappingSiblings(QWidget* root)
{
    QStringList faults;
    walkOverlaps(root, faults);
    return faults;
}

QStringList LayoutChecks::all(QWidget* root)
{
    return clippedText(root) + overlappingSiblings(root);
}
