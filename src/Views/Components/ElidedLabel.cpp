#include "Components/ElidedLabel.h"

#include "Style/PlainToolTip.h"

#include <QEvent>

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
    // Line breaks of capture text would make a second line the row has no room for.
    m_fullText = text;
    m_fullText.replace(u'\n', u' ').replace(u'\r', u' ');
    setToolTip(plainToolTip(m_fullText));
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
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
    QLabel::setText(fontMetrics().elidedText(m_fullText, m_mode, std::max(0, width)));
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
