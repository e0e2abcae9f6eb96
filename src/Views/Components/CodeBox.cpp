#include "Components/CodeBox.h"

#include "Items/ItemText.h"
#include "Style/Palette.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Counting the lines of a paragraph never needs more than this many
// characters: maxLines lines of any width hold fewer.
constexpr qsizetype kMeasuredCharacters = 16384;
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
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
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
    // Line breaks and tabs stay; every other hidden character shows as its escape.
    m_shownText = ItemText::visible(shown, VisibleText::Lines::keep);
    m_editor->setPlainText(m_shownText);
    m_laidOutWidth = -1;
    updateHeight();
}

int CodeBox::textHeight(int width) const
{
    const QFontMetrics metrics(m_editor->font());
    int lines = 0;
    qsizetype start = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The lines of what the editor shows: a huge text is measured by its
    // shown beginning, however many lines a box may have.
    while (lines < m_maxLines) {
        qsizetype end = m_shownText.indexOf(u'\n', start);
        if (end < 0)
            end = m_shownText.size();
        QTextLayout layout(
            m_shownText.mid(start, std::min(end - start, kMeasuredCharacters)), m_editor->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int paragraphLines = 0;
        while (lines + paragraphLines < m_maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            ++paragraphLines;
        }
        layout.endLayout();
        lines += std::max(1, paragraphLines);
        if (end >= m_shownText.size())
            break;
        start = end + 1;
    }
    return std::min(lines, m_maxLines) * metrics.lineSpacing() + 2;
}

void CodeBox::updateHeight()
{
    // Measured from the box's own width: the editor inside is resized after
    // the box, and a scroll bar takes its share only once lines overflow.
    const int width
        = std::max(1, this->width() - 2 * kPadding - m_editor->verticalScrollBar()->sizeHint().width());
    const int height = textHeight(width);
    m_editor->setFixedHeight(height);
    m_editor->setVerticalScrollBarPolicy(height >= m_maxLines * QFontMetrics(m_editor->font()).lineSpacing()
            ? Qt::ScrollBarAsNeeded
            : Qt::ScrollBarAlwaysOff);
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
    return {QFrame::sizeHint().width(), m_editor->height() + 2 * kPadding};
}

QSize CodeBox::minimumSizeHint() const
{
    return {4 * kPadding, m_editor->height() + 2 * kPadding};
}

QMenu* CodeBox::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy"), this, &CodeBox::copy);
    return menu;
}

void CodeBox::copy() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(wholeText());
}

bool CodeBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::ContextMenu) {
        QMenu* menu = makeContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CodeBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Palette::withOpacity(Palette::quaternary(palette()), 0.5));
}
