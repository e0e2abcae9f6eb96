/*
 * Draws a ring of fading spokes that moves on one spoke every 80 ms, a full turn in 960 ms. The
 * timer only advances m_step and asks for a repaint; paintEvent derives every opacity from m_step.
 */
#include "Components/Spinner.h"

#include <QPainter>

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // Proportions of the 32-pixel spinner: spokes from radius 8 to 14, 3 wide.
    const double scale = std::min(width(), height()) / 32.0;
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        QColor color = base;
        // Steps since this spoke was brightest; adding kSpokes keeps it from going negative. At
        // step 2, spoke 5 has age 9 and opacity 0.31.
        const int age = (m_step - i + kSpokes) % kSpokes;
        color.setAlphaF(0.85 - 0.06 * age);
        painter.setPen(QPen(color, 3.0 * scale, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -8 * scale), QPointF(0, -14 * scale));
        painter.rotate(360.0 / kSpokes);
    }
}
