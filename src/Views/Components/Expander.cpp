/*
 * Shows or hides a content widget below a clickable header row, moving between the two states with
 * a spring. A click or key caught by the event filter goes through setExpanded, which flips the
 * state at once and starts an animation; its ticks feed setOpenness, and that one number sets the
 * content's height and opacity and the chevron's angle. finishAnimation then drops the temporary
 * height cap and fade, and hides the content if the state is collapsed. Off screen, setExpanded
 * goes straight to finishAnimation.
 */
#include "Components/Expander.h"

#include "Components/SymbolGlyph.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The chevron points right when collapsed and down when expanded.
class Chevron : public QWidget {
public:
    explicit Chevron(const Expander* owner, QWidget* parent)
        : QWidget(parent)
        , m_owner(owner)
    {
        setFixedWidth(12);
        // Clicks fall through to the header row, the widget the event filter watches.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int side = QFontMetrics(Typography::font(Typography::Style::caption, font())).height();
        const QRectF box(0, (height() - side) / 2.0, 12, side);
        painter.translate(box.center());
        // Turning about the box's centre takes the two translations around the rotation. The clamp
        // keeps the spring's overshoot out of the angle: openness 0.5 gives 45 degrees, and 1.004
        // still gives 90.
        painter.rotate(90 * std::clamp(m_owner->openness(), 0.0, 1.0));
        painter.translate(-box.center());
        paintSymbol(painter, box, "chevron.right", Palette::secondary(palette()));
    }

private:
    const Expander* m_owner;
};

} // namespace

Expander::Expander(QWidget* header, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_headerRow(new QWidget(this))
    , m_chevron(nullptr)
    , m_contentBox(new QWidget(this))
    , m_content(content)
    , m_expanded(expanded)
    , m_openness(expanded ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* headerLayout = new QHBoxLayout(m_headerRow);
    headerLayout->setContentsMargins(0, 2, 0, 2);
    headerLayout->setSpacing(6);
    m_chevron = new Chevron(this, m_headerRow);
    headerLayout->addWidget(m_chevron);
    headerLayout->addWidget(header, 1);
    m_headerRow->setFocusPolicy(Qt::StrongFocus);
    m_headerRow->setCursor(Qt::PointingHandCursor);
    m_headerRow->installEventFilter(this);
    // The caller's header widget and its children get no mouse events, so a click anywhere on the
    // row toggles; a button placed in the header would not react to the mouse.
    header->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* contentLayout = new QVBoxLayout(m_contentBox);
    contentLayout->setContentsMargins(kContentIndent, 0, 0, 0);
    contentLayout->addWidget(content);

    layout->addWidget(m_headerRow);
    layout->addWidget(m_contentBox);
    m_contentBox->setVisible(m_expanded);
    m_headerRow->setAccessibleDescription(
        m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));

    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The target is read on each tick, and the spring covers just the distance from m_from.
        // Collapsing from 0.4 with the spring at 0.5 gives 0.4 + (0 - 0.4) * 0.5 = 0.2.
        const double target = m_expanded ? 1.0 : 0.0;
        setOpenness(m_from + (target - m_from) * Expander::spring(value.toDouble()));
    });
    connect(m_animation, &QVariantAnimation::finished, this, &Expander::finishAnimation);
}

double Expander::spring(double progress)
{
    // A spring of 0.18 s period, damped to 0.85 of critical: it settles
    // inside the animation with an overshoot of well under one per cent.
    constexpr double kResponse = 0.18;
    constexpr double kDamping = 0.85;
    const double omega = 2 * std::numbers::pi / kResponse;
    const double damped = omega * std::sqrt(1 - kDamping * kDamping);
    const double t = std::clamp(progress, 0.0, 1.0) * kAnimationMs / 1000.0;
    // The formula itself ends near 1.0007 at 260 ms, so the end is pinned to exactly 1. Halfway, t
    // is 0.13 s and the result is already about 0.992.
    if (progress >= 1.0)
        return 1.0;
    return 1.0
        - std::exp(-kDamping * omega * t)
        * (std::cos(damped * t) + kDamping * omega / damped * std::sin(damped * t));
}

bool Expander::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Expander::setOpenness(double openness)
{
    m_openness = openness;
    const double shown = std::clamp(openness, 0.0, 1.0);
    if (m_fade)
        m_fade->setOpacity(shown);
    // The box opens to its natural height for the width it has.
    const int full = m_contentBox->hasHeightForWidth() ? m_contentBox->heightForWidth(width())
                                                       : m_contentBox->sizeHint().height();
    m_contentBox->setMaximumHeight(static_cast<int>(std::lround(full * shown)));
    m_chevron->update();
}

void Expander::finishAnimation()
{
    m_openness = m_expanded ? 1.0 : 0.0;
    // Without lifting the cap, content that grows later would stay cut at the height measured
    // during the animation.
    m_contentBox->setMaximumHeight(QWIDGETSIZE_MAX);
    // The effect renders the content off screen: it goes once the fade is done.
    m_contentBox->setGraphicsEffect(nullptr);
    // Taking the effect off the widget deletes it, so the pointer must be cleared for setExpanded
    // to make a new one.
    m_fade = nullptr;
    m_contentBox->setVisible(m_expanded);
    m_chevron->update();
}

void Expander::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_headerRow->setAccessibleDescription(
        expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    // Stopping midway does not emit finished, so a reversal keeps the fade and the openness
    // reached so far.
    m_animation->stop();
    if (isVisible()) {
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(m_contentBox);
            m_contentBox->setGraphicsEffect(m_fade);
        }
        // From wherever a change under way has got to; the content is shown
        // from the start, so it opens into view.
        m_from = std::clamp(m_openness, 0.0, 1.0);
        m_contentBox->setVisible(true);
        setOpenness(m_from);
        m_animation->start();
    } else {
        finishAnimation();
    }
    emit expandedChanged(expanded);
}

bool Expander::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headerRow) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The release must land inside the row, so a press dragged off it does not toggle.
            if (mouse->button() == Qt::LeftButton
                && m_headerRow->rect().contains(mouse->position().toPoint())) {
                toggle();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                toggle();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
