#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate spinner: twelve spokes, the brightest one turning, drawn
// in the window text colour at `side` pixels square (32 for the loading
// card, 16 for a small one in a card). Its timer runs only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int side = 32, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSpokes = 12;
    QTimer m_timer;
    int m_step = 0;
};
