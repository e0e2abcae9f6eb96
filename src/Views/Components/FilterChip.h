#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

// A removable filter: the whole text (capture text, shown as given; only a
// hostile length is cut) and a remove symbol on the accent colour. Clicking the symbol, or Delete, Backspace,
// Enter or Space while focused, calls `onRemove` once.
class FilterChip : public QWidget {
    Q_OBJECT

public:
    FilterChip(QString text, std::function<void()> onRemove, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Where the remove symbol is, in the chip's coordinates.
    QRect removeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void remove();

    QString m_text;
    std::function<void()> m_onRemove;
    bool m_pressed = false;
};

// Lets a one-row strip of chips in `area` scroll sideways without scroll
// bars: the wheel's vertical turns move it left and right, and a round arrow
// at each end that has chips beyond it shows that it scrolls and steps there.
void scrollChipsSideways(QScrollArea& area);
