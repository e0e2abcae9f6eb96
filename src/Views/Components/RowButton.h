#pragma once

#include <QWidget>

#include <functional>

// A painted row that acts as a button: the whole rectangle is the hit area;
// a click, Enter or Space runs the action. Screens use it for list rows that
// hold more than a text (finding rows, legend rows, event rows).
class RowButton : public QWidget {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter& painter, const QRect& rect, const QPalette& palette)>;

    RowButton(int height, Painter painter, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_height;
    Painter m_painter;
    std::function<void()> m_action;
    bool m_pressed = false;
    bool m_hovered = false;
};
