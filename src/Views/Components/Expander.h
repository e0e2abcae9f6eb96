#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;

// A disclosure: a header row (chevron and the caller's header widget) that
// toggles the content below it, indented 18. The expanded state belongs to
// the caller: it reads `isExpanded`, and sets it or follows `expandedChanged`.
// On screen a change moves with a short, lightly damped spring: the chevron
// turns, the content's height opens or closes and the content fades in or
// out; off screen it is immediate. The state changes at once either way.
class Expander : public QWidget {
    Q_OBJECT

public:
    Expander(QWidget* header, QWidget* content, bool expanded = false, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    QWidget* headerRow() const { return m_headerRow; }
    QWidget* content() const { return m_content; }

    static constexpr int kContentIndent = 18;
    static constexpr int kAnimationMs = 260;

    // Where the current change stands, 0 (collapsed) to 1 (expanded); the
    // spring may carry it a little past 1 on the way open.
    double openness() const { return m_openness; }
    bool isAnimating() const;
    // The spring's position at `progress` (0 to 1) of kAnimationMs.
    static double spring(double progress);

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOpenness(double openness);
    void finishAnimation();

    QWidget* m_headerRow;
    QWidget* m_chevron;
    QWidget* m_contentBox;
    QWidget* m_content;
    bool m_expanded;
    double m_openness;
    double m_from = 0;
    QVariantAnimation* m_animation;
    QGraphicsOpacityEffect* m_fade = nullptr;
};
