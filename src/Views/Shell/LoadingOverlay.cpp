#include "Shell/LoadingOverlay.h"

#include "Components/Spinner.h"
#include "Style/Palette.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The card: the window's background colour in a rounded rectangle.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        // On a dark desktop the card stands out by being lighter, as the shadow cannot show.
        const QColor window = palette().color(QPalette::Window);
        painter.fillPath(path, Palette::isDark(palette()) ? window.lighter(150) : window);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.14);
        painter.setPen(edge);
        painter.drawPath(path);
    }
};

} // namespace

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    // Overlaps the split view on purpose; the layout checks leave it alone.
    setProperty("layoutChecks.overlay", true);

    auto* card = new Card(this);
    m_card = card;
    card->setObjectName(QStringLiteral("loading.card"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 6);
    card->setGraphicsEffect(shadow);

    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 28, 28, 28);
    cardLayout->setSpacing(12);
    auto* spinner = new Spinner(32, card);
    spinner->setObjectName(QStringLiteral("loading.spinner"));
    cardLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("loading.message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    Palette::useSecondaryText(m_message);
    cardLayout->addWidget(m_message, 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), card);
    m_cancel->setObjectName(QStringLiteral("loading.cancel"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &LoadingOverlay::cancelRequested);
    m_cancelDelay = new QTimer(this);
    m_cancelDelay->setSingleShot(true);
    m_cancelDelay->setInterval(kCancelDelayMs);
    connect(m_cancelDelay, &QTimer::timeout, this, [this] {
        m_cancel->show();
        m_card->layout()->invalidate();
        m_card->updateGeometry();
        layout()->activate();
    });
    cardLayout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(card, 0, Qt::AlignCenter);
}

QString LoadingOverlay::message() const
{
    return m_message->text();
}

void LoadingOverlay::setMessage(const QString& message)
{
    m_message->setText(message);
    // One line while it fits; a longer message wraps at kMaximumMessageWidth
    // and the card grows in height.
    const bool wraps = m_message->fontMetrics().horizontalAdvance(message) > kMaximumMessageWidth;
    m_message->setWordWrap(wraps);
    if (wraps) {
        m_message->setFixedWidth(kMaximumMessageWidth);
    } else {
        m_message->setMinimumWidth(0);
        m_message->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Lay the card out now, so a grab or paint right after shows the new size.
    m_card->layout()->invalidate();
    m_card->updateGeometry(); // drops the card's size cached by the overlay's layout
    layout()->activate();
}

void LoadingOverlay::setCancellable(bool cancellable)
{
    if (cancellable == m_cancellable)
        return;
    m_cancellable = cancellable;
    if (cancellable) {
        m_cancelDelay->start();
        return;
    }
    m_cancelDelay->stop();
    if (m_cancel->isHidden())
        return;
    m_cancel->hide();
    m_card->layout()->invalidate();
    m_card->updateGeometry();
    layout()->activate();
}

void LoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 20)); // black at 0.08
}

void LoadingOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LoadingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LoadingOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void LoadingOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
