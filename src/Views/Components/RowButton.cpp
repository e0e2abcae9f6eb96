/*
 * Turns a fixed-height area, drawn by a supplied painter, into a row that runs an action on a left
 * click or on Return, Enter or Space. Mouse and keyboard both end in activate(); without an action
 * the row takes no focus and shows no highlight.
 */
#include "Components/RowButton.h"

#include "Style/Palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

RowButton::RowButton(int height, Painter painter, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
    , m_painter(std::move(painter))
    , m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(m_action ? Qt::StrongFocus : Qt::NoFocus);
    if (m_action)
        setCursor(Qt::PointingHandCursor);
}

QSize RowButton::sizeHint() const
{
    return {200, m_height};
}

QSize RowButton::minimumSizeHint() const
{
    return {60, m_height};
}

void RowButton::activate()
{
    if (!m_action)
        return;
    // The local copy keeps the function alive while it runs, even if this row is destroyed.
    const auto action = m_action; // the action may replace the screen that holds this row
    action();
}

void RowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_action && (m_hovered || hasFocus())) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(Palette::accent(palette()), 1.5) : Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::text(palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
    // Runs last, over the highlight, and inherits the pen and brush set above, so it should set
    // its own.
    m_painter(painter, rect(), palette());
}

void RowButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = m_action && event->button() == Qt::LeftButton;
}

void RowButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row cancels the click. The flag is cleared before activate(), since no
    // member may be touched once the action has run.
    const bool run = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (run)
        activate();
}

void RowButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_action && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        activate();
        return;
    }
    // Other keys go to the base class, which lets the parent handle them.
    QWidget::keyPressEvent(event);
}

void RowButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void RowButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}
