#include "Components/ElidedLabel.h"

#include "Items/ItemText.h"
#include "Style/PlainToolTip.h"

#include <QEvent>

namespace {

// Measuring and eliding look at this many characters at most: no line is
// wider, and a megabyte of capture text must not be measured on each resize.
constexpr qsizetype kMeasured = 1024;

} // namespace

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    // One line, with hidden characters (line breaks, bidi controls, …) escaped.
    m_fullText = ItemText::line(text);
    setToolTip(plainToolTip(m_fullText.left(kMeasured)));
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(m_fullText.left(kMeasured)) + margins.left() + margins.right() + 1,
        metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("\u2026")) * 3),
        sizeHint().height()};
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width();
    const QString text
        = m_fullText.size() > kMeasured ? m_fullText.left(kMeasured) + QChar(0x2026) : m_fullText;
    QLabel::setText(fontMetrics().elidedText(text, m_mode, std::max(0, width)));
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}
