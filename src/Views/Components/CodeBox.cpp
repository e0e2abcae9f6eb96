#include "Components/CodeBox.h"

#include "Components/ScreenParts.h"
#include "Items/ItemText.h"
#include "Style/Palette.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The editor lays out a whole paragraph once it shows any of it, again at
// each new width, in time that grows with the square of a paragraph that has
// no break opportunity (65,536 characters of one 10 MB argument: over half a
// second). So a text shows its first kShownCharacters, each paragraph its
// first kParagraphCharacters (more lines than the box shows); "Copy" still
// copies all of it.
constexpr qsizetype kShownCharacters = 65536;
constexpr qsizetype kParagraphCharacters = 2048;

// The first `limit` characters of `text`, not cutting a surrogate pair.
QString leading(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.toString();
    qsizetype cut = limit;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut).toString() + QChar(0x2026);
}

QString preview(const QString& text)
{
    QString shown;
    qsizetype start = 0;
    while (start <= text.size() && shown.size() < kShownCharacters) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (start > 0)
            shown += u'\n';
        shown += leading(QStringView(text).mid(start, end - start), kParagraphCharacters);
        start = end + 1;
    }
    return start <= text.size() ? leading(shown, kShownCharacters) : shown;
}

} // namespace

CodeBox::CodeBox(const QString& text, const QFont& font, int maxLines, QWidget* parent)
    : QFrame(parent)
    , m_editor(new QPlainTextEdit(this))
    , m_maxLines(std::max(1, maxLines))
{
    auto* layout = new QVBoxLayout(this);
    // The editor reaches one pixel into the bottom padding (see updateHeight).
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 1);
    m_editor->setReadOnly(true);
    m_editor->setFont(font);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_editor->document()->setDocumentMargin(0);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->viewport()->installEventFilter(this);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_editor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(text);
}

void CodeBox::setText(const QString& text)
{
    setText(text, WholeText());
}

QString CodeBox::wholeText() const
{
    return m_whole ? m_whole() : m_text;
}

void CodeBox::setText(const QString& text, WholeText whole)
{
    m_text = text;
    m_whole = std::move(whole);
    const QString shown = text.size() <= kParagraphCharacters ? text : preview(text);
    // Line breaks and tabs stay unless the box is one of single lines; every
    // other hidden character shows as its escape.
    m_shownText = ItemText::visible(shown, m_lines);
    m_editor->setPlainText(m_shownText);
    m_laidOutWidth = -1;
    updateHeight();
}

void CodeBox::setLineBreaks(VisibleText::Lines lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    setText(m_text, std::move(m_whole));
}

CodeBox::Measure CodeBox::measure(int width) const
{
    // The editor's document lays each paragraph out with every line's
    // leading included and its height rounded up, one line below the other:
    // so a line is often a pixel taller than the font's rounded line
    // spacing, and counting lines times that spacing cuts the last lines of
    // a tall box. The same layout here gives the editor's heights exactly.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Measure measured;
    int lines = 0;
    qsizetype start = 0;
    while (true) {
        qsizetype end = m_shownText.indexOf(u'\n', start);
        if (end < 0)
            end = m_shownText.size();
        // A paragraph of the shown text is bounded by the preview, so it is
        // laid out whole, as the editor lays it out.
        QTextLayout layout(m_shownText.mid(start, end - start), m_editor->font());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        while (lines < m_maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            if (line.leading() < 0)
                y += qCeil(line.leading());
            ++lines;
        }
        layout.endLayout();
        measured.height += qCeil(layout.boundingRect().height());
        if (lines == m_maxLines) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            measured.overflows
                = end < m_shownText.size() || last.textStart() + last.textLength() < end - start;
            break;
        }
        if (end >= m_shownText.size())
            break;
        start = end + 1;
    }
    return measured;
}

void CodeBox::updateHeight()
{
    // Measured from the box's own width: the editor inside is resized after
    // the box. A scroll bar takes its share of the width only once lines
    // overflow, and then the box is as tall as its first maxLines lines at
    // the narrower width.
    const int width = std::max(1, this->width() - 2 * kPadding);
    Measure measured = measure(width);
    if (measured.overflows)
        measured = measure(std::max(1, width - m_editor->verticalScrollBar()->sizeHint().width()));
    m_editor->setVerticalScrollBarPolicy(measured.overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The editor counts a line as shown only when a pixel of its viewport
    // is left below it: a viewport exactly as tall as its lines could still
    // scroll one line, so the editor takes one pixel of the bottom padding.
    m_editor->setFixedHeight(measured.height + 1);
    updateGeometry();
}

void CodeBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (width() != m_laidOutWidth) {
        m_laidOutWidth = width();
        updateHeight();
    }
}

QSize CodeBox::sizeHint() const
{
    return {QFrame::sizeHint().width(), m_editor->height() + 2 * kPadding - 1};
}

QSize CodeBox::minimumSizeHint() const
{
    return {4 * kPadding, m_editor->height() + 2 * kPadding - 1};
}

QMenu* CodeBox::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (m_fill)
        m_fill(*menu);
    else
        menu->addAction(QStringLiteral("Copy"), this, &CodeBox::copy);
    return menu;
}

void CodeBox::copy() const
{
    ScreenParts::copyPlainText(wholeText());
}

bool CodeBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(event));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CodeBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CodeBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Palette::withOpacity(Palette::quaternary(palette()), 0.5));
}
