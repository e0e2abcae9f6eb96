#pragma once

#include <QAbstractButton>

// A capsule button in the caption font: the accent tint at 25 % when
// checked (active), the quaternary fill otherwise. Checking is the owner's
// to set; a click only emits clicked(). Focusable; Space activates it.
class ChipButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ChipButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
